#!/usr/bin/env bash
# Qt's own title bar, which Qt draws where the compositor draws none (weston here, nested in an
# X server of its own): its caption is never cut at the minimise button, and its maximise and
# minimise buttons leave the window as it was: the same fixed size, on screen. Closed by its
# close button, the window brings the summary box on its own, which a minimise on its bar does
# not answer. The window is found on screenshots of a black desktop and clicked as a user would.
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    DISPLAY_STATE= exec "$(dirname "$0")/on_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
start_own_display nowm
mkdir -p "$work/config"
export XDG_CONFIG_HOME=$work/config
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP QT_WAYLAND_DECORATION
start_weston x11
xdotool mousemove "$x0" "$y0" # weston's pointer in its corner, which the search leaves out

shot() { import -window "$output" "$work/shot.png"; }
# The box around the windows on the desktop now: sets w h x y. Weston draws the pointer where
# it last saw it, which is not always the corner the clicks leave it in: what no square of
# 15 pixels fits in (the pointer, not a window) is left out.
on_desktop() {
    read -r w h x y <<<"$(convert "$work/shot.png" -alpha off -fill black \
        -draw 'rectangle 0,0 47,47' -colorspace gray -threshold 10% -morphology Open Square:7 \
        -trim -format '%w %h %X %Y' info: 2>/dev/null)"
    x=${x#+} y=${y#+}
}
# Waits until the desktop shows one window of the given size, or any when none is given.
wait_window_of() {
    local deadline=$((SECONDS + patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
        shot
        on_desktop
        if [ -z "${1:-}" ]; then
            [ "${w:-0}" -gt 100 ] && [ "${h:-0}" -gt 60 ] && return 0
        elif [ "$w $h" = "$1 $2" ]; then
            return 0
        fi
        sleep 0.05
    done
    fail "${3:-no window on the desktop} (${w:-?} x ${h:-?})"
}
# The number of the program's requests so far that match (libwayland 1.21 or 1.23 form).
requests() {
    grep -cE -- "-> xdg_toplevel[@#][0-9]+\.$1\(" "$work/wayland.log" || true
}
wait_requests() { # usage: wait_requests REQUEST COUNT
    local deadline=$((SECONDS + patience))
    while [ "$(requests "$1")" -lt "$2" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    [ "$(requests "$1")" -ge "$2" ] || fail "Qt's title bar sent no $1"
}

# Qt's bar clips the caption 5 px before its minimise button (3 buttons of 18, 2 gaps of 5 and
# a margin of 8 from the right): a cut caption has its text up to there; the caption must
# leave the last columns before the clip to the bar.
caption_not_cut() {
    local clip=$((x + w - 77)) dark
    dark=$(convert "$work/shot.png" -crop "3x18+$((clip - 2))+$((y + 6))" +repage \
        -colorspace gray -threshold 85% -negate -format '%[fx:round(mean*w*h)]' info:)
    [ "$dark" = 0 ] || fail "$1's caption is cut at the minimise button ($dark dark pixels)"
}
# Clicks a button of Qt's bar: 1 close, 2 maximise, 3 minimise (18 px wide, 5 apart, 8 from
# the right, in a bar 30 px high).
click_button() {
    xdotool mousemove $((x0 + x + w - 8 - 9 - (${1} - 1) * 23)) $((y0 + y + 15)) click 1
    xdotool mousemove "$x0" "$y0"
}

WAYLAND_DEBUG=client WAYLAND_DISPLAY=$wayland_socket QT_QPA_PLATFORM=wayland \
    "$TALVENOR" >"$work/out" 2>"$work/wayland.log" &
app=$!
started+=("$app")
/usr/bin/python3 "$here/stop_through_atspi.py" active || fail "the window never had the focus"
# A count of six digits: a caption too long for the bar at the window's width.
deadline=$((SECONDS + patience))
while [ "$(wc -l <Prime.txt)" -le 100000 ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
[ "$(wc -l <Prime.txt)" -gt 100000 ] || fail "the search found no 100000 primes"
wait_window_of
read -r fixed_w fixed_h <<<"$w $h"
caption_not_cut "the window"

# Maximise: the compositor may grant it, the window takes it back, and its maximum size with
# it (no maximum, 0 by 0, would let its edges resize it).
click_button 2
wait_requests unset_maximized 1
wait_window_of "$fixed_w" "$fixed_h" "maximised, the window did not come back to its size"
fixed_again() {
    [ "$(grep -oE -- '-> xdg_toplevel[@#][0-9]+\.set_max_size\([0-9]+, [0-9]+\)' \
        "$work/wayland.log" | tail -n 1 | grep -oE '[0-9]+, [0-9]+')" != "0, 0" ]
}
wait_for fixed_again || fail "maximised and back, the window asked for no maximum size again"
# Minimise: nothing on weston brings a window back, so the window shows itself again.
click_button 3
wait_requests set_minimized 1
wait_window_of "$fixed_w" "$fixed_h" "minimised, the window did not come back"
caption_not_cut "the window"

# Closed by its own close button: the summary box comes on its own, which a minimise on its bar
# must not answer; it comes back, and the block waits for its OK.
click_button 1
box_up() {
    shot
    on_desktop
    [ "${w:-0}" -gt 100 ] && [ "${h:-0}" -gt 60 ] && [ "$w $h" != "$fixed_w $fixed_h" ]
}
wait_for box_up || fail "closed, the window brought no summary box on its own (${w:-?} x ${h:-?})"
read -r box_w box_h <<<"$w $h"
click_button 3
wait_requests set_minimized 2
wait_window_of "$box_w" "$box_h" "minimised, the summary box did not come back"
kill -0 "$app" 2>/dev/null || fail "a minimise of the summary box ended the program"
grep -q '^\*/' Prime.txt && fail "a minimise of the summary box answered it: the block is written"
/usr/bin/python3 "$here/stop_through_atspi.py" box || fail "the summary box went unanswered"
wait_block
wait_exit
[ "$status" = 0 ] || fail "exit status $status"
grep -q 'fatal error\|connection broke' "$work/wayland.log" && fail "the Wayland connection broke"
"$CHECK_PRIME_FILE" Prime.txt
echo "qt_title_bar: ok"
