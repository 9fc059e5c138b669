# Sanitizer variants of the test suites: every suite under AddressSanitizer
# with UndefinedBehaviorSanitizer, and the code that really runs on several
# threads (console link, platform layer, the plug-ins' timer against host
# calls, the model hand-over and model sharing) under ThreadSanitizer too.
# The variants are extra targets of the same build (suffixes _asan and
# _tsan); JUCE stays compiled once, uninstrumented. Any report fails the test.
option(VELMOR_SANITIZER_TESTS "Also build and run the sanitizer variants of the tests" ON)
# Every suite's variants beyond the console link, platform layer and timer
# threads (velmor_add_sanitized_tests below); off only to save time by hand.
option(VELMOR_SANITIZE_SUITES "Also build and run every suite's sanitizer variants" ON)
# The editor suites (marked EDITOR where they call velmor_add_sanitized_tests)
# put windows on a display and drive painting, layout and widgets on the
# message thread: no outside input is parsed there (the processors' state and
# preset code, and the kit's preset store and settings file, have variants of
# their own), no thread meets another and no audio buffer is handled, yet
# under ASan they are a third of all sanitizer test time. A 2-core CI machine
# runs without them.
option(VELMOR_SANITIZE_EDITOR_SUITES "Also build and run the editor suites' sanitizer variants" OFF)

# Processes an ASan variant runs its cases in, unless its suite says how many.
set(VELMOR_ASAN_PROCESSES 4 CACHE STRING "Processes each ASan test variant runs its cases in")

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

function(_velmor_sanitizer_flags variant outVar)
    if(variant STREQUAL "tsan")
        set(${outVar} thread PARENT_SCOPE)
    elseif(variant STREQUAL "asan")
        set(${outVar} address,undefined PARENT_SCOPE)
    else()
        message(FATAL_ERROR "unknown sanitizer variant '${variant}' (asan or tsan)")
    endif()
endfunction()

# Compile options of instrumented code. -O1 with frame pointers is what the
# sanitizers are made for: stack traces stay exact, and it compiles several
# times faster than -O3 with instrumentation (the neural kernels: 6 s instead
# of 42 s of CPU per file), which is most of the variants' cost. Line tables
# only (-g1): enough for the reports' stack traces. Undefined behaviour is
# fatal, as ASan and TSan reports are.
function(_velmor_sanitizer_compile_options variant outVar)
    _velmor_sanitizer_flags(${variant} flags)
    set(${outVar} -fsanitize=${flags} -fno-sanitize-recover=all -O1 -fno-omit-frame-pointer -g1 PARENT_SCOPE)
endfunction()

# Instruments a target (and, PUBLIC, everything that links it).
function(velmor_apply_sanitizer target variant)
    if(variant STREQUAL "plain")
        return()
    endif()
    _velmor_sanitizer_flags(${variant} flags)
    _velmor_sanitizer_compile_options(${variant} options)
    target_compile_options(${target} PUBLIC ${options})
    target_link_options(${target} PUBLIC -fsanitize=${flags})
    set_target_properties(${target} PROPERTIES VELMOR_SANITIZED ON)
    _velmor_unity_build(${target})
endfunction()

# Marks a target whose own sources are compiled instrumented through what it
# links (a test binary of a hand-written variant), so that it is compiled at
# the sanitizers' level too.
function(velmor_compiled_sanitized target variant)
    if(NOT variant STREQUAL "plain")
        set_target_properties(${target} PROPERTIES VELMOR_SANITIZED ON)
    endif()
endfunction()

# Instrumented libraries are compiled in batches of sources: the headers
# they share (JUCE's above all) are parsed once per batch instead of once per
# file, which is most of an -O1 compile. Only the instrumented libraries: the
# plain build keeps one object per file, a source with options of its own
# stays alone, and test code is batched per test binary instead
# (tests/CMakeLists.txt), except the test support libraries, whose helpers
# share names file to file.
function(_velmor_unity_build target)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()

