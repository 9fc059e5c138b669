#!/usr/bin/env bash
# Installs the dependencies, configures and builds everything into build/
# (VELMOR_BUILD_DIR). With --windows it builds the Windows tree instead,
# cross-compiled with mingw-w64 into build-windows/ (VELMOR_WINDOWS_BUILD_DIR):
# the portable libraries and their test suites, with the editor images drawn
# by the native tree's generator; the native modules, session renderer and
# state tool that the Windows tests compare with are built (or brought up to
# date) first. With --clang it
# builds the portable subset (the model engine, the model runner, the channel
# strip's DSP components and their test suites) with Debian's clang into
# build-clang/ (VELMOR_CLANG_BUILD_DIR): no sanitizer variants, no
# benchmarks, nothing else; it links the native tree's JUCE library (built
# first when missing) instead of compiling JUCE with clang.
# VELMOR_BUILD_JOBS sets the parallel jobs (default: every core).
# VELMOR_BUILD_BENCHMARKS=OFF leaves the benchmarks out of the native tree
# (the test command does; scripts/benchmarks.sh builds them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMOR_BUILD_DIR:-$root/build}"
jobs="${VELMOR_BUILD_JOBS:-$(nproc)}"
export VELMOR_BUILD_JOBS="$jobs"

# shellcheck source=clang-suites.sh
source "$root/scripts/clang-suites.sh"

configure_native() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELMOR_BUILD_BENCHMARKS="${VELMOR_BUILD_BENCHMARKS:-ON}"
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
        # The native tree draws the artwork, and its modules, renderer and
        # state tool are what the Windows tests compare with (up to date
        # already after a native build).
        [ -f "$build/CMakeCache.txt" ] || configure_native
        cmake --build "$build" --parallel "$jobs" --target velmor_artwork \
            VelmorPre_VST3 VelmorBus_VST3 velmor_session state_exchange_tests velmor_wav_difference
        cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.toolchain.cmake" \
            -DVELMOR_WINDOWS_PREFIX="$windows/mingw-prefix" \
            -DVELMOR_HOST_ARTWORK="$build/tools/artwork/velmor_artwork" \
            -DVELMOR_NATIVE_BUILD="$build"
        cmake --build "$windows" --parallel "$jobs"
        ;;
    --clang)
        "$root/scripts/install-deps.sh" --linux-only
        clang_build="${VELMOR_CLANG_BUILD_DIR:-$root/build-clang}"
        if [ ! -f "$build/libvelmor_juce.a" ]; then
            [ -f "$build/CMakeCache.txt" ] || configure_native
            cmake --build "$build" --parallel "$jobs" --target velmor_juce
        fi
        cmake -S "$root" -B "$clang_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DVELMOR_SANITIZE_SUITES=OFF -DVELMOR_BUILD_BENCHMARKS=OFF -DVELMOR_UNITY_LIBRARIES=OFF \
            -DVELMOR_PREBUILT_JUCE="$build/libvelmor_juce.a"
        targets=()
        for suite in "${VELMOR_CLANG_SUITES[@]}"; do
            targets+=("$(basename "$suite")")
        done
        cmake --build "$clang_build" --parallel "$jobs" --target "${targets[@]}"
        ;;
    *)
        echo "build.sh: unknown argument $1 (none, --windows or --clang)" >&2
        exit 2
        ;;
esac
