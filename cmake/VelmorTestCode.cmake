# How the test code is compiled and registered (tests/CMakeLists.txt
# includes this module; velmor_compile_as_test_code runs once every suite is
# declared).

# Under Wine a test process costs most of a second to start (the Windows
# loader and its system DLLs, emulated), more than most cases take to run, so
# on Windows each test binary is one CTest test that runs all its cases in one
# process (cmake/VelmorTestProcesses.cmake), instead of one process per case.
if(VELMOR_WINDOWS)
    function(gtest_discover_tests target)
        cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
            "TEST_PREFIX;TEST_SUFFIX;TEST_FILTER;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_LIST;XML_OUTPUT_DIR"
            "EXTRA_ARGS;PROPERTIES")
        set(directory)
        if(arg_WORKING_DIRECTORY)
            set(directory WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
        endif()
        # A timeout given for one case guards the whole binary here: a guard
        # against hangs, with room for a slow machine running every case.
        velmor_add_gtest_processes(${target} NAME ${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX}
            FILTER "${arg_TEST_FILTER}" ${directory} EXTRA_ARGS ${arg_EXTRA_ARGS}
            PROPERTIES ${arg_PROPERTIES} TIMEOUT 3600)
    endfunction()
endif()

# The test binaries' own sources (test files and fixtures) are compiled at
# -O1: they drive the libraries, which keep their -O3, and they are much of
# what the build compiles, several times faster at -O1. JUCE's recommended
# -O3 does not reach them either (VELMOR_OWN_OPTIMIZATION, see
# cmake/VelmorJuce.cmake). The test support libraries (reference models
# among them) keep -O3, and the sanitizer variants their own level. Every
# test binary, sanitizer variants included, gets the precompiled headers of
# its kind (cmake/VelmorPrecompiledHeaders.cmake).
#
# Test files are compiled in batches (unity builds): most of a test file's
# compile, even with the precompiled headers, is instantiating the same
# templates and inline functions of the project's and third-party headers
# that the other test files of its binary instantiate too. A batch compiles
# them once: eight console test files take a fifth of their CPU time alone.
# The files of a batch share one translation unit, so helpers with internal
# linkage must not share a name with another file's in the same binary (a
# clash is a compile error). GCC's subobject-linkage warning is off there: in
# a batch every test file counts as an included file, and a fixture in an
# anonymous namespace is the usual way to write one. The files below keep helpers named
# as another file of their binary names its own (rate, blockSize, lockName
# and the like) and are compiled alone; sources with options of their own
# are too.
set(VELMOR_TEST_FILES_COMPILED_ALONE
    bus/glue_compressor_test.cpp bus/loudness_test.cpp bus/output_stage_test.cpp
    bus_chain/switching_test.cpp
    console/membership_test.cpp console/telemetry_test.cpp
    platform/named_init_lock_test.cpp platform/shared_memory_block_test.cpp
    pre/alive_engine_test.cpp pre/colour_kernel_golden_test.cpp pre/colour_kernels_test.cpp
    pre/low_cut_filter_test.cpp pre/stereo_tilt_test.cpp
    pre_chain/history_test.cpp pre_chain/switching_test.cpp
    runner/nam_quality_slots_test.cpp runner/preamp_nam_model_test.cpp
    runner/sample_rate_converter_test.cpp)
function(_velmor_unity_test_build target)
    if(NOT VELMOR_UNITY_TESTS)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMOR_UNITY_TEST_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    get_target_property(dir ${target} SOURCE_DIR)
    _velmor_absolute_sources(${target} sources)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${source})
        if(relative IN_LIST VELMOR_TEST_FILES_COMPILED_ALONE)
            set_source_files_properties(${source} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

function(velmor_compile_as_test_code directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(sanitized ${target} VELMOR_SANITIZER)
        if(type STREQUAL "EXECUTABLE" AND NOT sanitized)
            set_target_properties(${target} PROPERTIES VELMOR_OWN_OPTIMIZATION ON)
            target_compile_options(${target} PRIVATE -O1)
        endif()
        if(type STREQUAL "EXECUTABLE")
            velmor_precompile_test_headers(${target})
            _velmor_unity_test_build(${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        velmor_compile_as_test_code(${subdirectory})
    endforeach()
endfunction()
