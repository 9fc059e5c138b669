#!/usr/bin/env bash
# Runs a command against a private virtual X display, so GUI tests work on a
# headless machine and many of them can run at once (ctest --parallel): Xvfb
# picks a free display number itself (-displayfd), so no two runs collide.
# Listing tests (gtest's --gtest_list_tests) needs no display and runs as is.
set -euo pipefail

for arg in "$@"; do
    if [ "$arg" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-virtual-display: Xvfb is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

workdir="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT

mkfifo "$workdir/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$workdir/displayfd" \
    >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!

# Xvfb writes its display number once it accepts connections.
display=""
if ! read -r -t 60 display <"$workdir/displayfd" || [ -z "$display" ]; then
    echo "with-virtual-display: Xvfb did not start" >&2
    cat "$workdir/xvfb.log" >&2 || true
    exit 1
fi

export DISPLAY=":$display"
status=0
"$@" || status=$?
exit "$status"
