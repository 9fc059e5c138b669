#!/usr/bin/env bash
# Opt-in sanitizer runs of the platform layer and the console link: builds
# platform_tests, console_tests and console_audio_tests (with console_peer)
# under ThreadSanitizer and under AddressSanitizer with UndefinedBehaviorSanitizer,
# each in a build directory of its own, and runs them. JUCE is
# compiled once per directory, uninstrumented. The audio-path stress run
# lasts VELMOR_STRESS_SECONDS (default 2) in each configuration.
#
#   scripts/sanitize-console.sh            # both
#   scripts/sanitize-console.sh thread     # one of: thread, address
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(thread address)

for kind in "${kinds[@]}"; do
    case "$kind" in
        thread) sanitize=thread ;;
        address) sanitize=address,undefined ;;
        *) echo "unknown sanitizer: $kind (thread or address)" >&2; exit 2 ;;
    esac

    build="${VELMOR_SANITIZE_BUILD_ROOT:-$root}/build-sanitize-$kind"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELMOR_SANITIZE="$sanitize" -DVELMOR_BUILD_BENCHMARKS=OFF
    cmake --build "$build" --parallel "$(nproc)" --target platform_tests console_tests console_audio_tests console_peer

    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
    export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
    for binary in tests/platform/platform_tests tests/console/console_tests tests/console/console_audio_tests; do
        "$build/$binary"
    done
done
