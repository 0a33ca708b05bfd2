#!/usr/bin/env bash
# The whole program against the headless search, in paired rounds, on one core and on two side
# by side: each round runs, for each set of CPUs, the real window under Xvfb and openbox for a
# while, stops it with a click, and runs the search alone (search_bench) over the same
# candidates; odd rounds run the window first, even ones the search alone first, over the
# candidates the window tested on those CPUs in the round before. From the two rates: the
# window ÷ headless ratio and what the window adds to every pass; with run_bench's headless
# whole run 7 to 2147483647 on the same CPUs, what that cost on each of its 2^30 passes makes
# of a whole run in the window, and the ratio of the two whole runs. Each as the median of the
# rounds and their range, with the goal beside it. Also per round: how soon the summary box
# follows the click, and whether memory stays flat. With --screen-reader, the same with an
# AT-SPI client listening to every text change and focus event, as Orca does. Each --cpus
# names a set of CPUs that the program and the search alone run on (taskset), the display
# server wherever it likes; without one, the least busy CPU and the two least busy, over a
# second before the first round.
# usage: bench/window_bench.sh BUILD_DIR [SECONDS] [--screen-reader] [--rounds N] [--cpus LIST]...
#        (the release preset)
set -euo pipefail
usage="usage: bench/window_bench.sh BUILD_DIR [SECONDS] [--screen-reader] [--rounds N] [--cpus LIST]..."
case ${1:-} in
-h | --help)
    echo "$usage"
    exit 0
    ;;
'' | -*)
    echo "$usage" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=15
