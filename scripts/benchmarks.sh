#!/usr/bin/env bash
# The component benchmarks: the neural models and the runner, the channel
# strip's colour path and processor, the mix bus's components and one whole
# mix-bus instance, and the channel strip's memory probe. Builds first;
# arguments go to every benchmark.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
build="${VELMOR_BUILD_DIR:-$root/build}"
for bench in engine_bench pre_bench pre_processor_bench bus_bench bus_chain_bench strip_memory_probe; do
    echo "== $bench"
    "$build/bench/$bench" "$@"
done
