# Precompiled headers of the test code.
#
# A test file spends most of its compile in the front end, parsing the same
# headers every other test file parses too: JUCE's module headers, GoogleTest,
# Eigen, nlohmann json and the standard library. Those are parsed once per
# kind of test binary into a precompiled header, and every test binary of the
# same kind reuses it.
#
# A precompiled header is only valid for files compiled with the same flags,
# with every macro defined when it was compiled defined the same, and with no
# other macro it reads; a mismatch is no error (the compiler parses the
# headers as text then, only slower, and CMake's -Winvalid-pch says so). So
# the kinds follow what sets those flags and macros: the sanitizer a binary is
# instrumented with (none, asan, tsan), which JUCE library it links (none,
# velmor_juce, or velmor_juce_host with its hosting definitions) and whether
# it links Eigen and nlohmann json. The header of a kind is compiled once;
# every binary of the kind reuses it.

# The headers are included ahead of each test file (as the first include), so
# they must be headers a file may include anywhere: only third-party and
# standard headers, never the project's own. Product code (the libraries, the
# plug-in modules, tools) is compiled as it always was.
#
# A header costs about as much to compile as several test files save by it, so
# a kind whose binaries compile fewer than VELMOR_PRECOMPILED_MIN_SOURCES
# files gets none.
#
# velmor_precompile_test_headers(<target>) notes a test binary
# (tests/CMakeLists.txt does, for every one); velmor_use_precompiled_headers()
# then gives the headers to the kinds worth it, once every binary is known.

set(VELMOR_PRECOMPILED_STD_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring>
    <functional> <iostream> <limits> <map> <memory> <mutex> <optional> <random> <set>
    <sstream> <stdexcept> <string> <string_view> <thread> <utility> <vector>)

set(VELMOR_PRECOMPILED_JUCE_HEADERS
    <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h> <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h> <juce_dsp/juce_dsp.h>)

option(VELMOR_PRECOMPILED_HEADERS "Compile the test code with precompiled headers" ON)
set(VELMOR_PRECOMPILED_MIN_SOURCES 8)

# Every target <target> links, directly or through other targets' interfaces.
function(_velmor_link_closure target outVar)
    set(seen)
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            list(APPEND pending ${aliased})
            continue()
        endif()
        set(items)
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(value ${current} ${property})
            if(value)
                list(APPEND items ${value})
            endif()
        endforeach()
        foreach(item IN LISTS items)
            if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
                set(item ${CMAKE_MATCH_1})
            endif()
            if(TARGET ${item})
                list(APPEND pending ${item})
            endif()
        endforeach()
    endwhile()
    set(${outVar} ${seen} PARENT_SCOPE)
endfunction()

# How many C++ sources <target> compiles itself (a sanitizer variant made of
# another binary's objects compiles none).
function(_velmor_cxx_source_count target outVar)
    get_target_property(sources ${target} SOURCES)
    set(count 0)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.(cpp|cc|cxx)$")
            math(EXPR count "${count} + 1")
        endif()
    endforeach()
    set(${outVar} ${count} PARENT_SCOPE)
endfunction()