reader=
rounds=1
sets=()
args=("$@")
shift
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
while [ $# -gt 0 ]; do
    case $1 in
    --screen-reader) reader=$1 ;;
    --rounds) rounds=${2:?rounds}; shift ;;
    --cpus) sets+=("${2:?cpu list}"); shift ;;
    *) echo "window_bench.sh: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$reader" ] && [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    exec "$here/tests/e2e/on_display.sh" "$0" "${args[@]}"
fi
# The least busy CPUs over a second, as /proc/stat counts their idle time: one, then two.
if [ ${#sets[@]} -eq 0 ]; then
    idle() { awk '/^cpu[0-9]/ {print substr($1, 4), $5 + $6}' /proc/stat; }
    before=$(idle)
    sleep 1
    quiet=$(join <(echo "$before" | sort) <(idle | sort) | awk '{print $3 - $2, $1}' |
        sort -k1,1nr | awk '{print $2}' | head -n 2 | paste -sd,)
    sets=("${quiet%%,*}" "$quiet")
fi

# Everything the run makes is in here: the display's state and logs, the program's home and
# runtime directory, its Prime.txt.
work=$(mktemp -d)
state=$work/display.env
listening=
cleanup() {
    set +e
    [ -n "$listening" ] && kill "$listening" 2>/dev/null
    "$here/tests/e2e/display.sh" stop "$state"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [ -z "${TALVENOR_PRIVATE_DIRS:-}" ]; then
    mkdir -m 700 "$work/home" "$work/runtime"
    export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
fi
. "$here/tests/e2e/geometry.sh"
"$here/tests/e2e/display.sh" start "$state"
. "$state"
export DISPLAY
mkdir "$work/run"
cd "$work/run"

# The window for the given seconds on the CPUs $1, stopped by a click on Stop. Sets tested and
# program (its candidates per second) and prints what it saw.
window() {
    rm -f Prime.txt
    taskset -c "$1" "$build/app/talvenor" &
    local app=$!
    if [ "$reader" = --screen-reader ]; then
        /usr/bin/python3 -c '
import pyatspi
events = [0]
def count(event):
    events[0] += 1
for kind in ("object:text-changed", "object:state-changed:focused", "window:activate",
             "object:property-change:accessible-name"):
    pyatspi.Registry.registerEventListener(count, kind)
pyatspi.Registry.start()
' &
        listening=$!
    fi
    local win box w appeared clicked shown rss_start rss_end elapsed
    until win=$(xdotool search --onlyvisible --name '^Primes - ' 2>/dev/null | head -n 1) && [ -n "$win" ]; do
        sleep 0.01
    done
    appeared=$(date +%s.%N)
    sleep 1
    rss_start=$(awk '/VmRSS/{print $2}' /proc/$app/status)
    sleep $((seconds - 1))
    rss_end=$(awk '/VmRSS/{print $2}' /proc/$app/status)

    eval "$(xwininfo -id "$win" | awk '/Width:/{print "w="$2}')"
    stop_button_point "$w"
    xdotool mousemove --window "$win" "$bx" "$by" mousedown 1
    # A button clicks on release; xdotool's own click command pauses after it for 100 ms.
    clicked=$(date +%s.%N)
    xdotool mouseup 1
    until xwininfo -name Talvenor 2>/dev/null | grep -q IsViewable; do
        :
    done
    shown=$(date +%s.%N)
    until box=$(xdotool search --onlyvisible --name '^Talvenor$' 2>/dev/null | head -n 1) && [ -n "$box" ]; do
        sleep 0.01
    done
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    xdotool key Return
    until grep -q '^\*/' Prime.txt 2>/dev/null; do sleep 0.05; done
    wmctrl -i -c "$win"
    wait "$app"
    if [ -n "$listening" ]; then
        kill "$listening" 2>/dev/null || true
        wait "$listening" 2>/dev/null || true
        listening=
    fi

    tested=$(sed -n 's/^Tested \([0-9]*\) numbers\.\r$/\1/p' Prime.txt)
    elapsed=$(sed -n 's/^Elapsed time to compute: \([0-9]*\) seconds.*/\1/p' Prime.txt)
    # The block has whole seconds only: time the run from the window's appearance to the click.
    program=$(awk -v n="$tested" -v a="$appeared" -v c="$clicked" 'BEGIN{printf "%.0f", n / (c - a)}')
    echo "whole program   $program candidates/s ($tested candidates in $elapsed s)"
    awk -v a="$clicked" -v b="$shown" 'BEGIN{printf "summary box     on screen %.0f ms after the click (polled)\n", 1000 * (b - a)}'
    echo "memory          VmRSS ${rss_start} kB after 1 s, ${rss_end} kB after ${seconds} s"
}

# The search alone over the first $2 candidates on the CPUs $1; sets headless (its candidates
# per second).
headless() {
    headless=$(taskset -c "$1" "$build/bench/search_bench" "$((5 + 2 * $2))" 1 | awk '/^search/{print $2}')
    echo "headless search $headless candidates/s (candidates 7 to $((5 + 2 * $2)))"
}

# Candidates the window tested in the round before, for each set of CPUs.
declare -A last
for r in $(seq "$rounds"); do
    for i in "${!sets[@]}"; do
        set_=${sets[$i]}
        if [ $((r % 2)) -eq 1 ] || [ -z "${last[$i]:-}" ]; then
            echo "round $r of $rounds, on CPUs $set_: the window first"
            window "$set_"
            headless "$set_" "$tested"
        else
            echo "round $r of $rounds, on CPUs $set_: the search alone first"
            headless "$set_" "${last[$i]}"
            window "$set_"
        fi
        last[$i]=$tested
        awk -v p="$program" -v h="$headless" 'BEGIN{printf "ratio           %.3f of the headless search; the window adds %.2f µs per pass\n", p / h, 1e6 * (1 / p - 1 / h)}'
        echo "$i $program $headless" >>"$work/rounds"
    done
done

# The headless whole run on each set of CPUs, and the window's cost over each of its passes.
for i in "${!sets[@]}"; do
    echo "the headless whole run on CPUs ${sets[$i]} (run_bench)"
    hours=$(taskset -c "${sets[$i]}" "$build/bench/run_bench" 50000 3 | sed -n 's/^whole run: \([0-9.]*\) hours.*/\1/p')
    echo "$i $hours" >>"$work/hours"
done
for i in "${!sets[@]}"; do
    n=$(tr ',' '\n' <<<"${sets[$i]}" | awk -F- 'NF == 2 {c += $2 - $1 + 1; next} {c++} END {print c}')
    echo "$i $n ${sets[$i]}"
done >"$work/sets"
awk '
    FILENAME ~ /sets$/ { count[$1] = $2; cpus[$1] = $3; sets++; next }
    FILENAME ~ /hours$/ { hours[$1] = $2; next }
    { k = $1; n[k]++; ratio[k, n[k]] = $2 / $3; cost[k, n[k]] = 1e6 * (1 / $2 - 1 / $3) }
    function sorted(a, k, m, out,   i, j, t) {
        for (i = 1; i <= m; i++) out[i] = a[k, i]
        for (i = 2; i <= m; i++) for (j = i; j > 1 && out[j - 1] > out[j]; j--) {
            t = out[j]; out[j] = out[j - 1]; out[j - 1] = t
        }
    }
    function median(a, m) { return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
    # The label last: awk pads by bytes, and the labels have signs of two.
    function row(label, goal, fmt,   k) {
        for (k = 0; k < sets; k++) printf "%-24s", sprintf(fmt, mid[k], low[k], high[k])
        printf "%-10s%s\n", goal, label
    }
    END {
        passes = 2 ^ 30
        printf "over %d paired rounds, medians (range):\n", n[0]
        for (k = 0; k < sets; k++)
            printf "%-24s", sprintf("%d %s, CPUs %s", count[k], count[k] == 1 ? "core" : "cores", cpus[k])
        printf "goal\n"
        for (k = 0; k < sets; k++) {
            sorted(ratio, k, n[k], r); mid[k] = median(r, n[k]); low[k] = r[1]; high[k] = r[n[k]]
        }
        row("the window ÷ the headless search", ">= 0.90", "%.3f (%.3f-%.3f)")
        for (k = 0; k < sets; k++) {
            sorted(cost, k, n[k], c); mid[k] = median(c, n[k]); low[k] = c[1]; high[k] = c[n[k]]
            cmid[k] = mid[k]; clow[k] = low[k]; chigh[k] = high[k]
        }
        row("what the window adds to every pass, µs", "", "%.2f (%.2f-%.2f)")
        for (k = 0; k < sets; k++) { mid[k] = hours[k]; low[k] = high[k] = 0 }
        row("the headless whole run (run_bench), hours", "", "%.2f")
        for (k = 0; k < sets; k++) {
            mid[k] = hours[k] + cmid[k] * passes / 3.6e9
            low[k] = hours[k] + clow[k] * passes / 3.6e9
            high[k] = hours[k] + chigh[k] * passes / 3.6e9
        }
        row("the whole run in the window, hours", "", "%.2f (%.2f-%.2f)")
        for (k = 0; k < sets; k++) { mid[k] /= hours[k]; low[k] /= hours[k]; high[k] /= hours[k] }
        row("the whole run in the window ÷ the headless", "<= 1.10", "%.3f (%.3f-%.3f)")
    }' "$work/sets" "$work/hours" "$work/rounds"
