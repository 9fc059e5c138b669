#!/usr/bin/env bash
# Runs a command (a CTest run of the Windows build) inside a Wine session:
#   wine-session.sh <prefix> <command> [arguments...]
# Starts the prefix's server and brings the prefix up (wineboot -u, creating
# it on first use) once, before the command, and stops the server afterwards.
# Without this the first test's Wine process would start Wine's services,
# which inherit that test's output pipe, and CTest would wait on them for
# more than a minute. Run it under scripts/with-virtual-display.sh: the
# session's windows (the kit's components) go to that display.
set -euo pipefail
mkdir -p "$1"
export WINEPREFIX="$(cd "$1" && pwd)"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
if [ ! -x "$wine" ] || [ ! -x "$server" ]; then
    echo "wine-session: Debian's wine64 is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

stop_server() {
    "$server" -k 2>/dev/null || true
    "$server" -w 2>/dev/null || true
}
trap stop_server EXIT

# A persistent server for the whole run (-p), so that the tests' Wine
# processes neither start nor wait for one. Creating a prefix prints a
# harmless line about the missing 32-bit rundll32: its output goes to a log.
"$server" -p
"$wine" wineboot -u >"$WINEPREFIX/wineboot.log" 2>&1 || {
    echo "wine-session: wineboot failed:" >&2
    cat "$WINEPREFIX/wineboot.log" >&2
    exit 1
}
# A crashing test ends with its exception code, as on Windows without a
# debugger, instead of waiting in Wine's debugger.
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
"$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
# Top-level windows are not handed to a window manager: the virtual display
# has none, and Wine's X11 driver waits up to 2 s for one to acknowledge
# every window it hides (each editor closed in a test took 2.1 s).
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1

status=0
"$@" || status=$?
exit "$status"
