#!/usr/bin/env bash
# The search's speed with Orca reading the window against the same session without it: the
# program, Orca and speech-dispatcher on one core, Xvfb and openbox, a session and an
# accessibility bus of their own. Candidates per second are read off Prime.txt's last prime
# over SECONDS, after the window's first burst of events; paired rounds, the median ratio.
# usage: bench/orca_bench.sh BUILD_DIR [ROUNDS] [SECONDS] [CORE]   (the release preset)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    DISPLAY_STATE= exec "$here/tests/e2e/on_display.sh" "$0" "$@"
fi
build=$(cd "${1:?build directory}" && pwd)
rounds=${2:-5}
seconds=${3:-10}
core=${4:-1}
fail() {
    echo "orca_bench: $*" >&2
    exit 1
}
. "$here/tests/e2e/speech.sh"
work=$(mktemp -d)
app=
finish() {
    set +e
    [ -n "$app" ] && kill "$app" 2>/dev/null
    stop_speech
    "$here/tests/e2e/display.sh" stop "$work/display.env"
    rm -rf "$work" "$XDG_RUNTIME_DIR"
}
trap finish EXIT
"$here/tests/e2e/display.sh" start "$work/display.env"
. "$work/display.env"
export DISPLAY

# The last prime written so far.
last_prime() {
    tail -c 200 Prime.txt | tr -d '\r' | awk 'NF == 1 && $1 ~ /^[0-9]+$/ {v = $1} END {print v}'
}

# One round, with Orca or without; prints candidates per second.
round() {
    local dir=$work/$1-$2 t1 p1 t2 p2
    mkdir -p "$dir"
    cd "$dir"
    if [ "$1" = orca ]; then
        start_speech "$dir" taskset -c "$core"
        start_orca "$dir" taskset -c "$core"
    fi
    taskset -c "$core" "$build/app/talvenor" >out 2>err &
    app=$!
    for _ in $(seq 400); do [ -s Prime.txt ] && break; sleep 0.05; done
    sleep 3 # past the window's first appearance, which Orca reads whole
    t1=$(now) p1=$(last_prime)
    sleep "$seconds"
    t2=$(now) p2=$(last_prime)
    kill -0 "$app" 2>/dev/null || fail "the program died: $(cat err)"
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
    stop_speech
    awk -v a="$p1" -v b="$p2" -v t1="$t1" -v t2="$t2" 'BEGIN{printf "%.0f\n", (b - a) / 2 / (t2 - t1)}'
}

ratios=()
for r in $(seq "$rounds"); do
    without=$(round plain "$r")
    with=$(round orca "$r")
    ratio=$(awk -v a="$with" -v b="$without" 'BEGIN{printf "%.3f", a / b}')
    ratios+=("$ratio")
    echo "round $r: without Orca $without, with Orca $with candidates/s: $ratio"
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{v[NR] = $1} END {
    printf "with Orca on the same core: %.2f of the speed without (median of %d; %.2f-%.2f)\n",
        (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, NR, v[1], v[NR]}'
