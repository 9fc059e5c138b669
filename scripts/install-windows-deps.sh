#!/usr/bin/env bash
# Builds the target-side libraries of the Windows build that Debian does not
# ship for mingw-w64, into a prefix (first argument, default
# build-windows/mingw-prefix): GoogleTest from Debian's own copy in
# /usr/src/googletest, and libpng and libjpeg-turbo (JUCE's image loading; its
# bundled codecs are removed in Debian) from Debian's source packages.
# google-benchmark (Debian's source package too) only with --with-benchmark:
# the Windows build has no benchmarks yet. zlib is Debian's
# libz-mingw-w64-dev. Static libraries only, built with the project's cross
# toolchain file.
#
# Idempotent and quiet once done: each library is built once per prefix and
# toolchain file (a stamp file records it); the script that installs the
# cross compiler (scripts/install-deps.sh) has run before.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

prefix=""
with_benchmark=0
for arg in "$@"; do
    case "$arg" in
        --with-benchmark) with_benchmark=1 ;;
        *) prefix="$arg" ;;
    esac
done
prefix="${prefix:-$root/build-windows/mingw-prefix}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
work="$prefix/.work"
toolchain="$root/cmake/mingw-w64-x86_64.toolchain.cmake"
jobs="${VELMOR_BUILD_JOBS:-$(nproc)}"

libraries=(googletest libpng libjpeg-turbo)
[ "$with_benchmark" -eq 0 ] || libraries+=(benchmark)
# A library's stamp records the toolchain file it was built with: a changed
# toolchain (its compile options) builds the libraries again.
built_with="$(sha256sum "$toolchain" | cut -d ' ' -f 1)"
todo=()
for library in "${libraries[@]}"; do
    [ "$(cat "$prefix/.built-$library" 2>/dev/null)" = "$built_with" ] || todo+=("$library")
done
[ ${#todo[@]} -gt 0 ] || exit 0

log="$work/build.log"
mkdir -p "$work"
: >"$log"
fail() {
    echo "install-windows-deps: $1 failed; the last lines of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
}

# Debian's sources: apt-get source needs deb-src entries. A sources file of
# our own repeats the machine's deb entries (same URIs, suites and keys) as
# deb-src; nothing is written when deb-src entries exist already.
ensure_source_entries() {
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    local entries
    entries="$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^Types:.*deb.*$/Types: deb-src/; p')"
    if [ -n "$entries" ]; then
        printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/velmor-deb-src.sources >/dev/null
    fi
    if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/velmor-deb-src.list >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update >>"$log" 2>&1 || fail "apt-get update"
}

# Unpacks Debian's source package $1 (patches applied) into $work/$1 once.
debian_source() {
    local package="$1"
    if [ ! -d "$work/src-$package" ]; then
        ensure_source_entries
        rm -rf "$work/download-$package"
        mkdir -p "$work/download-$package"
        # The newest source first; a mirror that lacks it (the security
        # archive's sources are not mirrored everywhere) still serves the
        # release's own.
        if ! (cd "$work/download-$package" && apt-get source "$package") >>"$log" 2>&1; then
            rm -rf "$work/download-$package"
            mkdir -p "$work/download-$package"
            (cd "$work/download-$package" && apt-get source "$package/$(. /etc/os-release && echo "$VERSION_CODENAME")") \
                >>"$log" 2>&1 || fail "apt-get source $package"
        fi
        local unpacked
        unpacked="$(find "$work/download-$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
        mv "$unpacked" "$work/src-$package"
        rm -rf "$work/download-$package"
    fi
    echo "$work/src-$package"
}

# Configures, builds and installs the CMake project in $2 as library $1.
cmake_build() {
    local library="$1" source="$2"
    shift 2
    rm -rf "$work/build-$library"
    cmake -S "$source" -B "$work/build-$library" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMOR_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >>"$log" 2>&1 || fail "configuring $library"
    cmake --build "$work/build-$library" --parallel "$jobs" >>"$log" 2>&1 || fail "building $library"
    cmake --install "$work/build-$library" >>"$log" 2>&1 || fail "installing $library"
    rm -rf "$work/build-$library"
}

for library in "${todo[@]}"; do
    echo "install-windows-deps: building $library for Windows into $prefix"
    case "$library" in
        googletest)
            cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
            ;;
        libpng)
            source="$(debian_source libpng1.6)"
            cmake_build libpng "$source" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
                -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
            ;;
        libjpeg-turbo)
            source="$(debian_source libjpeg-turbo)"
            cmake_build libjpeg-turbo "$source" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
                -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
                -DCMAKE_INSTALL_BINDIR="$work/unused-programs"
            # JUCE reads the library's internals (it defines JPEG_INTERNALS)
            # and includes jpeglib.h inside a namespace after <windows.h>:
            # it needs jpegint.h, and the boolean type declared in that
            # namespace too, not hidden behind rpcndr.h's guard.
            cp "$source/jpegint.h" "$prefix/include/"
            sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1  \/* declared in every namespace that includes this *\//' \
                "$prefix/include/jconfig.h"
            ;;
        benchmark)
            source="$(debian_source benchmark)"
            cmake_build benchmark "$source" -DBENCHMARK_ENABLE_TESTING=OFF \
                -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DGIT_VERSION=0.0.0
            ;;
    esac
    echo "$built_with" >"$prefix/.built-$library"
done
