#!/usr/bin/env bash
# After Stop, with the summary box up, KDE's compositor closes the main window behind it, as its
# title bar's close or Alt+F4 on that window would (an xdg_toplevel close to the window, through
# a KWin script). The window takes no close while its box is up: the box stays until answered,
# no block is written before the answer, the block comes after it, and the window stays until it
# is closed again; then the program ends with status 0 and one block.
# The accessibility bus's socket goes under a runtime directory of the test's own too.
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    DISPLAY_STATE= exec "$(dirname "$0")/on_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
# Its settings, data and runtime are the test's own.
mkdir -p "$work/config" "$work/data" "$work/cache"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
unset DISPLAY WAYLAND_DISPLAY QT_IM_MODULE XMODIFIERS
start_kwin "$KWIN_WAYLAND"

# Closes the window named "Primes - ..." as KWin's own close does (KWin 5 lists clients, 6
# windows); each script is loaded under a name of its own.
closes=0
close_window() {
    closes=$((closes + 1))
    cat >"$work/close$closes.js" <<'EOF'
const all = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of all) {
    if (w.caption.startsWith("Primes - ")) {
        w.closeWindow();
    }
}
EOF
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting.loadScript string:"$work/close$closes.js" \
        string:"talvenor-close-$closes" >"$work/load.out" ||
        fail "KWin took no script: $(cat "$work/load.out")"
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting.start >/dev/null || fail "KWin ran no script"
}

export WAYLAND_DISPLAY=$wayland_socket QT_QPA_PLATFORM=wayland
WAYLAND_DEBUG=client "$TALVENOR" >"$work/out" 2>"$work/wayland.log" &
app=$!
started+=("$app")
died() {
    grep -v '^\[' "$work/wayland.log" >"$work/err" || true
    fail "$1"
}

# The main window's toplevel, as the program's log names it (libwayland 1.21 writes
# xdg_toplevel@N, 1.23 on xdg_toplevel#N), and how many closes it has been sent.
toplevel=
main_toplevel() {
    toplevel=$(grep -oE 'xdg_toplevel[@#][0-9]+\.set_title\("Primes - ' "$work/wayland.log" |
        head -n 1 | grep -oE '[0-9]+') || true
    [ -n "$toplevel" ]
}
closes_sent() {
    grep -cE "xdg_toplevel[@#]$toplevel\.close\(" "$work/wayland.log" || true
}
closes_at_least() { [ "$(closes_sent)" -ge "$1" ]; }
has_block() { grep -q '^\*/' Prime.txt 2>/dev/null; }

/usr/bin/python3 "$here/stop_through_atspi.py" active || died "the window never had the focus"
wait_lines 1000
/usr/bin/python3 "$here/stop_through_atspi.py" stop-only || died "Stop brought no summary box"
wait_for main_toplevel || died "no toplevel of the window in the log"

close_window
wait_for closes_at_least 1 || died "KWin sent the window no close"
# The close has reached the window; the box and the window answer through the window's thread.
/usr/bin/python3 "$here/stop_through_atspi.py" window || died "the close took the window"
kill -0 "$app" 2>/dev/null || died "the close behind the box ended the program"
has_block && fail "the block was written before the box was answered"
/usr/bin/python3 "$here/stop_through_atspi.py" box || died "the summary box went unanswered"
wait_block
/usr/bin/python3 "$here/stop_through_atspi.py" window || died "the window went with the box"
kill -0 "$app" 2>/dev/null || died "the program ended when the box was answered"

close_window
wait_for closes_at_least 2 || died "KWin sent the window no second close"
wait_exit
[ "$status" = 0 ] || died "exit status $status after the window was closed"
[ "$(grep -c '^\*/' Prime.txt)" = 1 ] || fail "not one block: $(grep -c '^\*/' Prime.txt)"
grep -v '^\[' "$work/wayland.log" >"$work/err" || true
grep -q 'fatal error\|connection broke' "$work/err" && fail "the Wayland connection broke"
"$CHECK_PRIME_FILE" Prime.txt
echo "close_behind_box: ok"
