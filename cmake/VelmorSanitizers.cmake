# Sanitizer variants of the platform layer and the console link. That code is
# shared-memory and thread heavy, so its tests also run under ThreadSanitizer
# and under AddressSanitizer with UndefinedBehaviorSanitizer. The variants are
# extra targets of the same build (suffixes _tsan and _asan); JUCE stays
# compiled once, uninstrumented.
option(VELMOR_SANITIZER_TESTS "Also build and run the console-link tests under TSan and ASan/UBSan" ON)

set(VELMOR_CONSOLE_VARIANTS plain)
if(VELMOR_SANITIZER_TESTS)
    list(APPEND VELMOR_CONSOLE_VARIANTS tsan asan)
endif()

# Target name of a variant: base for plain, base_<variant> otherwise.
function(velmor_variant_name base variant outVar)
    if(variant STREQUAL "plain")
        set(${outVar} ${base} PARENT_SCOPE)
    else()
        set(${outVar} ${base}_${variant} PARENT_SCOPE)
    endif()
endfunction()

# Instruments a target (and, PUBLIC, everything that links it).
function(velmor_apply_sanitizer target variant)
    if(variant STREQUAL "tsan")
        set(flags thread)
    elseif(variant STREQUAL "asan")
        set(flags address,undefined)
    else()
        return()
    endif()
    # Any report fails the test: TSan and ASan exit non-zero after a report,
    # and undefined behaviour is made fatal too.
    target_compile_options(${target} PUBLIC -fsanitize=${flags} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    target_link_options(${target} PUBLIC -fsanitize=${flags})
endfunction()
