# The JUCE modules are compiled once per platform, and every target links one
# of two static libraries made of them instead of the module targets (which
# would otherwise add the module sources to each):
#
#   velmor_juce       what the plug-ins ship: no plug-in hosting, no modal
#                     loops. Most tests, tools and benchmarks link it too.
#   velmor_juce_host  for host-side tests and tools only: VST3 hosting on
#                     (JUCE_PLUGINHOST_VST3), and the message loop that runs
#                     for a given time (MessageManager::runDispatchLoopUntil,
#                     which JUCE declares only with JUCE_MODAL_LOOPS_PERMITTED).
#                     It never reaches a plug-in: the VST3 client wrapper in
#                     each plug-in carries the VST3 SDK sources as well, and
#                     the two must not meet in one binary.
#
# Only two modules are compiled once per library: juce_audio_processors,
# which reads JUCE_PLUGINHOST_VST3, and juce_events, whose timed dispatch
# loop exists only where modal loops are permitted. Every other module,
# juce_gui_basics and juce_gui_extra included, is compiled once, without
# modal loops and with every module's definitions, into objects both
# libraries hold: none of them reads the hosting switch, and what modal loops
# add to the window classes (member functions that run a modal loop, and
# default arguments) is declared for the hosting library's users but never
# defined, so a host-side call to one fails to link instead of running a
# modal loop. The hosting library's juce_audio_processors is compiled without
# modal loops too, so that it asks only for what the shared window objects
# define (its hosted plug-ins' context menus open asynchronously).
#
# A binary links one of the two, never both.

set(_VELMOR_JUCE_SHARED_MODULES
    juce_core juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_dsp)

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
    # JUCE's -O3 for a Release build, passed on to its users except those
    # that are compiled at a level of their own (VELMOR_OWN_OPTIMIZATION: the
    # test code, and the sanitizer variants).
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:VELMOR_OWN_OPTIMIZATION>>>:juce::juce_recommended_config_flags>)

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

# velmor_add_juce_library(<name> DEFINITIONS <definitions>... [DISPATCH_LOOP])
# DEFINITIONS: compiled into its juce_events and juce_audio_processors and
# passed on to its users. DISPATCH_LOOP: its juce_events, and its users, with
# JUCE_MODAL_LOOPS_PERMITTED (the timed dispatch loop).
function(velmor_add_juce_library name)
    cmake_parse_arguments(ARG "DISPATCH_LOOP" "" "DEFINITIONS" ${ARGN})
    set(userDefinitions ${ARG_DEFINITIONS})
    if(ARG_DISPATCH_LOOP)
        list(APPEND userDefinitions JUCE_MODAL_LOOPS_PERMITTED=1)
    endif()
    if(VELMOR_PREBUILT_JUCE)
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${VELMOR_PREBUILT_JUCE} velmor_juce_usage)
        target_compile_definitions(${name} INTERFACE ${userDefinitions})
        return()
    endif()
    _velmor_juce_sources(eventsSources juce_events)
    add_library(${name}_events OBJECT ${eventsSources})
    target_link_libraries(${name}_events PRIVATE velmor_juce_usage)
    target_compile_definitions(${name}_events PRIVATE ${userDefinitions})
    _velmor_juce_compiled(${name}_events)

    _velmor_juce_sources(processorsSources juce_audio_processors)
    add_library(${name} STATIC ${processorsSources}
                $<TARGET_OBJECTS:${name}_events> $<TARGET_OBJECTS:velmor_juce_shared_modules>)
    target_link_libraries(${name} PUBLIC velmor_juce_usage)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS} INTERFACE ${userDefinitions})
    _velmor_juce_compiled(${name})
endfunction()

velmor_add_juce_library(velmor_juce
    DEFINITIONS
        JUCE_PLUGINHOST_VST3=0)

# The hosting library serves host-side tests and tools; the clang build of
# the portable subset (VELMOR_PREBUILT_JUCE) has none.
if(VELMOR_PREBUILT_JUCE)
    return()
endif()

velmor_add_juce_library(velmor_juce_host
    DEFINITIONS
        JUCE_PLUGINHOST_VST3=1
    DISPATCH_LOOP)
