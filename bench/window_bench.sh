#!/usr/bin/env bash
# The whole program against the headless search: runs the real window under Xvfb and openbox
# for a while, stops it with a click, and compares its candidates per second with the search
# alone over the same candidates. Also: how soon the summary box follows the click, and
# whether memory stays flat.
# With --screen-reader, the same with an AT-SPI client listening to every text change and
# focus event, as Orca does.
# usage: bench/window_bench.sh BUILD_DIR [SECONDS] [--screen-reader]   (the release preset)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
seconds=${2:-15}
reader=${3:-}
if [ "$reader" = --screen-reader ] && [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    exec "$here/tests/e2e/on_display.sh" "$0" "$@"
fi
state=$(mktemp -u /tmp/talvenor-bench-XXXXXX.env)
work=$(mktemp -d)
trap '"$here/tests/e2e/display.sh" stop "$state"; rm -rf "$work"' EXIT
. "$here/tests/e2e/geometry.sh"
"$here/tests/e2e/display.sh" start "$state"
. "$state"
export DISPLAY

cd "$work"
"$build/app/talvenor" &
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
    trap 'kill $listener 2>/dev/null; "$here/tests/e2e/display.sh" stop "$state"; rm -rf "$work"' EXIT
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
headless=$("$build/bench/search_bench" "$last" 1 | awk '/^search/{print $2}')
echo "whole program   $program candidates/s ($tested candidates in $elapsed s)"
echo "headless search $headless candidates/s (the same candidates)"
awk -v p="$program" -v h="$headless" 'BEGIN{printf "ratio           %.1f%% of the headless search\n", 100 * p / h}'
awk -v a="$clicked" -v b="$shown" 'BEGIN{printf "summary box     on screen %.0f ms after the click (polled)\n", 1000 * (b - a)}'
echo "memory          VmRSS ${rss_start} kB after 1 s, ${rss_end} kB after ${seconds} s"
