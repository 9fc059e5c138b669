#!/usr/bin/env bash
# The main job: builds everything and runs the benchmarks (neural models and
# runner, the channel strip's colour path, the mix bus's components).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
build="${VELMOR_BUILD_DIR:-$root/build}"
for bench in engine_bench pre_bench pre_processor_bench bus_bench bus_chain_bench strip_memory_probe; do
    echo "== $bench"
    "$build/bench/$bench" "$@"
done
