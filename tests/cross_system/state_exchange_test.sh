#!/usr/bin/env bash
# usage: state_exchange_test.sh <native binary> <other binary> [runner...]
# Both modules' states and renders, written by the native build, are loaded
# and checked by the other build's binary (run by the runner, e.g. under
# Wine), which writes its own; the native binary then loads and checks those.
set -uo pipefail
native="$1"
other="$2"
shift 2
runner=("$@")
work="$(mktemp -d /tmp/velmor-state-exchange-XXXXXX)"
trap 'rm -rf "$work"' EXIT

step() {
    echo "== $1"
    shift
    if ! "$@"; then
        echo "FAILED: $*"
        exit 1
    fi
}

step "native: seeded settings, states and renders written" \
    env VELMOR_STATE_TO="$work/native" "$native"
step "other system: the native states loaded, checked and written again" \
    env VELMOR_STATE_FROM="$work/native" VELMOR_STATE_TO="$work/other" "${runner[@]}" "$other"
step "native: the other system's states loaded and checked" \
    env VELMOR_STATE_FROM="$work/other" "$native"
