#!/usr/bin/env bash
# A user watches the counts move, clicks Stop, answers the box with Enter, then closes. Run
# under on_display.sh: the controls are found where AT-SPI says they are.
. "$(dirname "$0")/lib.sh"
start_app
win=$(wait_window '^Primes - ')

# Centred: the outer frame, as the window manager drew it, on the whole screen. The window
# manager's frame may come a little after the window: wait for it to settle there.
read -r sw sh < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
centred() {
    client_geometry "$win"
    read -r left right top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS | tr -d ',' |
        awk '/=/{print $3, $4, $5, $6} !/=/{print 0, 0, 0, 0}')
    fx=$((x - left)) fy=$((y - top)) fw=$((w + left + right)) fh=$((h + top + bottom))
    dx=$((2 * fx + fw - sw)) dy=$((2 * fy + fh - sh))
    [ "$top" -gt 0 ] && [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
}
deadline=$((SECONDS + patience))
until centred || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
centred || fail "frame ${fw}x${fh}+${fx}+${fy} not centred on ${sw}x${sh}"

# No minimise or maximise in the Motif hints (functions 8 and 16, decorations 32 and 64).
read -r functions decorations < <(xprop -id "$win" _MOTIF_WM_HINTS | tr -d ',' | awk '{print $4, $5}')
(( (functions & 24) == 0 && (decorations & 96) == 0 )) || fail "Motif hints allow minimise or maximise"

# The screen really shows the counts moving: a shot of the tested count's field, then more
# until one differs.
extents() { /usr/bin/python3 "$here/accessible_extents.py" "$@" || fail "AT-SPI: no $2"; }
field=$(extents TEXT 'Reals tested:')
read -r tx ty tw th <<<"$field"
crop=${tw}x${th}+$((tx - x))+$((ty - y))
shot() { # usage: shot NAME; the field as painted, and its count of dark pixels
    import -window "$win" "$work/$1.png"
    convert "$work/$1.png" -crop "$crop" +repage "$work/$1-field.png"
    dark=$(convert "$work/$1-field.png" -colorspace Gray -threshold 50% -negate -format '%[fx:mean*w*h]' info:)
    awk -v d="$dark" 'BEGIN{exit !(d > 20)}' || fail "the tested count is not painted in shot $1"
}
shot a
changed=0
deadline=$((SECONDS + patience))
while [ "$SECONDS" -lt "$deadline" ]; do
    shot b
    changed=$(compare -metric AE "$work/a-field.png" "$work/b-field.png" null: 2>&1 || true)
    awk -v c="${changed%% *}" 'BEGIN{exit !(c > 0)}' && break
    sleep 0.05
done
awk -v c="${changed%% *}" 'BEGIN{exit !(c > 0)}' || fail "the tested count did not change on screen"
# For the README: the window with its frame, as the user sees it.
if [ -n "${SCREENSHOT_OUT:-}" ]; then
    import -frame -window "$win" "$SCREENSHOT_OUT"
fi

# A real click on Stop, at its middle.
stop=$(extents PUSH_BUTTON 'Stop !')
read -r bx by bw bh <<<"$stop"
xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
box=$(wait_window '^Talvenor$')
grep -q '^\*/' Prime.txt 2>/dev/null && fail "the block was written before the box was dismissed"
press_enter_in "$box"
wait_block
"$CHECK_PRIME_FILE" Prime.txt

# The window stays, with its last values; closing it ends the program with no second box.
kill -0 "$app" || fail "the program ended on Stop"
[ -n "$(visible_windows '^Primes - ')" ] || fail "the window went away on Stop"
before=$(md5sum Prime.txt)
wmctrl -i -c "$win"
wait_exit
[ "$status" = 0 ] || fail "exit status $status"
[ "$(md5sum Prime.txt)" = "$before" ] || fail "closing after Stop changed Prime.txt"
echo "stop click: ok"
