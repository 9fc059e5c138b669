# The Windows build: cross-compiled with mingw-w64 on Debian
# (cmake/mingw-w64-x86_64.toolchain.cmake, preset "windows") and tested under
# Wine. The portable libraries, the platform layer's Win32 side, the console
# link, the interface kit, the plug-in stack on them (chains, processors,
# editors, the two VST3 modules) and the host side (JUCE's VST3 hosting, the
# tests that load the modules) are built here with their suites. Sanitizers
# are a Linux matter (mingw has none), and so are the benchmarks.

# Debian's JUCE and the header-only libraries are host packages: the cross
# find-root hides them, so they are looked up on the host explicitly. JUCE's
# juceaide is Debian's prebuilt host binary and runs as it is.
find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH
             PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/x86_64-linux-gnu/cmake)
find_package(Eigen3 3.4 REQUIRED NO_MODULE NO_CMAKE_FIND_ROOT_PATH)

# nlohmann json's package names /usr/include as its include folder, which
# would put the host's C library headers before mingw's: only its own folder
# is offered, through a folder of its own.
find_path(VELMOR_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT VELMOR_NLOHMANN_JSON_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found (Debian's nlohmann-json3-dev)")
endif()
set(VELMOR_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${VELMOR_HOST_HEADERS})
file(CREATE_LINK ${VELMOR_NLOHMANN_JSON_INCLUDE}/nlohmann ${VELMOR_HOST_HEADERS}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VELMOR_HOST_HEADERS})

# JUCE decodes PNG and JPEG with the libraries built for mingw into the
# prefix (scripts/install-windows-deps.sh); zlib is Debian's
# libz-mingw-w64-dev.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

# The editor artwork is drawn by the native generator, so that both builds
# embed the same pictures (JUCE on mingw draws text through GDI outlines, not
# FreeType). scripts/build.sh --windows builds it in the native tree first.
set(VELMOR_HOST_ARTWORK "${PROJECT_SOURCE_DIR}/build/tools/artwork/velmor_artwork"
    CACHE FILEPATH "The native build's velmor_artwork, which draws the Windows build's editor images")

# The native build the Windows tests compare with: its modules' states and
# renders, and its session renderer's mixes (tests/cross_system).
# scripts/build.sh --windows builds what they need there first.
set(VELMOR_NATIVE_BUILD "${PROJECT_SOURCE_DIR}/build"
    CACHE PATH "The native build whose modules the Windows modules are compared with")

# Test binaries run under Wine (scripts/wine-run.sh) in a private prefix of
# this build folder; scripts/wine-session.sh starts its server before the
# tests and stops it afterwards. Each test binary is one CTest test there
# (tests/CMakeLists.txt says why), so nothing is listed at build time.
set(VELMOR_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${VELMOR_WINEPREFIX})