# The variant of a project library: the library itself for "plain", else its
# instrumented copy (made on first use, shared by everything that asks), or
# the library itself when it is not the project's own compiled code.
function(velmor_sanitized_library library variant outVar)
    if(variant STREQUAL "plain")
        set(${outVar} ${library} PARENT_SCOPE)
    else()
        _velmor_sanitized_library(${library} ${variant} result)
        set(${outVar} ${result} PARENT_SCOPE)
    endif()
endfunction()

# The reports ThreadSanitizer cannot judge, compiled into its test variants.
set(VELMOR_TSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan_suppressions.cpp)

#-------------------------------------------------------------------------------
# velmor_add_sanitized_tests(<test target> [EDITOR] [VARIANTS asan tsan]
#                            [TIMEOUT <s>] [TEST_FILTER <gtest filter>]
#                            [SOURCES <files>...] [ENVIRONMENT <VAR=value>]
#                            [PROCESSES <n>])
#
# One line at the end of a suite's CMakeLists.txt, after its GoogleTest binary
# is complete: builds <test target>_<variant> (default variant asan), linked
# against instrumented copies of the project's own libraries it uses
# (<library>_<variant>, made once and shared by every suite; a library that
# already has its own variant target, like the platform layer and the console
# link, is used as it is). JUCE, the embedded data and other third-party code
# stay uninstrumented. Its cases are registered with CTest by
# velmor_register_sanitized_tests (below), the ASan variant's in <n> processes.
#
# The ASan variant links the suite's own test objects as the plain build
# compiled them: what is checked is the project's code the tests drive, and a
# second, instrumented compile of every test file would cost more than all
# the instrumented libraries together. The TSan variant compiles the test
# files instrumented (ThreadSanitizer must see the tests' own atomics and
# threads), so keep it small: SOURCES builds it from some of the suite's files
# only, TEST_FILTER runs only the tests that need it. TEST_FILTER also keeps
# long renders out of an ASan variant (say why where it is used).
#
# EDITOR marks an editor suite, built only with VELMOR_SANITIZE_EDITOR_SUITES.
#
# Allocation-counting binaries (those linking velmor_allocation_counter) are
# refused: they replace the global allocator, which the sanitizers replace
# too, so they run only in the plain build.
function(velmor_add_sanitized_tests tests)
    cmake_parse_arguments(PARSE_ARGV 1 arg "EDITOR" "TIMEOUT;TEST_FILTER;ENVIRONMENT;PROCESSES" "VARIANTS;SOURCES")
    if(NOT VELMOR_SANITIZER_TESTS OR NOT VELMOR_SANITIZE_SUITES)
        return()
    endif()
    if(NOT arg_VARIANTS)
        set(arg_VARIANTS asan)
    endif()
    get_target_property(type ${tests} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
        message(FATAL_ERROR "velmor_add_sanitized_tests: ${tests} is not a test executable")
    endif()
    if(arg_EDITOR AND NOT VELMOR_SANITIZE_EDITOR_SUITES)
        return()
    endif()

    foreach(variant IN LISTS arg_VARIANTS)
        _velmor_sanitizer_flags(${variant} flags)
        set(clone ${tests}_${variant})
        if(variant STREQUAL "asan" AND NOT arg_SOURCES)
            add_executable(${clone} $<TARGET_OBJECTS:${tests}>)
            set_target_properties(${clone} PROPERTIES LINKER_LANGUAGE CXX)
            _velmor_copy_build_settings(${tests} ${clone} ${variant})
        else()
            if(arg_SOURCES)
                set(sources ${arg_SOURCES})
            else()
                _velmor_sanitized_sources(${tests} sources)
            endif()
            if(variant STREQUAL "tsan")
                list(APPEND sources ${VELMOR_TSAN_SUPPRESSIONS})
            endif()
            add_executable(${clone} ${sources})
            _velmor_copy_source_options(${tests})
            _velmor_copy_build_settings(${tests} ${clone} ${variant})
            _velmor_instrument(${clone} ${variant})
        endif()
        target_link_options(${clone} PRIVATE -fsanitize=${flags})
        # A suite that runs under a launcher (a virtual display) keeps it.
        get_target_property(emulator ${tests} CROSSCOMPILING_EMULATOR)
        if(emulator)
            set_target_properties(${clone} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
        endif()

        set(environment)
        if(arg_ENVIRONMENT)
            set(environment ENVIRONMENT ${arg_ENVIRONMENT})
        endif()
        velmor_register_sanitized_tests(${clone} ${variant} NAME ${tests} FILTER "${arg_TEST_FILTER}"
            PROCESSES ${arg_PROCESSES} TIMEOUT ${arg_TIMEOUT} PROPERTIES ${environment})
    endforeach()
endfunction()

#-------------------------------------------------------------------------------
# velmor_register_sanitized_tests(<binary> <variant> NAME <suite> [FILTER <f>]
#                                 [PROCESSES <n>] [TIMEOUT <s>] [PROPERTIES ...])
#
# Registers a sanitizer variant's cases with CTest, labelled "sanitizer". The
# TSan cases run one to a process, as "tsan:<suite>.<test>" (TIMEOUT for each,
# default 600 s). The ASan variant runs its cases in <n> processes (default
# VELMOR_ASAN_PROCESSES), "asan:<suite>/<k>" (cmake/VelmorTestProcesses.cmake):
# an instrumented process costs a quarter of a second to start and end, more
# than most cases take. A process's timeout guards it against hangs, with
# room for a slow machine running its cases.
function(velmor_register_sanitized_tests binary variant)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME;FILTER;PROCESSES;TIMEOUT" "PROPERTIES")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 600)
    endif()
    if(variant STREQUAL "asan")
        if(NOT arg_PROCESSES)
            set(arg_PROCESSES ${VELMOR_ASAN_PROCESSES})
        endif()
        velmor_add_gtest_processes(${binary} NAME "${variant}:${arg_NAME}" PROCESSES ${arg_PROCESSES}
            FILTER "${arg_FILTER}" PROPERTIES TIMEOUT 3600 LABELS sanitizer ${arg_PROPERTIES})
    else()
        set(filter)
        if(arg_FILTER)
            set(filter TEST_FILTER ${arg_FILTER})
        endif()
        gtest_discover_tests(${binary} DISCOVERY_TIMEOUT 120 TEST_PREFIX "${variant}:" ${filter}
                             PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS sanitizer ${arg_PROPERTIES})
    endif()
endfunction()

function(_velmor_instrument target variant)
    _velmor_sanitizer_compile_options(${variant} options)
    target_compile_options(${target} PRIVATE ${options})
    set_target_properties(${target} PROPERTIES VELMOR_SANITIZED ON)
endfunction()

# A target's sources as absolute paths (a copy may live in another folder).
function(_velmor_sanitized_sources target outVar)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(result)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${source}")
            set(source ${dir}/${source})
        endif()
        list(APPEND result ${source})
    endforeach()
    set(${outVar} ${result} PARENT_SCOPE)
endfunction()

# Options a target's folder sets on single sources (source properties belong
# to a folder) set again in the folder that builds the copy.
function(_velmor_copy_source_options target)
    get_target_property(dir ${target} SOURCE_DIR)
    _velmor_sanitized_sources(${target} sources)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        get_source_file_property(options ${source} DIRECTORY ${dir} COMPILE_OPTIONS)
        if(options)
            set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${options}")
        endif()
    endforeach()
endfunction()

# Copies what a target is built with onto its instrumented copy, with every
# library it links replaced by that library's instrumented copy.
function(_velmor_copy_build_settings from to variant)
    foreach(property
            COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES LINK_OPTIONS
            INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
            INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_OPTIONS
            CXX_VISIBILITY_PRESET C_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN POSITION_INDEPENDENT_CODE)
        get_target_property(value ${from} ${property})
        if(NOT value STREQUAL "value-NOTFOUND")
            set_property(TARGET ${to} PROPERTY ${property} "${value}")
        endif()
    endforeach()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${from} ${property})
        if(items STREQUAL "items-NOTFOUND")
            continue()
        endif()
        set(mapped)
        foreach(item IN LISTS items)
            _velmor_sanitized_link_item("${item}" ${variant} item)
            list(APPEND mapped "${item}")
        endforeach()
        set_property(TARGET ${to} PROPERTY ${property} "${mapped}")
    endforeach()
endfunction()

# The instrumented counterpart of one link item ($<LINK_ONLY:x> included).
function(_velmor_sanitized_link_item item variant outVar)
    if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
        _velmor_sanitized_library(${CMAKE_MATCH_1} ${variant} inner)
        set(${outVar} "$<LINK_ONLY:${inner}>" PARENT_SCOPE)
    elseif(TARGET ${item})
        _velmor_sanitized_library(${item} ${variant} mapped)
        set(${outVar} ${mapped} PARENT_SCOPE)
    else()
        set(${outVar} "${item}" PARENT_SCOPE)
    endif()
endfunction()

# The instrumented copy of a library, made on first use. Only the project's
# own compiled code is copied (a library that links velmor_project_options);
# interface libraries are copied only when what they pass on is.
function(_velmor_sanitized_library library variant outVar)
    set(${outVar} ${library} PARENT_SCOPE)
    if(NOT TARGET ${library})
        return()
    endif()
    get_target_property(aliased ${library} ALIASED_TARGET)
    if(aliased)
        set(library ${aliased})
    endif()
    set(clone ${library}_${variant})
    if(TARGET ${clone})
        set(${outVar} ${clone} PARENT_SCOPE)
        return()
    endif()
    if(library STREQUAL "velmor_allocation_counter")
        message(FATAL_ERROR "allocation-counting binaries replace the allocator and are not sanitized")
    endif()
    get_target_property(imported ${library} IMPORTED)
    get_target_property(type ${library} TYPE)
    if(imported)
        return()
    endif()

    if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(items ${library} INTERFACE_LINK_LIBRARIES)
        set(changed FALSE)
        foreach(item IN LISTS items)
            _velmor_sanitized_link_item("${item}" ${variant} mapped)
            if(NOT mapped STREQUAL item)
                set(changed TRUE)
            endif()
        endforeach()
        if(changed)
            add_library(${clone} INTERFACE)
            _velmor_copy_build_settings(${library} ${clone} ${variant})
            set(${outVar} ${clone} PARENT_SCOPE)
        endif()
        return()
    endif()

    get_target_property(links ${library} LINK_LIBRARIES)
    if(NOT type MATCHES "^(STATIC|OBJECT)_LIBRARY$" OR NOT "velmor_project_options" IN_LIST links)
        return()
    endif()
    string(REPLACE "_LIBRARY" "" kind ${type})
    _velmor_sanitized_sources(${library} sources)
    add_library(${clone} ${kind} ${sources})
    _velmor_copy_source_options(${library})
    _velmor_copy_build_settings(${library} ${clone} ${variant})
    _velmor_instrument(${clone} ${variant})
    get_target_property(dir ${library} SOURCE_DIR)
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/tests/" testsAt)
    if(NOT testsAt EQUAL 0)
        _velmor_unity_build(${clone})
    endif()
    # Under AddressSanitizer Eigen switches to an allocator of its own (an
    # offset before each matrix), so a matrix made in instrumented code could
    # not be freed by the plain test code the ASan variants link, nor the
    # other way round. ASan's malloc aligns to 16 bytes as glibc's does: keep
    # Eigen's plain allocator everywhere.
    if(variant STREQUAL "asan" AND "Eigen3::Eigen" IN_LIST links)
        target_compile_definitions(${clone} PUBLIC EIGEN_MALLOC_ALREADY_ALIGNED=1)
    endif()
    set(${outVar} ${clone} PARENT_SCOPE)
endfunction()
