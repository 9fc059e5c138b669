#!/usr/bin/env bash
# Runs only the sanitizer variants of the tests (AddressSanitizer with
# UndefinedBehaviorSanitizer for every suite, ThreadSanitizer where threads
# meet). They are part of the normal test run as well; this is the quick way
# to repeat them, for example with a longer console audio-path stress run:
# VELMOR_STRESS_SECONDS=30. Extra arguments go to CTest (say -R asan:Console).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="${VELMOR_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZER_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -L sanitizer "$@"
