#!/usr/bin/env bash
# Builds the plug-in modules and copies their bundles into ~/.vst3, where
# Linux VST3 hosts look for them. VELMOR_BUILD_DIR chooses another build
# folder, VST3_INSTALL_DIR another destination.
#
#   install-plugins.sh --windows DIR
#
# builds the Windows modules instead (the cross build in build-windows/,
# VELMOR_WINDOWS_BUILD_DIR; scripts/build.sh --windows configures it) and
# copies their bundles into DIR, e.g. a Wine prefix's
# "drive_c/Program Files/Common Files/VST3", the folder Windows hosts scan.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VELMOR_BUILD_JOBS:-$(nproc)}"

case "${1:-}" in
    "")
        build="${VELMOR_BUILD_DIR:-$root/build}"
        destination="${VST3_INSTALL_DIR:-$HOME/.vst3}"
        if [ ! -f "$build/CMakeCache.txt" ]; then
            cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
        fi
        ;;
    --windows)
        if [ $# -ne 2 ] || [ -z "$2" ]; then
            echo "install-plugins: --windows needs the destination folder (e.g. a Wine prefix's drive_c/Program Files/Common Files/VST3)" >&2
            exit 2
        fi
        build="${VELMOR_WINDOWS_BUILD_DIR:-$root/build-windows}"
        destination="$2"
        if [ ! -f "$build/CMakeCache.txt" ]; then
            echo "install-plugins: $build is not configured; run scripts/build.sh --windows first" >&2
            exit 1
        fi
        ;;
    *)
        echo "install-plugins: unknown argument $1 (none, or --windows DIR)" >&2
        exit 2
        ;;
esac

cmake --build "$build" --parallel "$jobs" --target VelmorPre_VST3 VelmorBus_VST3

mkdir -p "$destination"
for bundle in "$build"/plugins/VST3/*.vst3; do
    name="$(basename "$bundle")"
    # Replace the whole bundle, so nothing of an older build stays behind.
    rm -rf "${destination:?}/$name"
    cp -R "$bundle" "$destination/$name"
    echo "installed $destination/$name"
done
