# Sanitizer variants of the test suites, all in this module.
#
# Every suite runs under AddressSanitizer with UndefinedBehaviorSanitizer, and
# the code that really runs on several threads (console link, platform layer,
# the plug-ins' timer against host calls, the model hand-over and model
# sharing) under ThreadSanitizer too. Any report fails the test.
#
# The variants are extra targets of the one build tree, made on demand from
# the test side: a suite asks for the variants of its test binary
# (velmor_add_sanitized_tests, below), and this module builds them against
# instrumented copies of the project's libraries, made from the plain
# libraries' own sources and properties. The product's CMake declares each
# library once and knows nothing of variants. JUCE stays compiled once,
# uninstrumented, as do the other third-party libraries: separate instrumented
# trees would compile JUCE, the tools and every test file again, which is
# more than the CI's time allows.
#
# Names: <target>_asan and <target>_tsan for every copy; CTest tests
# "asan:<suite>/<k>" (an ASan variant's cases run in <k> processes) and
# "tsan:<Suite>.<test>" (one case to a process), all labelled "sanitizer".
# The targets velmor_asan_tests and velmor_tsan_tests build every variant of
# one sanitizer. The presets (CMakePresets.json) use them: `cmake --build
# --preset asan && ctest --preset asan`, the same with tsan; `ctest -LE
# sanitizer` runs the plain build's tests only.

option(VELMOR_SANITIZER_TESTS "Also build and run the sanitizer variants of the tests" ON)
# Every suite's variants beyond the threaded code's (THREADED below); off
# only to save time by hand (and in the clang build, which runs no variant).
option(VELMOR_SANITIZE_SUITES "Also build and run every suite's sanitizer variants" ON)
# The editor suites (EDITOR below) put windows on a display and drive
# painting, layout and widgets on the message thread: no outside input is
# parsed there (the processors' state and preset code, and the kit's preset
# store and settings file, have variants of their own), no thread meets
# another and no audio buffer is handled, yet under ASan they are a third of
# all sanitizer test time. A 2-core CI machine runs without them.
option(VELMOR_SANITIZE_EDITOR_SUITES "Also build and run the editor suites' sanitizer variants" OFF)
# Processes an ASan variant runs its cases in, unless its suite says how many.
set(VELMOR_ASAN_PROCESSES 4 CACHE STRING "Processes each ASan test variant runs its cases in")

# mingw-w64 has no sanitizer runtimes: the Windows build has no variants.
if(VELMOR_WINDOWS)
    set(VELMOR_SANITIZER_TESTS OFF CACHE BOOL "" FORCE)
endif()

if(VELMOR_SANITIZER_TESTS)
    add_custom_target(velmor_asan_tests)
    add_custom_target(velmor_tsan_tests)
endif()

# The reports ThreadSanitizer cannot judge, compiled into its test variants.
set(VELMOR_TSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/support/sanitizers/tsan_suppressions.cpp)

#-------------------------------------------------------------------------------
# velmor_add_sanitized_tests(<test target> [VARIANTS asan tsan] [THREADED] [EDITOR]
#                            [SOURCES <files>... | RECOMPILE] [TEST_FILTER <gtest filter>]
#                            [PROCESSES <n> | CASE_PER_PROCESS] [TIMEOUT <s>]
#                            [PROPERTIES <test properties>...])
#
# One line in a suite's CMakeLists.txt, after its GoogleTest binary is
# complete: builds <test target>_<variant> (default variant asan), linked
# against instrumented copies of the project's libraries it uses, and
# registers its cases with CTest.
#
# The ASan variant links the suite's own test objects as the plain build
# compiled them: what is checked is the project's code the tests drive, and a
# second, instrumented compile of every test file would cost more than all
# the instrumented libraries together. The TSan variant compiles the test
# files instrumented (ThreadSanitizer must see the tests' own atomics and
# threads), so keep it small: SOURCES builds the variants from some of the
# suite's files only, TEST_FILTER runs only the tests that need it.
# TEST_FILTER also keeps long renders out of an ASan variant (say why where
# it is used). RECOMPILE compiles the ASan variant from the binary's sources
# too, for a binary whose objects cannot serve (compiled to count
# allocations).
#
# THREADED marks the threaded code's variants, built whenever
# VELMOR_SANITIZER_TESTS is on; the others need VELMOR_SANITIZE_SUITES too,
# and EDITOR ones VELMOR_SANITIZE_EDITOR_SUITES as well.
#
# Registration: TSan cases one to a process (TIMEOUT each, default 600 s);
# ASan cases in <n> processes (default VELMOR_ASAN_PROCESSES, see
# cmake/VelmorTestProcesses.cmake): an instrumented process costs a quarter
# of a second to start and end, more than most cases take. CASE_PER_PROCESS
# runs ASan cases one to a process too, for suites of few long cases.
# PROPERTIES are set on every test of the variants.
function(velmor_add_sanitized_tests tests)
    cmake_parse_arguments(PARSE_ARGV 1 arg "EDITOR;THREADED;CASE_PER_PROCESS;RECOMPILE" "TIMEOUT;TEST_FILTER;PROCESSES"
                          "VARIANTS;SOURCES;PROPERTIES")
    if(NOT VELMOR_SANITIZER_TESTS
       OR (NOT arg_THREADED AND NOT VELMOR_SANITIZE_SUITES)
       OR (arg_EDITOR AND NOT VELMOR_SANITIZE_EDITOR_SUITES))
        return()
    endif()
    get_target_property(type ${tests} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
        message(FATAL_ERROR "velmor_add_sanitized_tests: ${tests} is not a test executable")
    endif()
    if(NOT arg_VARIANTS)
        set(arg_VARIANTS asan)
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 600)
    endif()
    foreach(variant IN LISTS arg_VARIANTS)
        set(recompile)
        if(arg_RECOMPILE)
            set(recompile RECOMPILE)
        endif()
        _velmor_sanitized_executable(${tests} ${variant} binary ${recompile} SOURCES ${arg_SOURCES})
        add_dependencies(velmor_${variant}_tests ${binary})
        if(variant STREQUAL "asan" AND NOT arg_CASE_PER_PROCESS)
            if(NOT arg_PROCESSES)
                set(arg_PROCESSES ${VELMOR_ASAN_PROCESSES})
            endif()
            # A process's timeout guards it against hangs, with room for a
            # slow machine running its cases.
            velmor_add_gtest_processes(${binary} NAME "asan:${tests}" PROCESSES ${arg_PROCESSES}
                FILTER "${arg_TEST_FILTER}" PROPERTIES TIMEOUT 3600 LABELS sanitizer ${arg_PROPERTIES})
        else()
            set(filter)
            if(arg_TEST_FILTER)
                set(filter TEST_FILTER ${arg_TEST_FILTER})
            endif()
            gtest_discover_tests(${binary} DISCOVERY_TIMEOUT 120 TEST_PREFIX "${variant}:" ${filter}
                                 PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS sanitizer ${arg_PROPERTIES})
        endif()
    endforeach()
