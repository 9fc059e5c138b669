#!/usr/bin/env bash
# usage: session_exchange_test.sh <wav difference> <native renderer> <native PRE> <native BUS>
#                                 <other renderer> <other PRE> <other BUS> [runner...]
# The demo session as the main job renders it, shortened to
# VELMOR_EXCHANGE_SECONDS (default 4), through the native modules and through
# the other build's (its renderer run by the runner, e.g. under Wine): both
# mixes of each must agree within VELMOR_EXCHANGE_LIMIT dBFS (default -100),
# and the console must have been
# connected the same way on both (every strip seen by the bus, the bus's tone
# and compare reaching the strips).
set -uo pipefail
difference="$1"
native=("$2" --pre "$3" --bus "$4")
shift 4
other=("$1" --pre "$2" --bus "$3")
shift 3
runner=("$@")
seconds="${VELMOR_EXCHANGE_SECONDS:-4}"
limit="${VELMOR_EXCHANGE_LIMIT:--100}"
work="$(mktemp -d /tmp/velmor-session-exchange-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

render() {
    local name="$1"
    shift
    echo "== $name: a $seconds s demo session"
    if ! "$@" --seconds "$seconds" --out "$work/$name" >"$work/$name.out" 2>"$work/$name.err"; then
        fail "$name: the renderer failed"
        sed 's/^/    /' "$work/$name.out" "$work/$name.err"
        return 1
    fi
}

render native "${native[@]}" || exit 1
render other "${runner[@]}" "${other[@]}" || exit 1

# The console as both saw it: these report lines must be there, and the same.
for pattern in '^ *strips the bus sees +8 of 8 +8 of 8' \
               '^ *tone the strips get +Pre Drive 2\.0 dB, alive 150 % +Pre Drive 2\.0 dB, alive 150 %' \
               '^ *compare +PROCESSED +PROCESSED'; do
    for name in native other; do
        grep -Eq -- "$pattern" "$work/$name.out" || fail "$name: no line matching '$pattern'"
    done
done
for key in 'strips the bus sees' 'tone the strips get' 'compare' 'integrated'; do
    mine="$(grep -E "^ *$key " "$work/native.out" | tr -d "\r")"
    theirs="$(grep -E "^ *$key " "$work/other.out" | tr -d "\r")"
    [ "$mine" = "$theirs" ] || fail "the reports differ: '$mine' natively, '$theirs' on the other system"
done

for mix in session-bounce session-realtime; do
    echo "== $mix.wav"
    "$difference" "$work/native/$mix.wav" "$work/other/$mix.wav" "$limit" || fail "$mix.wav: the mixes differ"
done

if [ "$failures" -ne 0 ]; then
    echo "-- native report:"; sed 's/^/    /' "$work/native.out"
    echo "-- other report:"; sed 's/^/    /' "$work/other.out"
fi
echo "$failures failed checks"
[ "$failures" -eq 0 ]
