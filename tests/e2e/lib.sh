# Shared by the end-to-end tests. Needs TALVENOR, CHECK_PRIME_FILE and DISPLAY_STATE.
set -euo pipefail
. "$DISPLAY_STATE"
export DISPLAY
work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_app() {
    "$TALVENOR" >"$work/out" 2>"$work/err" &
    app=$!
}

# The id of the visible window whose name matches, waiting up to 10 s.
wait_window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && {
            echo "$id"
            return 0
        }
        sleep 0.05
    done
    fail "no window named '$1'"
}

# Waits for the program to end and sets status to its exit status.
wait_exit() {
    for _ in $(seq 200); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$app" 2>/dev/null && fail "the program did not end"
    status=0
    wait "$app" || status=$?
}

# Dismisses the box with Enter, as a user would.
press_enter_in() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
    xdotool key --clearmodifiers Return
}

# Client geometry: sets x y w h.
client_geometry() {
    eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}
        /Width:/{print "w="$2} /Height:/{print "h="$2}')"
}
