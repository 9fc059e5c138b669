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
