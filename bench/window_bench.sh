#!/usr/bin/env bash
# The whole program against the headless search, in paired rounds: each round runs the real
# window under Xvfb and openbox for a while, stops it with a click, and runs the search alone
# (search_bench) over the same candidates; odd rounds run the window first, even ones the
# search alone first, over the candidates the window tested in the round before. From the two
# rates: the window ÷ headless ratio and what the window adds to every pass; with run_bench's
# headless whole run 7 to 2147483647, what that cost on each of its 2^30 passes makes of a
# whole run in the window, and the ratio of the two whole runs. Each as the median of the
# rounds and their range. Also per round: how soon the summary box follows the click, and
# whether memory stays flat. With --screen-reader, the same with an AT-SPI client listening to
# every text change and focus event, as Orca does. With --cpus, the program and the search
# alone run on those CPUs only (taskset), the display server wherever it likes.
# usage: bench/window_bench.sh BUILD_DIR [SECONDS] [--screen-reader] [--rounds N] [--cpus LIST]
#        (the release preset)
set -euo pipefail
usage="usage: bench/window_bench.sh BUILD_DIR [SECONDS] [--screen-reader] [--rounds N] [--cpus LIST]"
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
cpus=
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
    --cpus) cpus=${2:?cpu list}; shift ;;
    *) echo "window_bench.sh: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$reader" ] && [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    exec "$here/tests/e2e/on_display.sh" "$0" "${args[@]}"
fi
pinned=()
[ -n "$cpus" ] && pinned=(taskset -c "$cpus")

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

# The window for the given seconds, stopped by a click on Stop. Sets tested and program (its
# candidates per second) and prints what it saw.
window() {
    rm -f Prime.txt
    "${pinned[@]}" "$build/app/talvenor" &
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

# The search alone over the first $1 candidates; sets headless (its candidates per second).
headless() {
    headless=$("${pinned[@]}" "$build/bench/search_bench" "$((5 + 2 * $1))" 1 | awk '/^search/{print $2}')
    echo "headless search $headless candidates/s (candidates 7 to $((5 + 2 * $1)))"
}

tested=
for r in $(seq "$rounds"); do
    if [ $((r % 2)) -eq 1 ] || [ -z "$tested" ]; then
        echo "round $r of $rounds${cpus:+, on CPUs $cpus}: the window first"
        window
        headless "$tested"
    else
        echo "round $r of $rounds${cpus:+, on CPUs $cpus}: the search alone first"
        headless "$tested"
        window
    fi
    awk -v p="$program" -v h="$headless" 'BEGIN{printf "ratio           %.3f of the headless search; the window adds %.2f µs per pass\n", p / h, 1e6 * (1 / p - 1 / h)}'
    echo "ROUND $program $headless" >>"$work/rounds"
done

# The headless whole run, on the same CPUs, and the window's cost over each of its passes.
hours=$("${pinned[@]}" "$build/bench/run_bench" 50000 3 | sed -n 's/^whole run: \([0-9.]*\) hours.*/\1/p')
awk -v hours="$hours" '
    { ratio[NR] = $2 / $3; cost[NR] = 1e6 * (1 / $2 - 1 / $3) }
    function sort(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) {
            t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
        }
    }
    function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END {
        n = NR; sort(ratio, n); sort(cost, n)
        passes = 2 ^ 30
        mid = hours + median(cost, n) * passes / 3.6e9
        low = hours + cost[1] * passes / 3.6e9
        high = hours + cost[n] * passes / 3.6e9
        printf "over %d paired rounds, medians (range):\n", n
        printf "the window ÷ the headless search: %.3f (%.3f-%.3f)\n", median(ratio, n), ratio[1], ratio[n]
        printf "what the window adds to every pass: %.2f µs (%.2f-%.2f)\n", median(cost, n), cost[1], cost[n]
        printf "the headless whole run: %.2f hours (run_bench)\n", hours
        printf "the whole run in the window: %.2f hours (%.2f-%.2f)\n", mid, low, high
        printf "the whole run in the window ÷ the headless whole run: %.3f (%.3f-%.3f)\n", mid / hours, low / hours, high / hours
    }' "$work/rounds"
