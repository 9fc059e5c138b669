# The JUCE modules are compiled into two static libraries, each exactly once,
# and every target links one of them instead of the module targets (which
# would otherwise add the module sources to each):
#
#   velmor_juce       what the plug-ins ship: no plug-in hosting, no modal
#                     loops. Most tests, tools and benchmarks link it too.
#   velmor_juce_host  for host-side tests and tools only: VST3 hosting on
#                     (JUCE_PLUGINHOST_VST3), modal loops permitted. It never
#                     reaches a plug-in: the VST3 client wrapper in each
#                     plug-in carries the VST3 SDK sources as well, and the
#                     two must not meet in one binary.
#
# A binary links one of the two, never both.

function(velmor_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)

    target_link_libraries(${name}
        PRIVATE
            juce::juce_core
            juce::juce_events
            juce::juce_data_structures
            juce::juce_graphics
            juce::juce_gui_basics
            juce::juce_audio_basics
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_dsp
            velmor_arch
        PUBLIC
            # Debian's JUCE decodes PNG and JPEG with the system libraries
            # (on Windows, the ones built for mingw).
            $<IF:$<BOOL:${VELMOR_WINDOWS}>,PNG::PNG;JPEG::JPEG,juce::pkgconfig_JUCE_IMG_LINUX_DEPS>
        PUBLIC
            # JUCE's -O3 for a Release build, passed on to its users except
            # the sanitizer variants (VELMOR_SANITIZED), which are compiled
            # at the level their instrumentation is made for, and the test
            # code (VELMOR_TEST_CODE), which keeps its own level.
            $<$<NOT:$<OR:$<BOOL:$<TARGET_PROPERTY:VELMOR_SANITIZED>>,$<BOOL:$<TARGET_PROPERTY:VELMOR_TEST_CODE>>>>:juce::juce_recommended_config_flags>)

    target_compile_definitions(${name}
        PUBLIC
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_PLUGINHOST_LADSPA=0
            JUCE_PLUGINHOST_LV2=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            ${ARG_DEFINITIONS}
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)

    target_include_directories(${name}
        INTERFACE
            $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)

    # The module targets bring their system libraries (ALSA, freetype, X11, ...)
    # as link dependencies; they pass on to the library's users.
    set_target_properties(${name} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

velmor_add_juce_library(velmor_juce
    DEFINITIONS
        JUCE_PLUGINHOST_VST3=0)

# The hosting library serves host-side tests and tools, which only the builds
# with plug-in hosting have.
if(NOT VELMOR_PLUGIN_HOSTING)
    return()
endif()

velmor_add_juce_library(velmor_juce_host
    DEFINITIONS
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1)