endfunction()

# What -fsanitize= names for a variant.
function(_velmor_sanitizer_flags variant outVar)
    if(variant STREQUAL "tsan")
        set(${outVar} thread PARENT_SCOPE)
    elseif(variant STREQUAL "asan")
        set(${outVar} address,undefined PARENT_SCOPE)
    else()
        message(FATAL_ERROR "unknown sanitizer variant '${variant}' (asan or tsan)")
    endif()
endfunction()

# Compiles a target's own sources instrumented. -O1 with frame pointers is
# what the sanitizers are made for: stack traces stay exact, and it compiles
# several times faster than -O3 with instrumentation (the neural kernels: 6 s
# instead of 42 s of CPU per file), which is most of the variants' cost. Line
# tables only (-g1): enough for the reports' stack traces. Undefined
# behaviour is fatal, as ASan and TSan reports are. VELMOR_SANITIZER names
# the variant (the precompiled headers are chosen by it), and
# VELMOR_OWN_OPTIMIZATION keeps JUCE's -O3 off (cmake/VelmorJuce.cmake).
function(_velmor_instrument target variant)
    _velmor_sanitizer_flags(${variant} flags)
    target_compile_options(${target} PRIVATE -fsanitize=${flags} -fno-sanitize-recover=all -O1 -fno-omit-frame-pointer -g1)
    set_target_properties(${target} PROPERTIES VELMOR_SANITIZER ${variant} VELMOR_OWN_OPTIMIZATION ON)
endfunction()

