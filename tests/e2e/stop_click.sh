#!/usr/bin/env bash
# A user watches the counts move, clicks Stop, answers the box with Enter, then closes.
. "$(dirname "$0")/lib.sh"
start_app
win=$(wait_window '^Primes - ')
sleep 0.3
client_geometry "$win"
scale=$(awk -v w="$w" 'BEGIN{print w/266}')
stop_button_point "$w"

# Centred: the outer frame, as the window manager drew it, on the whole screen.
read -r left right top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS | tr -d ',' | awk '{print $3, $4, $5, $6}')
read -r sw sh < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
fx=$((x - left)) fy=$((y - top)) fw=$((w + left + right)) fh=$((h + top + bottom))
dx=$((2 * fx + fw - sw)) dy=$((2 * fy + fh - sh))
[ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "frame ${fw}x${fh}+${fx}+${fy} not centred on ${sw}x${sh}"

# No minimise or maximise in the Motif hints (functions 8 and 16, decorations 32 and 64).
read -r functions decorations < <(xprop -id "$win" _MOTIF_WM_HINTS | tr -d ',' | awk '{print $4, $5}')
(( (functions & 24) == 0 && (decorations & 96) == 0 )) || fail "Motif hints allow minimise or maximise"

# The screen really shows the counts moving: two shots half a second apart.
import -window "$win" "$work/a.png"
sleep 0.5
import -window "$win" "$work/b.png"
crop=$(awk -v s="$scale" 'BEGIN{printf "%dx%d+%d+%d", 1815*s/15, 285*s/15, 120*s/15, 360*s/15}')
for shot in a b; do
    convert "$work/$shot.png" -crop "$crop" +repage "$work/$shot-field.png"
    dark=$(convert "$work/$shot-field.png" -colorspace Gray -threshold 50% -negate -format '%[fx:mean*w*h]' info:)
    awk -v d="$dark" 'BEGIN{exit !(d > 20)}' || fail "the tested count is not painted in shot $shot"
done
changed=$(compare -metric AE "$work/a-field.png" "$work/b-field.png" null: 2>&1 || true)
awk -v c="${changed%% *}" 'BEGIN{exit !(c > 0)}' || fail "the tested count did not change on screen"
# For the README: the window with its frame, as the user sees it.
if [ -n "${SCREENSHOT_OUT:-}" ]; then
    import -frame -window "$win" "$SCREENSHOT_OUT"
fi

# A real click on Stop.
xdotool mousemove --window "$win" "$bx" "$by" click 1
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
