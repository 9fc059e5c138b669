#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64) in the given prefix:
#   wine-run.sh <prefix> <program.exe> [arguments...]
# The Windows build's emulator: CTest lists and runs the test binaries
# through it. Wine's own messages are silenced (WINEDEBUG=-all); the
# program's output and exit code are its own. scripts/wine-session.sh starts
# the prefix's server before a test run.
set -euo pipefail
mkdir -p "$1"
export WINEPREFIX="$(cd "$1" && pwd)"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop integration: a test's windows and Wine's set-up add no menu
# entries or file associations to the user's desktop.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
# The program's output goes through a file, not straight to the caller's
# pipe: the first program that opens a window starts Wine's desktop process
# (explorer.exe), which inherits the program's standard handles and lives on
# while any other program of the session has a window. Holding the caller's
# pipe, it made CTest wait for that test until every later windowed test had
# ended (minutes in a parallel run).
output="$(mktemp)"
errors="$(mktemp)"
trap 'rm -f "$output" "$errors"' EXIT
status=0
/usr/lib/wine/wine64 "$@" >"$output" 2>"$errors" || status=$?
cat "$output"
cat "$errors" >&2
exit "$status"
