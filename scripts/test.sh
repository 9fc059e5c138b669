#!/usr/bin/env bash
# The test command: installs what is missing, builds and runs the Linux
# suite under CTest, builds the portable subset (engine, runner, the channel
# strip's DSP components and their suites; scripts/clang-suites.sh) with
# clang as well and runs its suites, then builds the Windows tree (mingw-w64)
# and runs its suites as Windows programs under Wine, in a Wine session of
# their own on a virtual display. --linux-only (or VELMOR_LINUX_ONLY=1) skips
# the Windows part. Every part always runs; the exit code is non-zero when
# any failed, and the last line counts the tests of all.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMOR_BUILD_DIR:-$root/build}"
windows="${VELMOR_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${VELMOR_BUILD_JOBS:-$(nproc)}"
export VELMOR_BUILD_JOBS="$jobs"
# The benchmarks measure, they test nothing: scripts/benchmarks.sh builds
# them. The test command only compiles their sources (not linked), so that
# they cannot rot unnoticed.
export VELMOR_BUILD_BENCHMARKS="${VELMOR_BUILD_BENCHMARKS:-CHECK}"

linux_only="${VELMOR_LINUX_ONLY:-0}"
for arg in "$@"; do
    case "$arg" in
        --linux-only) linux_only=1 ;;
        *) echo "test.sh: unknown argument $arg (only --linux-only)" >&2; exit 2 ;;
    esac
done

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# Runs CTest ($1 names the part), keeping its output for the totals.
run_ctest() {
    local part="$1"
    shift
    echo "== $part tests"
    "$@" 2>&1 | tee "$logs/$part.log"
}

# Runs the clang build's suites one after the other (each takes seconds),
# keeping GoogleTest's summaries for the totals.
run_clang_suites() {
    local clang_build="${VELMOR_CLANG_BUILD_DIR:-$root/build-clang}"
    # shellcheck source=clang-suites.sh
    source "$root/scripts/clang-suites.sh"
    echo "== clang tests"
    local result=0
    for suite in "${VELMOR_CLANG_SUITES[@]}"; do
        echo "-- $suite"
        "$clang_build/$suite" --gtest_brief=1 2>&1 | tee -a "$logs/clang.gtest" || result=1
    done
    return "$result"
}

status=0
"$root/scripts/build.sh"
rm -rf "$build/gtest-reports"
run_ctest linux ctest --test-dir "$build" --output-on-failure --parallel "$jobs" || status=1

if "$root/scripts/build.sh" --clang; then
    run_clang_suites || status=1
else
    echo "test.sh: the clang build failed" >&2
    status=1
fi

if [ "$linux_only" != 1 ]; then
    if "$root/scripts/build.sh" --windows; then
        rm -rf "$windows/gtest-reports"
        run_ctest windows "$root/scripts/with-virtual-display.sh" \
            "$root/scripts/wine-session.sh" "$windows/wine-prefix" \
            ctest --test-dir "$windows" --output-on-failure --parallel "$jobs" || status=1
    else
        echo "test.sh: the Windows build failed" >&2
        status=1
    fi
fi

# Totals of every part: CTest's summary lines, and GoogleTest's for the clang
# suites. A CTest test that runs many cases in one process (every Windows test
# binary, the ASan variants' processes: cmake/VelmorTestProcesses.cmake)
# writes GoogleTest's report into <build>/gtest-reports; each such test that
# reported is counted by its cases instead (a process that ended without a
# report counts as one failed test).
passed=0
failed=0
for log in "$logs"/*.log; do
    summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)"
    [ -n "$summary" ] || continue
    failedHere="$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')"
    totalHere="$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/')"
    failed=$((failed + failedHere))
    passed=$((passed + totalHere - failedHere))
done
count_reports() {
    [ -d "$1/gtest-reports" ] || return 0
    # Per report: its cases that ran, those that failed, and whether the
    # process (one CTest test, counted above) failed.
    local cases casesFailed processes processesFailed
    read -r cases casesFailed processes processesFailed < <(
        awk '
            FNR == 1 { if (fileFailed) processesFailed++; fileFailed = 0; processes++ }
            /<testcase / { inCase = ($0 ~ /status="run"/); caseFailed = 0; if (inCase) cases++ }
            /<failure/ && inCase && !caseFailed { caseFailed = 1; casesFailed++; fileFailed = 1 }
            END { if (fileFailed) processesFailed++; print cases + 0, casesFailed + 0, processes + 0, processesFailed + 0 }
        ' "$1"/gtest-reports/*.xml 2>/dev/null || echo 0 0 0 0)
    failed=$((failed - processesFailed + casesFailed))
    passed=$((passed - (processes - processesFailed) + (cases - casesFailed)))
}
count_reports "$build"
if [ "$linux_only" != 1 ]; then
    count_reports "$windows"
fi
if [ -f "$logs/clang.gtest" ]; then
    passed=$((passed + $(awk '/^\[  PASSED  \] [0-9]+ tests?\./ { n += $4 } END { print n + 0 }' "$logs/clang.gtest")))
    failed=$((failed + $(awk '/^\[  FAILED  \] [0-9]+ tests?, listed below/ { n += $4 } END { print n + 0 }' "$logs/clang.gtest")))
fi
echo "Total: $passed passed, $failed failed"
exit "$status"
