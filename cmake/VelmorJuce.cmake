# The JUCE modules are compiled exactly once, into velmor_juce, and every
# target (plug-ins, tests, tools, benchmarks) links that library instead of
# the module targets, which would otherwise add the module sources to each.
#
# Plug-in hosting (JUCE_PLUGINHOST_VST3) stays off here: the VST3 client
# wrapper in each plug-in carries the VST3 SDK sources as well, and the two
# must not meet in one binary.

add_library(velmor_juce STATIC)

target_link_libraries(velmor_juce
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
        # Debian's JUCE decodes PNG and JPEG with the system libraries.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(velmor_juce
    PUBLIC
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
    INTERFACE
        $<TARGET_PROPERTY:velmor_juce,COMPILE_DEFINITIONS>)

target_include_directories(velmor_juce
    INTERFACE
        $<TARGET_PROPERTY:velmor_juce,INCLUDE_DIRECTORIES>)

# The module targets bring their system libraries (ALSA, freetype, X11, ...)
# as link dependencies of velmor_juce; they pass on to its users.
set_target_properties(velmor_juce PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
