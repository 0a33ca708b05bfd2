#!/usr/bin/env bash
# The search's speed with Orca reading the window against the same session without it: the
# program, Orca and speech-dispatcher on one core; Xvfb and openbox, a home, XDG directories,
# a session and an accessibility bus of their own (on_display.sh); an Orca no other Orca sees
# (orca_logged.py). Candidates per second are read off Prime.txt's last prime over SECONDS,
# after the window's first burst of events; paired rounds, the median ratio. Also says how
# often Orca spoke during those SECONDS, unasked, and how much of the core it took.
# usage: bench/orca_bench.sh BUILD_DIR [ROUNDS] [SECONDS] [CORE]   (the release preset)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    DISPLAY_STATE= exec "$here/tests/e2e/on_display.sh" "$0" "$@"
fi
unset WAYLAND_DISPLAY # Orca's toolkit would take a Wayland session it finds for its own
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
    rm -rf "$work"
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
    local dir=$work/$1-$2 t1 p1 t2 p2 c1 c2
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
    t1=$(now) p1=$(last_prime) c1=$(cpu_ticks $orca $speechd)
    sleep "$seconds"
    t2=$(now) p2=$(last_prime) c2=$(cpu_ticks $orca $speechd)
    kill -0 "$app" 2>/dev/null || fail "the program died: $(cat err)"
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
    stop_speech
    [ "$1" = orca ] && {
        spoken_between "$t1" "$t2"
        awk -v c="$((c2 - c1))" -v hz="$(getconf CLK_TCK)" -v t1="$t1" -v t2="$t2" \
            'BEGIN{printf "; Orca and speech-dispatcher took %.1f%% of the core\n", 100 * c / hz / (t2 - t1)}'
    } | tr -d '\n' >"$work/said"
    awk -v a="$p1" -v b="$p2" -v t1="$t1" -v t2="$t2" 'BEGIN{printf "%.0f\n", (b - a) / 2 / (t2 - t1)}'
}

# The CPU time the processes have used so far, in clock ticks. usage: cpu_ticks PID...
cpu_ticks() {
    local pid sum=0
    for pid in "$@"; do
        sum=$((sum + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$sum"
}

# How much Orca said, unasked, from T1 to T2. usage: spoken_between T1 T2
spoken_between() {
    awk -v t1="$1" -v t2="$2" '$1 >= t1 && $1 <= t2 {t[++n] = $1}
        END {for (i = 1; i <= n; i++) {k = 0; for (j = i; j <= n && t[j] - t[i] < 2; j++) k++
                                       if (k > most) most = k}
             printf "Orca said %d things unasked in %.0f s, at most %d in any 2 s\n",
                 n, t2 - t1, most}' "$spoken"
}

ratios=()
for r in $(seq "$rounds"); do
    without=$(round plain "$r")
    with=$(round orca "$r")
    ratio=$(awk -v a="$with" -v b="$without" 'BEGIN{printf "%.3f", a / b}')
    ratios+=("$ratio")
    echo "round $r: without Orca $without, with Orca $with candidates/s: $ratio; $(cat "$work/said")"
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{v[NR] = $1} END {
    printf "with Orca on the same core: %.2f of the speed without (median of %d; %.2f-%.2f)\n",
        (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, NR, v[1], v[NR]}'
