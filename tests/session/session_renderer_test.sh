#!/usr/bin/env bash
# usage: session_renderer_test.sh <velmor_session> <PRE bundle> <BUS bundle> [runner...]
# Each case runs the renderer and checks its exit code, what it says and the
# files it writes. Every failing check is reported; the exit code counts them.
# A runner (scripts/wine-run.sh <prefix> for the Windows build) runs the
# renderer; the Windows renderer names paths as Windows does (Z:\...) and
# looks for its binary where a Windows bundle keeps it.
set -uo pipefail
renderer="$1"
pre="$2"
bus="$3"
shift 3
runner=("$@")
work="$(mktemp -d /tmp/velmor-session-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0

if [[ "$renderer" == *.exe ]]; then
    binary_folder="Contents/x86_64-win"
    binary_suffix=".vst3"
    # A path as the renderer prints it, as a pattern.
    shown() { printf 'Z:%s' "$1" | sed 's|/|\\\\|g'; }
else
    binary_folder="Contents/x86_64-linux"
    binary_suffix=".so"
    shown() { printf '%s' "$1"; }
fi

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# run <case> <expected exit code> <args...>: output in $work/<case>.out/.err
run() {
    local name="$1" expected="$2"
    shift 2
    "${runner[@]}" "$renderer" "$@" >"$work/$name.out" 2>"$work/$name.err"
    local code=$?
    if [ "$code" -ne "$expected" ]; then
        fail "$name: exit code $code, expected $expected"
        sed 's/^/    /' "$work/$name.out" "$work/$name.err"
    fi
}

expect_text() {
    local name="$1" stream="$2" pattern="$3"
    if ! grep -Eq -- "$pattern" "$work/$name.$stream"; then
        fail "$name: no line matching '$pattern' in its standard ${stream}"
        sed 's/^/    /' "$work/$name.$stream"
    fi
}

expect_wav() {
    local file="$1"
    if [ ! -s "$file" ] || [ "$(head -c 4 "$file")" != "RIFF" ]; then
        fail "no WAV written at $file"
    fi
}

# A short demo: every strip joins the bus's console, both mixes are written,
# the bus's meters read the music.
run demo 0 --seconds 3 --pre "$pre" --bus "$bus" --out "$work/demo"
expect_text demo out 'strips the bus sees +8 of 8 +8 of 8'
expect_text demo out 'tone the strips get +Pre Drive 2\.0 dB, alive 150 % +Pre Drive 2\.0 dB, alive 150 %'
expect_text demo out 'compare +PROCESSED +PROCESSED'
expect_text demo out 'integrated +-[0-9]+\.[0-9] LUFS +-[0-9]+\.[0-9] LUFS'
expect_text demo out 'whole session +[0-9]+ \('
expect_wav "$work/demo/session-realtime.wav"
expect_wav "$work/demo/session-bounce.wav"
# Every instance's median block takes some time in both passes: a clock too
# coarse to see one block (a CPU clock in 10 ms ticks) reads 0.00 % for most.
figures="$(tr -d '\r' <"$work/demo.out" | sed -n '/per instance.*share of real time/,/^Mix bus meters/p' | sed '1d;$d')"
[ "$(printf '%s\n' "$figures" | grep -c ' / ')" -eq 9 ] || fail "demo: not nine rows of figures per instance"
while IFS= read -r line; do
    medians="$(printf '%s\n' "$line" | grep -Eo '[0-9.]+ % /' | grep -c -v '^0\.00 % /')"
    [ "$medians" -eq 2 ] || fail "demo: an instance's median block took no measurable time: '$line'"
done <<<"$figures"

# The same session after less stopped silence before each pass (a DAW starts
# an export whenever it is asked): the same mixes to the bit, and the same
# report but for the CPU figures, the console's name and where the mixes went.
run demo_again 0 --seconds 3 --pre-roll 0.3 --pre "$pre" --bus "$bus" --out "$work/again"
for mix in session-realtime.wav session-bounce.wav; do
    cmp -s "$work/demo/$mix" "$work/again/$mix" || fail "demo_again: $mix differs from the render after a longer pre-roll"
done
readings() { tr -d '\r' <"$1" | grep -v -e ' % / ' -e '^Console link, Console ' -e 'session-realtime\.wav' -e 'session-bounce\.wav'; }
if ! diff <(readings "$work/demo.out") <(readings "$work/demo_again.out") >"$work/reports.diff"; then
    fail "demo_again: the report's readings differ from the render after a longer pre-roll"
    sed 's/^/    /' "$work/reports.diff"
fi

# A stem at another rate: the first file's rate is overridden by --rate and
# the stem is resampled.
if [ -s "$work/demo/session-bounce.wav" ]; then
    run stem 0 --track "$work/demo/session-bounce.wav" --rate 44100 --pre "$pre" --bus "$bus" --out "$work/stem"
    expect_text stem out '1 track \(stems\), 4\.0 s at 44100 Hz'
    expect_text stem out 'strips the bus sees +1 of 1 +1 of 1'
    expect_wav "$work/stem/session-bounce.wav"
fi

# Modules that are not there or do not load: the bundle named, the reason given.
run missing_module 1 --seconds 1 --pre "$work/nowhere/VELMOR PRE.vst3" --bus "$bus" --out "$work/none"
expect_text missing_module err "cannot load $(shown "$work/nowhere/VELMOR PRE.vst3"): no such file or folder"

mkdir -p "$work/broken/VELMOR BUS.vst3/$binary_folder"
echo "not a shared object" >"$work/broken/VELMOR BUS.vst3/$binary_folder/VELMOR BUS$binary_suffix"
run broken_module 1 --seconds 1 --pre "$pre" --bus "$work/broken/VELMOR BUS.vst3" --out "$work/none"
expect_text broken_module err "cannot load $(shown "$work/broken/VELMOR BUS.vst3"): its binary does not load: .*"

# Stems that cannot be read: the file named, the reason given, nothing written.
echo "plain text" >"$work/notes.wav"
run text_stem 1 --track "$work/notes.wav" --pre "$pre" --bus "$bus" --out "$work/none"
expect_text text_stem err "cannot read $(shown "$work/notes.wav"): not a WAV file the reader takes"

run missing_stem 1 --track "$work/absent.wav" --pre "$pre" --bus "$bus" --out "$work/none"
expect_text missing_stem err "cannot read $(shown "$work/absent.wav"): no such file"

[ ! -e "$work/none" ] || fail "a failed session wrote $work/none"

# Options it does not know are a usage error.
run bad_option 2 --speed 3
expect_text bad_option err 'unknown option "--speed"'

echo "$failures failed checks"
[ "$failures" -eq 0 ]