# The variant of a test binary, or of a program the tests start: made of the
# plain build's objects (ASan, unless RECOMPILE), or compiled again from its
# sources, or from SOURCES when given.
function(_velmor_sanitized_executable target variant outVar)
    cmake_parse_arguments(PARSE_ARGV 3 arg "RECOMPILE" "" "SOURCES")
    set(clone ${target}_${variant})
    set(${outVar} ${clone} PARENT_SCOPE)
    if(TARGET ${clone})
        return()
    endif()
    _velmor_sanitizer_flags(${variant} flags)
    if(variant STREQUAL "asan" AND NOT arg_SOURCES AND NOT arg_RECOMPILE)
        add_executable(${clone} $<TARGET_OBJECTS:${target}>)
        set_target_properties(${clone} PROPERTIES LINKER_LANGUAGE CXX VELMOR_SANITIZER ${variant})
        _velmor_copy_build_settings(${target} ${clone} ${variant} OBJECTS)
    else()
        if(arg_SOURCES)
            set(sources ${arg_SOURCES})
        else()
            _velmor_absolute_sources(${target} sources)
        endif()
        if(variant STREQUAL "tsan")
            list(APPEND sources ${VELMOR_TSAN_SUPPRESSIONS})
        endif()
        add_executable(${clone} ${sources})
        _velmor_copy_source_options(${target})
        _velmor_copy_build_settings(${target} ${clone} ${variant})
        _velmor_instrument(${clone} ${variant})
    endif()
    target_link_options(${clone} PRIVATE -fsanitize=${flags})
    # A binary that runs under a launcher (a virtual display) keeps it.
    get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
    if(emulator)
        set_target_properties(${clone} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
    endif()
endfunction()

# The instrumented copy of a library, made on first use and shared by every
# variant that links it. Only the project's own compiled code is copied (a
# library that links velmor_project_options); interface libraries are copied
# only when what they pass on is. Returns the library itself otherwise.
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
    get_target_property(imported ${library} IMPORTED)
    get_target_property(type ${library} TYPE)
    if(imported)
        return()
    endif()

    if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(items ${library} INTERFACE_LINK_LIBRARIES)
        foreach(item IN LISTS items)
            _velmor_sanitized_link_item("${item}" ${variant} mapped)
            if(NOT mapped STREQUAL item)
                add_library(${clone} INTERFACE)
                _velmor_copy_build_settings(${library} ${clone} ${variant})
                set(${outVar} ${clone} PARENT_SCOPE)
                return()
            endif()
        endforeach()
        return()
    endif()

    get_target_property(links ${library} LINK_LIBRARIES)
    if(NOT type MATCHES "^(STATIC|OBJECT)_LIBRARY$" OR NOT "velmor_project_options" IN_LIST links)
        return()
    endif()
    string(REPLACE "_LIBRARY" "" kind ${type})
    _velmor_absolute_sources(${library} sources)
    add_library(${clone} ${kind} ${sources})
    _velmor_copy_source_options(${library})
    _velmor_copy_build_settings(${library} ${clone} ${variant})
    _velmor_instrument(${clone} ${variant})
    # The project's libraries are compiled in batches of sources: the
    # headers they share (JUCE's above all) are parsed once per batch
    # instead of once per file, which is most of an -O1 compile. The test
    # support libraries are not: their helpers share names file to file.
    get_target_property(dir ${library} SOURCE_DIR)
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/tests/" testsAt)
    if(NOT testsAt EQUAL 0)
        set_target_properties(${clone} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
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

# Copies what a target is built with onto its instrumented copy, with every
# project library it links replaced by that library's copy, and, unless the
# copy is made of the plain OBJECTS, every program of the project its
# definitions name by its built file ($<TARGET_FILE:...>: a peer process the
# tests start) by that program's copy. The allocation counter is left out:
# it replaces the allocator, which the sanitizers replace too.
function(_velmor_copy_build_settings from to variant)
    cmake_parse_arguments(PARSE_ARGV 3 arg "OBJECTS" "" "")
    foreach(property
            COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES LINK_OPTIONS
            INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
            INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_OPTIONS
            CXX_VISIBILITY_PRESET C_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN POSITION_INDEPENDENT_CODE)
        get_target_property(value ${from} ${property})
        if(NOT value STREQUAL "value-NOTFOUND")
            set_property(TARGET ${to} PROPERTY ${property} "${value}")
        endif()
    endforeach()
    get_target_property(definitions ${from} COMPILE_DEFINITIONS)
    if(definitions AND NOT arg_OBJECTS)
        set(mapped)
        foreach(definition IN LISTS definitions)
            string(REGEX MATCHALL "\\$<TARGET_FILE:[A-Za-z0-9_]+>" programs "${definition}")
            foreach(program IN LISTS programs)
                string(REGEX REPLACE "^\\$<TARGET_FILE:(.*)>$" "\\1" program "${program}")
                get_target_property(type ${program} TYPE)
                get_target_property(links ${program} LINK_LIBRARIES)
                if(NOT type STREQUAL "EXECUTABLE" OR NOT "velmor_project_options" IN_LIST links)
                    continue()
                endif()
                _velmor_sanitized_executable(${program} ${variant} programCopy)
                string(REPLACE "$<TARGET_FILE:${program}>" "$<TARGET_FILE:${programCopy}>" definition "${definition}")
            endforeach()
            list(APPEND mapped "${definition}")
        endforeach()
        set_property(TARGET ${to} PROPERTY COMPILE_DEFINITIONS "${mapped}")
    endif()
    get_target_property(dependencies ${from} MANUALLY_ADDED_DEPENDENCIES)
    if(NOT dependencies)
        set(dependencies)
    endif()
    foreach(dependency IN LISTS dependencies)
        if(TARGET ${dependency}_${variant})
            set(dependency ${dependency}_${variant})
        endif()
        add_dependencies(${to} ${dependency})
    endforeach()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${from} ${property})
        if(items STREQUAL "items-NOTFOUND")
            continue()
        endif()
        set(mapped)
        foreach(item IN LISTS items)
            if(item STREQUAL "velmor_allocation_counter")
                continue()
            endif()
            _velmor_sanitized_link_item("${item}" ${variant} item)
            list(APPEND mapped "${item}")
        endforeach()
        set_property(TARGET ${to} PROPERTY ${property} "${mapped}")
    endforeach()
endfunction()

# A target's sources as absolute paths (a copy may live in another folder).
function(_velmor_absolute_sources target outVar)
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
    _velmor_absolute_sources(${target} sources)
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
