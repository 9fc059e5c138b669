#!/usr/bin/env bash
# The main job: builds everything and runs the engine benchmark.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
build="${VELMOR_BUILD_DIR:-$root/build}"
"$build/bench/engine_bench" "$@"
