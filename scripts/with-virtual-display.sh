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

# Display numbers are drawn from a high range, never :0: JUCE connects to ":0"
# whenever DISPLAY is unset, so a test without a display of its own must never
# meet (and then lose) one of ours. Xvfb takes its display's lock itself; when
# the number is in use it exits and another is tried.
# Xvfb writes its display number and a line end to a pipe once it accepts
# connections; the shell waits on that line instead of polling (the polling
# cost more CPU than the server's own start, and editor tests start one
# server per test process). A server that exits first closes the pipe: end
# of file, another number is tried.
mkfifo "$workdir/display"
display=""
for attempt in $(seq 1 30); do
    candidate=$(( 1000 + RANDOM % 30000 ))
    Xvfb ":$candidate" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$workdir/display" \
        >"$workdir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if read -r -t 60 display <"$workdir/display" && [ -n "$display" ]; then
        break
    fi
    display=""
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done

if [ -z "$display" ]; then
    echo "with-virtual-display: Xvfb did not start" >&2
    cat "$workdir/xvfb.log" >&2 || true
    exit 1
fi

export DISPLAY=":$display"
status=0
"$@" || status=$?
exit "$status"
