#!/usr/bin/env bash
# KDE's compositor, headless, as a Plasma Wayland session has it: no input method configured,
# Qt's own Wayland input context, focus on a counter from the start. KWin offers text-input
# v2 and sends it enter for the focused surface, so Qt follows that widget's every update;
# a counter that asked for input-method updates on each pass would flood the connection.
# The program must still be searching after 30 s, with text-input requests at focus changes
# only, then Stop through its accessible action ends it with a right file.
# The accessibility bus's socket goes under a runtime directory of the test's own too.
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    DISPLAY_STATE= exec "$(dirname "$0")/on_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
seconds=${KWIN_SEARCH_SECONDS:-30}
# Its settings, data and runtime are the test's own.
mkdir -p "$work/config" "$work/data" "$work/cache"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    XDG_CACHE_HOME=$work/cache
unset DISPLAY WAYLAND_DISPLAY QT_IM_MODULE XMODIFIERS
start_kwin "$KWIN_WAYLAND"

export WAYLAND_DISPLAY=$wayland_socket QT_QPA_PLATFORM=wayland
WAYLAND_DEBUG=client "$TALVENOR" >"$work/out" 2>"$work/wayland.log" &
app=$!

# libwayland logs an object as interface@id up to 1.22 and as interface#id from 1.23, where
# a line also names its queue: "[time] {Default Queue}  -> zwp_text_input_v2#25.update_state(".
# The time is milliseconds ("[1234567.890]") in 1.23 (Debian 13), the time of day
# ("[23:07:22.103414]") in 1.26 (sid).
text_input='zwp_text_input_v[0-9]+[@#][0-9]+'
# Text-input requests the program sent so far, whichever version Qt and KWin agreed on.
text_input_requests() {
    grep -cE -- "-> $text_input\." "$work/wayland.log" || true
}
prime_size() {
    stat -c %s Prime.txt 2>/dev/null || echo 0
}
died() {
    grep -v '^\[' "$work/wayland.log" >"$work/err" || true
    fail "the program died under kwin_wayland after $1 s"
}

# Focus changes only: Qt sends a handful of requests for each.
bound=40
size_before=0
for ((t = 1; t <= seconds; t++)); do
    sleep 1 # watching the clock: the program is meant to survive this long
    kill -0 "$app" 2>/dev/null || died "$t"
    requests=$(text_input_requests)
    [ "$requests" -le "$bound" ] || fail "$requests text-input requests in $t s: the counters reach the input method"
    if [ "$t" = $((seconds - 5)) ]; then size_before=$(prime_size); fi
done
size_after=$(prime_size)
requests=$(text_input_requests)
[ "$size_after" -gt "$size_before" ] ||
    fail "Prime.txt did not grow in the last 5 s ($size_before, then $size_after bytes)"
# Without text-input focus the count would prove nothing: KWin gives it to the focused
# surface with or without an input method, and Qt answers it with requests. enter is an
# event, never a request; not anchored, as two threads' log lines may run into each other.
grep -qE "$text_input\.enter\(" "$work/wayland.log" ||
    fail "kwin_wayland never gave the program text-input focus: nothing of it in the log" \
        "($(grep -cE 'wl_keyboard[@#][0-9]+\.enter\(' "$work/wayland.log") keyboard enters," \
        "$(grep -cE "$text_input" "$work/wayland.log") text-input lines)"
[ "$requests" -gt 0 ] || fail "no text-input request in the log at all"
echo "text-input requests in ${seconds} s: $requests"

/usr/bin/python3 "$here/stop_through_atspi.py" || fail "Stop through AT-SPI"
wait_block
kill -0 "$app" 2>/dev/null || died "$seconds"
kill "$app"
wait_exit
grep -v '^\[' "$work/wayland.log" >"$work/err" || true
grep -q 'fatal error\|connection broke' "$work/err" && fail "the Wayland connection broke"
"$CHECK_PRIME_FILE" Prime.txt
echo "kwin_wayland: ok"
