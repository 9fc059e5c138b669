#!/usr/bin/env bash
# Builds the plug-in modules and copies their bundles into ~/.vst3, where
# Linux VST3 hosts look for them. VELMOR_BUILD_DIR chooses another build
# folder, VST3_INSTALL_DIR another destination.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMOR_BUILD_DIR:-$root/build}"
destination="${VST3_INSTALL_DIR:-$HOME/.vst3}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "$(nproc)" --target VelmorPre_VST3 VelmorBus_VST3

mkdir -p "$destination"
for bundle in "$build"/plugins/VST3/*.vst3; do
    name="$(basename "$bundle")"
    # Replace the whole bundle, so nothing of an older build stays behind.
    rm -rf "${destination:?}/$name"
    cp -R "$bundle" "$destination/$name"
    echo "installed $destination/$name"
done
