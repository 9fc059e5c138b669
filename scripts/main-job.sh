#!/usr/bin/env bash
# The main job: builds everything, installs both plug-ins into ~/.vst3 (or
# VST3_INSTALL_DIR) and renders the built-in demo session through the
# installed modules: eight tracks through their channel strips into one mix
# bus, as realtime playback and as an offline bounce, with a report.
# Arguments go to the renderer (velmor_session --help); the mixes go to
# build/session (VELMOR_SESSION_OUT chooses another folder). The component
# benchmarks are scripts/benchmarks.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMOR_BUILD_DIR:-$root/build}"
destination="${VST3_INSTALL_DIR:-$HOME/.vst3}"
"$root/scripts/build.sh"
"$root/scripts/install-plugins.sh"
"$build/tools/session/velmor_session" \
    --pre "$destination/VELMOR PRE.vst3" \
    --bus "$destination/VELMOR BUS.vst3" \
    --out "${VELMOR_SESSION_OUT:-$build/session}" \
    "$@"
