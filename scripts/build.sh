#!/usr/bin/env bash
# Installs the dependencies, configures and builds everything into build/
# (VELMOR_BUILD_DIR). With --windows it builds the Windows tree instead,
# cross-compiled with mingw-w64 into build-windows/ (VELMOR_WINDOWS_BUILD_DIR):
# the portable libraries and their test suites, with the editor images drawn
# by the native tree's generator (built first when missing).
# VELMOR_BUILD_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMOR_BUILD_DIR:-$root/build}"
jobs="${VELMOR_BUILD_JOBS:-$(nproc)}"
export VELMOR_BUILD_JOBS="$jobs"

configure_native() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
}

case "${1:-}" in
    "")
        "$root/scripts/install-deps.sh" --linux-only
        configure_native
        cmake --build "$build" --parallel "$jobs"
        ;;
    --windows)
        "$root/scripts/install-deps.sh"
        windows="${VELMOR_WINDOWS_BUILD_DIR:-$root/build-windows}"
        if [ ! -x "$build/tools/artwork/velmor_artwork" ]; then
            [ -f "$build/CMakeCache.txt" ] || configure_native
            cmake --build "$build" --parallel "$jobs" --target velmor_artwork
        fi
        cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.toolchain.cmake" \
            -DVELMOR_WINDOWS_PREFIX="$windows/mingw-prefix" \
            -DVELMOR_HOST_ARTWORK="$build/tools/artwork/velmor_artwork"
        cmake --build "$windows" --parallel "$jobs"
        ;;
    *)
        echo "build.sh: unknown argument $1 (none, or --windows)" >&2
        exit 2
        ;;
esac
