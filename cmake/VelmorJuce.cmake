# The JUCE modules are compiled once per platform, and every target links one
# of two static libraries made of them instead of the module targets (which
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
# Only four modules read those two switches (juce_events and juce_gui_basics
# with juce_gui_extra for modal loops, juce_audio_processors for both); each
# library compiles those four with its own switches. The other modules never
# read them (the switches only add member functions to the events and window
# classes those modules see, no data and no virtual function), so they are
# compiled once, with every module's definitions, into objects both
# libraries hold.
#
# A binary links one of the two, never both.

set(_VELMOR_JUCE_SHARED_MODULES
    juce_core juce_data_structures juce_graphics juce_audio_basics juce_audio_formats juce_dsp)
set(_VELMOR_JUCE_SWITCHED_MODULES
    juce_events juce_gui_basics juce_gui_extra juce_audio_processors)

# A g++ build's velmor_juce (libvelmor_juce.a) that this build links instead
# of compiling the modules again: the clang build of the portable subset
# checks the project's own code under clang, and JUCE, third-party code
# compiled with the same definitions, links the same from either compiler
# (both use libstdc++'s ABI). Empty: compiled here.
set(VELMOR_PREBUILT_JUCE "" CACHE FILEPATH
    "libvelmor_juce.a of another build of this tree to link instead of compiling JUCE (the clang subset's build)")

# What a JUCE module target gives its users except its sources (definitions,
# include folders, language level, system libraries), over all the modules
# it depends on, as the interface of <target>; the modules' sources go to
# the global property VELMOR_JUCE_SOURCES_<module>.
function(_velmor_juce_module_usage target)
    add_library(${target} INTERFACE)
    set(pending ${ARGN})
    set(seen)
    while(pending)
        list(POP_FRONT pending module)
        get_target_property(aliased ${module} ALIASED_TARGET)
        if(aliased)
            set(module ${aliased})
        endif()
        if(module IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${module})
        foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_INCLUDE_DIRECTORIES
                         INTERFACE_COMPILE_FEATURES INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS)
            get_target_property(value ${module} ${property})
            if(value)
                set_property(TARGET ${target} APPEND PROPERTY ${property} "${value}")
            endif()
        endforeach()
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(sources)
            set_property(GLOBAL PROPERTY VELMOR_JUCE_SOURCES_${module} "${sources}")
        endif()
        get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)
        if(NOT links)
            set(links)
        endif()
        foreach(item IN LISTS links)
            # JUCE's own interface targets (modules and header sets) are
            # walked; system libraries and pkg-config targets are linked.
            set(walk FALSE)
            if(TARGET ${item})
                get_target_property(imported ${item} IMPORTED)
                if(NOT imported)
                    set(walk TRUE)
                endif()
            endif()
            if(walk)
                list(APPEND pending ${item})
            else()
                target_link_libraries(${target} INTERFACE ${item})
            endif()
        endforeach()
    endwhile()
endfunction()

function(_velmor_juce_sources outVar)
    set(result)
    foreach(module IN LISTS ARGN)
        get_property(sources GLOBAL PROPERTY VELMOR_JUCE_SOURCES_${module})
        list(APPEND result ${sources})
    endforeach()
    set(${outVar} ${result} PARENT_SCOPE)
endfunction()

# velmor_juce_usage: what compiling against JUCE takes, for the two libraries
# and (through them) their users.
_velmor_juce_module_usage(velmor_juce_usage
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_audio_basics juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_dsp)
target_compile_definitions(velmor_juce_usage INTERFACE
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
target_link_libraries(velmor_juce_usage INTERFACE
    # Debian's JUCE decodes PNG and JPEG with the system libraries (on
    # Windows, the ones built for mingw).
    $<IF:$<BOOL:${VELMOR_WINDOWS}>,PNG::PNG;JPEG::JPEG,juce::pkgconfig_JUCE_IMG_LINUX_DEPS>
    # JUCE's -O3 for a Release build, passed on to its users except the
    # sanitizer variants (VELMOR_SANITIZED), which are compiled at the level
    # their instrumentation is made for, and the test code
    # (VELMOR_TEST_CODE), which keeps its own level.
    $<$<NOT:$<OR:$<BOOL:$<TARGET_PROPERTY:VELMOR_SANITIZED>>,$<BOOL:$<TARGET_PROPERTY:VELMOR_TEST_CODE>>>>:juce::juce_recommended_config_flags>)

function(_velmor_juce_compiled target)
    target_link_libraries(${target} PRIVATE velmor_arch)
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

if(NOT VELMOR_PREBUILT_JUCE)
    _velmor_juce_sources(sharedSources ${_VELMOR_JUCE_SHARED_MODULES})
    add_library(velmor_juce_shared_modules OBJECT ${sharedSources})
    target_link_libraries(velmor_juce_shared_modules PRIVATE velmor_juce_usage)
    _velmor_juce_compiled(velmor_juce_shared_modules)
endif()

function(velmor_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
    if(VELMOR_PREBUILT_JUCE)
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${VELMOR_PREBUILT_JUCE} velmor_juce_usage)
        target_compile_definitions(${name} INTERFACE ${ARG_DEFINITIONS})
        return()
    endif()
    _velmor_juce_sources(sources ${_VELMOR_JUCE_SWITCHED_MODULES})
    add_library(${name} STATIC ${sources} $<TARGET_OBJECTS:velmor_juce_shared_modules>)
    target_link_libraries(${name} PUBLIC velmor_juce_usage)
    target_compile_definitions(${name} PUBLIC ${ARG_DEFINITIONS})
    _velmor_juce_compiled(${name})
endfunction()

velmor_add_juce_library(velmor_juce
    DEFINITIONS
        JUCE_PLUGINHOST_VST3=0)

# The hosting library serves host-side tests and tools, which only the builds
# with plug-in hosting have.
if(NOT VELMOR_PLUGIN_HOSTING OR VELMOR_PREBUILT_JUCE)
    return()
endif()

velmor_add_juce_library(velmor_juce_host
    DEFINITIONS
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1)
