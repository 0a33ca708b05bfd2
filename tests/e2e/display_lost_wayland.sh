#!/usr/bin/env bash
# The Wayland compositor dies mid-search: the block is still written, the program says why and
# ends with 1, whatever the logging rules that quiet Qt. On a headless weston of its own.
. "$(dirname "$0")/lib.sh"
unset DISPLAY
export QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$wayland_socket
n=0
for rules in '' '*.warning=false' 'qt.qpa.*=false'; do
    n=$((n + 1))
    rm -f Prime.txt
    start_weston headless
    QT_LOGGING_RULES=$rules start_app "$n"
    wait_lines 100
    end_server "$server" KILL
    expect_display_lost_ending "$work/err$n" || fail "rules '$rules'"
    if [ "$rules" = '*.warning=false' ] && grep -q 'Wayland connection' "$work/err$n"; then
        fail "Qt's warning printed against the rules '$rules'"
    fi
done
echo "display lost, Wayland: ok"
