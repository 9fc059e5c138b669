#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine: the
# native toolchain (g++, and Debian's clang for the portable subset's second
# build) and libraries, and for the Windows build the mingw-w64
# cross compiler, Wine and the target-side libraries Debian does not ship for
# mingw (built once into the Windows build folder's prefix by
# scripts/install-windows-deps.sh). --linux-only (or VELMOR_LINUX_ONLY=1)
# leaves the Windows part out.
# Idempotent: packages and libraries already present are left as they are.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"

linux_only="${VELMOR_LINUX_ONLY:-0}"
for arg in "$@"; do
    case "$arg" in
        --linux-only) linux_only=1 ;;
        *) echo "install-deps: unknown argument $arg" >&2; exit 2 ;;
    esac
done

"$here/apt-install.sh" \
    build-essential clang lld cmake ninja-build pkg-config \
    juce-modules-source \
    nlohmann-json3-dev libeigen3-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev \
    libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev \
    xvfb xauth

if [ "$linux_only" != 1 ]; then
    # The cross compiler (posix threads model), zlib for it, Wine to run the
    # Windows test binaries, and dpkg-dev for apt-get source.
    "$here/apt-install.sh" \
        mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
        libz-mingw-w64-dev wine64 dpkg-dev
    "$here/install-windows-deps.sh" "${VELMOR_WINDOWS_BUILD_DIR:-$root/build-windows}/mingw-prefix"
fi
