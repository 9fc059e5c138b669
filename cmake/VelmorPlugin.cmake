# velmor_add_vst3_plugin(<target> PRODUCT_NAME <name> PLUGIN_CODE <code>
#                        DESCRIPTION <text> LIBRARIES <libraries>... ENTRY <source>
#                        BUNDLE_VARIABLE <cache variable>)
#
# One plug-in module as both plug-ins build it: a VST3 target through
# juce_add_plugin on the one JUCE library velmor_juce (no module target is
# linked: the shared code holds only the module's entry and links the
# plug-in's processor and editor LIBRARIES, and only the VST3 client wrapper
# is compiled into <target>_VST3), the bundle at
# <build>/plugins/VST3/<name>.vst3 (its path in BUNDLE_VARIABLE; the module is
# <name>.vst3/Contents/x86_64-linux/<name>.so on Linux,
# <name>.vst3/Contents/x86_64-win/<name>.vst3 on Windows), and only the VST3
# entry points exported. The manufacturer and plug-in codes are what
# hosts key saved sessions on: never change them.
set(VELMOR_VST3_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/vst3_exports.map)
set(VELMOR_VST3_EXPORTS_DEF ${CMAKE_CURRENT_LIST_DIR}/vst3_exports.def)

function(velmor_add_vst3_plugin target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRODUCT_NAME;PLUGIN_CODE;DESCRIPTION;ENTRY;BUNDLE_VARIABLE" "LIBRARIES")

    juce_add_plugin(${target}
        PRODUCT_NAME "${arg_PRODUCT_NAME}"
        PLUGIN_NAME "${arg_PRODUCT_NAME}"
        COMPANY_NAME "VELMOR TOOLS"
        VERSION ${PROJECT_VERSION}
        PLUGIN_MANUFACTURER_CODE Vlmr
        PLUGIN_CODE ${arg_PLUGIN_CODE}
        DESCRIPTION "${arg_DESCRIPTION}"
        FORMATS VST3
        VST3_CATEGORIES Fx
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources(${target} PRIVATE ${arg_ENTRY})
    target_link_libraries(${target}
        PUBLIC
            ${arg_LIBRARIES}
            velmor_juce
        PRIVATE
            velmor_project_options)

    # There is no VST2 version of these plug-ins for the VST3 one to replace.
    target_compile_definitions(${target} PUBLIC JUCE_VST3_CAN_REPLACE_VST2=0)

    set_target_properties(${target} PROPERTIES
        ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins)

    # Only the VST3 entry points leave the module; everything else (JUCE, the
    # engine, the console link) stays private to it: a version script on
    # Linux, a module definition file on Windows (GetPluginFactory, InitDll,
    # ExitDll).
    if(VELMOR_WINDOWS)
        set(exports ${VELMOR_VST3_EXPORTS_DEF})
        target_link_options(${target}_VST3 PRIVATE "${exports}" "LINKER:--exclude-libs,ALL")
    else()
        set(exports ${VELMOR_VST3_EXPORTS_MAP})
        target_link_options(${target}_VST3 PRIVATE
            "LINKER:--version-script=${exports}"
            "LINKER:--exclude-libs,ALL")
    endif()
    set_property(TARGET ${target}_VST3 APPEND PROPERTY LINK_DEPENDS ${exports})

    set(${arg_BUNDLE_VARIABLE} "${PROJECT_BINARY_DIR}/plugins/VST3/${arg_PRODUCT_NAME}.vst3" CACHE INTERNAL "")
endfunction()

# velmor_add_variant_library(<base> SOURCES <files>... [VARIANT_LINKS <bases>...]
#                            [LINKS <libraries>...] [OPTIONS <flags>...] [HIDDEN])
#
# A plug-in's chain or processor library once per console-link variant
# (plain, and tsan/asan when the sanitizer tests are on), so that its thread
# tests also run under the sanitizers: <base>, <base>_tsan, <base>_asan.
# VARIANT_LINKS are the libraries made by this function or by hand in every
# variant (the console link, the chain), LINKS the others: the project's own
# among them are linked as their instrumented copies in a sanitizer variant,
# so that nothing the tests drive runs unseen. HIDDEN keeps the library's
# symbols out of a module's exports.
function(velmor_add_variant_library base)
    cmake_parse_arguments(PARSE_ARGV 1 arg "HIDDEN" "" "SOURCES;VARIANT_LINKS;LINKS;OPTIONS")
    foreach(variant ${VELMOR_CONSOLE_VARIANTS})
        velmor_variant_name(${base} ${variant} target)
        set(variantLinks)
        foreach(link ${arg_VARIANT_LINKS})
            velmor_variant_name(${link} ${variant} linked)
            list(APPEND variantLinks ${linked})
        endforeach()
        foreach(link ${arg_LINKS})
            velmor_sanitized_library(${link} ${variant} linked)
            list(APPEND variantLinks ${linked})
        endforeach()
        add_library(${target} STATIC ${arg_SOURCES})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${variantLinks} PRIVATE velmor_project_options)
        if(arg_OPTIONS)
            target_compile_options(${target} PRIVATE ${arg_OPTIONS})
        endif()
        velmor_apply_sanitizer(${target} ${variant})
        if(arg_HIDDEN)
            set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
        endif()
    endforeach()
endfunction()
