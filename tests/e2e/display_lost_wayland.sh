#!/usr/bin/env bash
# The Wayland compositor dies mid-search: the block is still written, the program says why and
# ends with 1, whatever the logging rules that quiet Qt. On a headless weston of its own.
. "$(dirname "$0")/lib.sh"
weston=
stop_weston() { [ -n "$weston" ] && kill "$weston" 2>/dev/null; }
cleanup_more=stop_weston
unset DISPLAY
export QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-talvenor
n=0
for rules in '' '*.warning=false' 'qt.qpa.*=false'; do
    n=$((n + 1))
    rm -f Prime.txt "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
        >"$work/weston$n.log" 2>&1 &
    weston=$!
    wait_for --while "$weston" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ||
        fail "weston did not start: $(cat "$work/weston$n.log")"
    QT_LOGGING_RULES=$rules start_app "$n"
    wait_lines 100
    kill -9 "$weston"
    wait "$weston" 2>/dev/null || true
    weston=
    expect_display_lost_ending "$work/err$n" || fail "rules '$rules'"
    if [ "$rules" = '*.warning=false' ] && grep -q 'Wayland connection' "$work/err$n"; then
        fail "Qt's warning printed against the rules '$rules'"
    fi
done
echo "display lost, Wayland: ok"