function(velmor_precompile_test_headers target)
    if(NOT VELMOR_PRECOMPILED_HEADERS)
        return()
    endif()
    _velmor_cxx_source_count(${target} count)
    if(count EQUAL 0)
        return()
    endif()
    _velmor_link_closure(${target} links)
    # Only GoogleTest binaries: the helper programs the tests start are few
    # files each and are compiled without GoogleTest's definitions.
    if(NOT "GTest::gtest" IN_LIST links AND NOT "GTest::GTest" IN_LIST links)
        return()
    endif()

    # The variant a binary is instrumented for (cmake/VelmorSanitizers.cmake).
    get_target_property(kind ${target} VELMOR_SANITIZER)
    if(NOT kind)
        set(kind plain)
    endif()

    set(headers ${VELMOR_PRECOMPILED_STD_HEADERS} <gtest/gtest.h>)
    if("velmor_juce_host" IN_LIST links)
        string(APPEND kind _juce_host)
        list(APPEND headers ${VELMOR_PRECOMPILED_JUCE_HEADERS})
    elseif("velmor_juce" IN_LIST links)
        string(APPEND kind _juce)
        list(APPEND headers ${VELMOR_PRECOMPILED_JUCE_HEADERS})
    endif()
    if("Eigen3::Eigen" IN_LIST links AND "nlohmann_json::nlohmann_json" IN_LIST links)
        string(APPEND kind _eigen_json)
        list(APPEND headers <Eigen/Dense> <nlohmann/json.hpp>)
    endif()

    get_property(known GLOBAL PROPERTY VELMOR_PCH_KINDS)
    if(NOT kind IN_LIST known)
        set_property(GLOBAL APPEND PROPERTY VELMOR_PCH_KINDS ${kind})
        set_property(GLOBAL PROPERTY VELMOR_PCH_HEADERS_${kind} ${headers})
        set_property(GLOBAL PROPERTY VELMOR_PCH_SOURCES_${kind} 0)
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMOR_PCH_TARGETS_${kind} ${target})
    get_property(total GLOBAL PROPERTY VELMOR_PCH_SOURCES_${kind})
    math(EXPR total "${total} + ${count}")
    set_property(GLOBAL PROPERTY VELMOR_PCH_SOURCES_${kind} ${total})
endfunction()

# Each kind's header is compiled by a target of its own, velmor_pch_<kind>:
# built like the kind's first binary (options, include folders, linked
# libraries), as position-independent executable code, but without that
# binary's own definitions (paths of helper programs and the like), which the
# header would carry and every other binary of the kind would lack. The test
# binaries reuse it.
function(velmor_use_precompiled_headers)
    get_property(kinds GLOBAL PROPERTY VELMOR_PCH_KINDS)
    foreach(kind IN LISTS kinds)
        get_property(total GLOBAL PROPERTY VELMOR_PCH_SOURCES_${kind})
        if(total LESS VELMOR_PRECOMPILED_MIN_SOURCES)
            continue()
        endif()
        get_property(targets GLOBAL PROPERTY VELMOR_PCH_TARGETS_${kind})
        get_property(headers GLOBAL PROPERTY VELMOR_PCH_HEADERS_${kind})
        list(GET targets 0 model)
        set(donor velmor_pch_${kind})
        set(source ${CMAKE_CURRENT_BINARY_DIR}/${donor}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header of the test binaries of kind ${kind}.\n")
        add_library(${donor} OBJECT ${source})
        foreach(property COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES LINK_LIBRARIES
                         VELMOR_OWN_OPTIMIZATION VELMOR_SANITIZER CXX_COMPILER_LAUNCHER)
            get_target_property(value ${model} ${property})
            if(NOT value STREQUAL "value-NOTFOUND")
                set_property(TARGET ${donor} PROPERTY ${property} "${value}")
            endif()
        endforeach()
        if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
            set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
            target_compile_options(${donor} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
        endif()
        target_precompile_headers(${donor} PRIVATE ${headers})
        foreach(target IN LISTS targets)
            target_precompile_headers(${target} REUSE_FROM ${donor})
        endforeach()
        _velmor_ccache_takes_precompiled_headers(${donor} ${targets})
    endforeach()
endfunction()

# ccache caches a file compiled with a precompiled header only when told to
# leave the header's macros and __TIME__ to the header's own checksum;
# otherwise every test file would be compiled anew in every build folder.
function(_velmor_ccache_takes_precompiled_headers)
    foreach(target IN LISTS ARGN)
        get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
        if(launcher MATCHES "ccache" AND NOT launcher MATCHES "CCACHE_SLOPPINESS")
            set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
                "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${launcher}")
        endif()
    endforeach()
endfunction()
