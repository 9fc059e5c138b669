# Flags for the project's own code, set per target: every first-party target
# links velmor_project_options; third-party code (JUCE) gets only the
# architecture and its own recommended flags. CMake's configuration defaults
# (Release: -O3 -DNDEBUG) stay as they are for everyone.

# The one place for architecture flags: -march from VELMOR_ARCH.
add_library(velmor_arch INTERFACE)
target_compile_options(velmor_arch INTERFACE -march=${VELMOR_ARCH})

add_library(velmor_project_options INTERFACE)
target_compile_options(velmor_project_options INTERFACE
    -Wall -Wextra
    # A profiling build measures the code as it ships.
    $<$<CONFIG:RelWithDebInfo>:-O3>)
target_link_libraries(velmor_project_options INTERFACE velmor_arch)

# Sources that hold one instruction set's build of a kernel (the rest of the
# program stays at VELMOR_ARCH and picks them at run time): AVX2 with fused
# multiply-add. MSVC's /arch:AVX2 covers FMA as well.
function(velmor_avx2_sources)
    if(MSVC)
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS /arch:AVX2)
    else()
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -mavx2 -mfma)
    endif()
endfunction()

# Sources that hold the AVX-512 build of a kernel (with AVX2 and FMA, which
# every AVX-512 processor has), chosen at run time like the AVX2 ones.
function(velmor_avx512_sources)
    if(MSVC)
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS /arch:AVX512)
    else()
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -mavx512f -mavx2 -mfma)
    endif()
endfunction()

# The native executables, plug-in modules and test binaries are linked with
# LLVM's lld (Debian's lld) where the compiler can use it: the GNU linker
# takes about twice its CPU time on these statically linked binaries, and the
# test suite links about seventy of them. The binaries are the same programs;
# a machine without lld links with the compiler's default linker. The
# Windows build keeps the GNU linker: lld's MinGW driver was no faster there.
include(CheckLinkerFlag)
option(VELMOR_USE_LLD "Link the native build with lld when the compiler can" ON)
if(VELMOR_USE_LLD AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    check_linker_flag(CXX -fuse-ld=lld VELMOR_LINKER_LLD)
    if(VELMOR_LINKER_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# The project's libraries are compiled in batches of sources (unity builds):
# most of a library source's compile is parsing the headers it shares with
# the library's other sources (JUCE's above all), and a batch parses them
# once. The editors, the kit and the processors compile in a fifth to a
# tenth of the time. The code is the same: a batch is the sources one after
# the other in one translation unit, so helpers with internal linkage must
# not share a name with another file's of the same library (a clash is a
# compile error). A source with options of its own (the kernels built for
# one instruction set, or without contracted multiply-adds) is compiled
# alone, so nothing of its options reaches another file. The test code is
# batched per test binary instead (tests/CMakeLists.txt), and the
# instrumented copies of the libraries per copy (cmake/VelmorSanitizers.cmake).
# Compiled one file at a time (OFF), each source must include what it uses;
# the clang build of the portable subset (scripts/build.sh --clang) does so.
option(VELMOR_UNITY_LIBRARIES "Compile the project's libraries in batches of sources" ON)
set(VELMOR_UNITY_LIBRARY_BATCH 8 CACHE STRING "Library sources per batch")

# Every library the project compiles itself (velmor_*, linking
# velmor_project_options) in <directory> and below.
function(velmor_compile_libraries_in_batches directory)
    if(NOT VELMOR_UNITY_LIBRARIES)
        return()
    endif()
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(links ${target} LINK_LIBRARIES)
        if(target MATCHES "^velmor_" AND type MATCHES "^(STATIC|OBJECT)_LIBRARY$"
           AND "velmor_project_options" IN_LIST links)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMOR_UNITY_LIBRARY_BATCH})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        velmor_compile_libraries_in_batches(${subdirectory})
    endforeach()
endfunction()
