#!/usr/bin/env bash
# Runs only the sanitized console-link and platform tests (ThreadSanitizer and
# AddressSanitizer with UndefinedBehaviorSanitizer). They are part of the
# normal test run as well; this is the quick way to repeat them, for example
# with a longer audio-path stress run: VELMOR_STRESS_SECONDS=30.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="${VELMOR_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZER_TESTS=ON
cmake --build "$build" --parallel "$(nproc)" --target \
    platform_tests_tsan platform_tests_asan \
    console_tests_tsan console_audio_tests_tsan console_peer_tsan \
    console_tests_asan console_audio_tests_asan console_peer_asan
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -L sanitizer
