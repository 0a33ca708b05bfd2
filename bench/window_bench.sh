#!/usr/bin/env bash
# The whole program against the headless search: runs the real window under Xvfb and openbox
# for a while, stops it with a click, and compares its candidates per second with the search
# alone over the same candidates, round after round (each round the window, then the search
# alone). From the two it tells what the window adds to every pass and what that makes of a
# whole run 7 to 2147483647 (run_bench's headless hours plus that cost on each of its 2^30
# passes). Also: how soon the summary box follows the click, and whether memory stays flat.
# With --screen-reader, the same with an AT-SPI client listening to every text change and
# focus event, as Orca does. With --cpus, the program and the search alone run on those CPUs
# only (taskset), the display server wherever it likes.
# usage: bench/window_bench.sh BUILD_DIR [SECONDS] [--screen-reader] [--rounds N] [--cpus LIST]
#        (the release preset)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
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
    *) echo "window_bench.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$reader" ] && [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    exec "$here/tests/e2e/on_display.sh" "$0" "${args[@]}"
fi
pinned=()
[ -n "$cpus" ] && pinned=(taskset -c "$cpus")
state=$(mktemp -u /tmp/talvenor-bench-XXXXXX.env)
work=$(mktemp -d)
trap '"$here/tests/e2e/display.sh" stop "$state"; rm -rf "$work"' EXIT
. "$here/tests/e2e/geometry.sh"
"$here/tests/e2e/display.sh" start "$state"
. "$state"
export DISPLAY

cd "$work"

# One paired round: the window for the given seconds, stopped by a click on Stop, then the
# search alone over the same candidates. Prints the round's figures and adds a line
# "ROUND program headless" to $work/rounds.
round() {
rm -f Prime.txt
"${pinned[@]}" "$build/app/talvenor" &
app=$!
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
    listener=$!
    listening=$listener
fi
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

tested=$(sed -n 's/^Tested \([0-9]*\) numbers\.\r$/\1/p' Prime.txt)
elapsed=$(sed -n 's/^Elapsed time to compute: \([0-9]*\) seconds.*/\1/p' Prime.txt)
last=$((5 + 2 * tested))
# The block has whole seconds only: time the run from the window's appearance to the click.
program=$(awk -v n="$tested" -v a="$appeared" -v c="$clicked" 'BEGIN{printf "%.0f", n / (c - a)}')
headless=$("${pinned[@]}" "$build/bench/search_bench" "$last" 1 | awk '/^search/{print $2}')
if [ -n "${listening:-}" ]; then
    kill "$listening" 2>/dev/null || true
    wait "$listening" 2>/dev/null || true
    listening=
fi
echo "whole program   $program candidates/s ($tested candidates in $elapsed s)"
echo "headless search $headless candidates/s (the same candidates)"
awk -v p="$program" -v h="$headless" 'BEGIN{printf "ratio           %.1f%% of the headless search\n", 100 * p / h}'
awk -v p="$program" -v h="$headless" 'BEGIN{printf "window adds     %.2f µs per pass\n", 1e6 * (1 / p - 1 / h)}'
echo "ROUND $program $headless" >>"$work/rounds"
awk -v a="$clicked" -v b="$shown" 'BEGIN{printf "summary box     on screen %.0f ms after the click (polled)\n", 1000 * (b - a)}'
echo "memory          VmRSS ${rss_start} kB after 1 s, ${rss_end} kB after ${seconds} s"
}

listening=
trap '[ -n "$listening" ] && kill $listening 2>/dev/null; "$here/tests/e2e/display.sh" stop "$state"; rm -rf "$work"' EXIT
for r in $(seq "$rounds"); do
    echo "round $r of $rounds${cpus:+, on CPUs $cpus}"
    round
done

# The headless whole run, on the same CPUs, and the window's cost over each of its passes.
hours=$("${pinned[@]}" "$build/bench/run_bench" 50000 3 | sed -n 's/^whole run: \([0-9.]*\) hours.*/\1/p')
echo "headless whole run: $hours hours (run_bench)"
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
        printf "over %d rounds: ratio %.2f (%.2f-%.2f) of the headless search\n", n, median(ratio, n), ratio[1], ratio[n]
        printf "the window\047s cost per pass: %.2f µs (%.2f-%.2f)\n", median(cost, n), cost[1], cost[n]
        passes = 2 ^ 30
        printf "whole run in the window: %.2f hours (%.2f-%.2f)\n", hours + median(cost, n) * passes / 3.6e9, hours + cost[1] * passes / 3.6e9, hours + cost[n] * passes / 3.6e9
    }' "$work/rounds"
