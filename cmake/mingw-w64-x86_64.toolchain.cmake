# Cross toolchain for 64-bit Windows: Debian's mingw-w64 g++ 12 with the
# posix threads model (std::thread, std::mutex and std::condition_variable
# through winpthreads).
#
#   cmake --preset windows            (CMakePresets.json)
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.toolchain.cmake ...
#
# Every binary links libstdc++, libgcc and winpthreads statically, so it needs
# no mingw DLL at run time, only the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMOR_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VELMOR_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELMOR_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Target libraries come from the mingw sysroot and from the prefix the
# target-side libraries were built into (GoogleTest, libpng, libjpeg-turbo;
# scripts/install-windows-deps.sh), never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELMOR_MINGW_TRIPLE})
if(DEFINED ENV{VELMOR_WINDOWS_PREFIX})
    list(APPEND CMAKE_FIND_ROOT_PATH $ENV{VELMOR_WINDOWS_PREFIX})
endif()
if(VELMOR_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${VELMOR_WINDOWS_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMOR_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No interprocedural register allocation (-fipa-ra, on from -O2). With it a
# caller keeps values in call-clobbered registers across a call when the
# callee, as compiled in the caller's own translation unit, leaves them
# alone. mingw's g++ applies that to inline and template functions too
# (COMDAT on PE-COFF), although the linker keeps only one of their copies,
# and the copy it keeps may come from another translation unit compiled
# differently (the test sources at -O1, the libraries at -O3, or just other
# inlining there) that does use those registers. The caller then resumes
# with garbage: std::mt19937's _M_gen_rand kept from a test source at -O1
# clobbered r10, which held a vector's end pointer in the -O3 caller, and
# the pushes that followed wrote over the stack. ELF builds (Linux) never
# trust a COMDAT copy this way. Everything built with this file goes
# without it, the target-side libraries in the prefix too (a directory
# option rather than CMAKE_CXX_FLAGS_INIT, so that build folders configured
# before get it as well); Debian's prebuilt mingw libstdc++, libgcc and
# winpthreads are what they are.
add_compile_options(-fno-ipa-ra)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# zlib (Debian's libz-mingw-w64-dev) also ships as a DLL: link its static
# library, as everything else.
set(ZLIB_USE_STATIC_LIBS ON)
