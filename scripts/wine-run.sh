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
exec /usr/lib/wine/wine64 "$@"
