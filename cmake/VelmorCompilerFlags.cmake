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
