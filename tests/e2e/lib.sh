# Shared by the end-to-end tests. Needs TALVENOR and CHECK_PRIME_FILE; DISPLAY_STATE for the
# shared test display.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -n "${DISPLAY_STATE:-}" ] && [ -f "$DISPLAY_STATE" ]; then
    . "$DISPLAY_STATE"
    export DISPLAY
fi
app=
started=() # every instance of the program the test started, killed at the end
servers=() # the compositors it started, ended after the program, before its display
own_display=
work=$(mktemp -d)
cleanup() {
    set +e # the test's own status stands, whatever is left to clean
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    [ -n "${cleanup_more:-}" ] && "$cleanup_more" # a function of the test's own
    for pid in "${servers[@]}"; do
        end_server "$pid"
    done
    [ -z "$own_display" ] || "$here/display.sh" stop "$work/display.env"
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# How long a wait for the program may take before it fails the test: generous, for a machine
# whose two cores are both busy with the rest of the suite.
patience=30

# A home and a runtime directory of the test's own, so that no bus, socket, setting or cache is
# shared with another run (the XDG dirs default to the home); no session bus unless the test
# makes one (on_display.sh), so that nothing autolaunches one that would outlive the test.
if [ -z "${TALVENOR_PRIVATE_DIRS:-}" ]; then
    mkdir -m 700 "$work/home" "$work/runtime"
    export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime TALVENOR_PRIVATE_DIRS=1
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
fi
[ -n "${TALVENOR_OWN_BUS:-}" ] || export DBUS_SESSION_BUS_ADDRESS=disabled:
export MAGICK_THREAD_LIMIT=1 # ImageMagick on one thread: the search has the other cores

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$app" ]; then
        kill -0 "$app" 2>/dev/null && echo "(the program is still running)" >&2 ||
            echo "(the program has ended)" >&2
    fi
    for f in "$work"/err*; do
        [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

# Starts the program in the background; app is its pid. An optional suffix names its output.
start_app() {
    "$TALVENOR" >"$work/out${1:-}" 2>"$work/err${1:-}" &
    app=$!
    started+=("$app")
}

# The ids of the visible windows whose name matches, now. xdotool walks the window tree and
# dies on BadWindow when a window (a box just dismissed) is destroyed under it: ask again.
visible_windows() {
    local ids
    for _ in $(seq 20); do
        ids=$(xdotool search --onlyvisible --name "$1" 2>"$work/xdotool.stderr") || true
        if ! grep -q 'X Error' "$work/xdotool.stderr"; then
            [ -n "$ids" ] && echo "$ids"
            return 0
        fi
        sleep 0.05
    done
    fail "xdotool could not list the windows"
}

# The id of the visible window whose name matches, waiting for it.
wait_window() {
    local id deadline=$((SECONDS + patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(visible_windows "$1" | head -n 1) || true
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
    local pid=${1:-$app} deadline=$((SECONDS + patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    status=0
    wait "$pid" || status=$?
    [ "$pid" = "$app" ] && app=
    local left=() p
    for p in "${started[@]}"; do [ "$p" = "$pid" ] || left+=("$p"); done
    started=("${left[@]}")
    return 0
}

# Dismisses the box with Enter, as a user would.
press_enter_in() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
    xdotool key --clearmodifiers Return
}

# Closes the window through the window manager, waits for the summary box and dismisses it.
close_and_answer() {
    wmctrl -i -c "$1"
    press_enter_in "$(wait_window '^Talvenor$')"
}

# Client geometry: sets x y w h.
client_geometry() {
    eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}
        /Width:/{print "w="$2} /Height:/{print "h="$2}')"
}

# After the display was killed under the search: exit status 1, the word on standard error
# (in the file given), and a Prime.txt that is right to the end of its block.
expect_display_lost_ending() {
    wait_exit
    [ "$status" = 1 ] || fail "exit status $status after the display was lost"
    grep -q '^talvenor: the connection to the display was lost' "$1" || fail "no word on stderr"
    "$CHECK_PRIME_FILE" Prime.txt
}

# Waits until a search is under way: a Prime.txt with a prime past the seeds and no block
# (not the file an earlier run finished).
wait_primes() {
    local lines deadline=$((SECONDS + patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
        lines=$(grep -c . Prime.txt 2>/dev/null) || lines=0
        [ "$lines" -gt 3 ] && ! grep -q '^\*/' Prime.txt && return 0
        sleep 0.05
    done
    fail "no prime recorded in Prime.txt"
}

# Waits until Prime.txt has its summary block.
wait_block() {
    local deadline=$((SECONDS + patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
        grep -q '^\*/' Prime.txt 2>/dev/null && return 0
        sleep 0.05
    done
    fail "no summary block in Prime.txt"
}

# Runs COMMAND until it succeeds, for up to the patience: true once it has. With --while PID,
# gives up as soon as that process has ended (a server that failed to start).
# usage: wait_for [--while PID] COMMAND...
wait_for() {
    local pid= deadline=$((SECONDS + patience))
    if [ "$1" = --while ]; then
        pid=$2
        shift 2
    fi
    until "$@"; do
        [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Whether Prime.txt has more than N lines.
more_lines_than() {
    [ "$(wc -l 2>/dev/null <Prime.txt || echo 0)" -gt "$1" ]
}

# Waits until the search has put more than N lines into Prime.txt.
wait_lines() {
    wait_for more_lines_than "$1" || fail "fewer than $1 lines in Prime.txt"
}

# An X server and, unless nowm is given, openbox on it, of the test's own: DISPLAY is set.
# usage: start_own_display [nowm]
start_own_display() {
    own_display=1
    "$here/display.sh" start "$work/display.env" "$@"
    . "$work/display.env"
    export DISPLAY
}
stop_own_display() {
    "$here/display.sh" stop "$work/display.env"
    own_display=
}

# The compositors' Wayland socket, a name no other test's has, in the test's runtime directory.
wayland_socket=wayland-talvenor-${work##*.}

# Runs a compositor in the background, its output in $work/NAME.log, until it listens on the
# test's socket; server is its pid. usage: run_compositor NAME COMMAND...
run_compositor() {
    local name=$1
    shift
    rm -f "$XDG_RUNTIME_DIR/$wayland_socket"
    "$@" >"$work/$name.log" 2>&1 &
    server=$!
    servers+=("$server")
    wait_for --while "$server" test -S "$XDG_RUNTIME_DIR/$wayland_socket" ||
        fail "$name did not start: $(tail -n 20 "$work/$name.log")"
}

# Ends a compositor the test started, by the signal given (TERM by default), and waits for it.
# A stopped one is let go on first. usage: end_server PID [SIGNAL]
end_server() {
    local pid=$1 left=() p
    kill -CONT "$pid" 2>/dev/null || true
    kill -"${2:-TERM}" "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }
    for p in "${servers[@]}"; do [ "$p" = "$pid" ] || left+=("$p"); done
    servers=("${left[@]}")
    return 0
}

# The compositor's window on the X server, as soon as it is there: sets output, and x0 y0 to
# where it is on the screen. usage: wait_output TITLE-REGEX
wait_output() {
    output=
    wait_for --while "$server" compositor_output "$1" ||
        fail "no window of the compositor on the X server"
    eval "$(xwininfo -id "$output" | awk '/Absolute upper-left X/{print "x0="$4}
        /Absolute upper-left Y/{print "y0="$4}')"
}
compositor_output() {
    output=$(xwininfo -root -children | awk -v title="$1" '$1 ~ /^0x[0-9a-f]+$/ &&
        substr($0, index($0, "\"") + 1) ~ "^" title { print $1; exit }') || true
    [ -n "$output" ]
}

# weston, nested in the test's X server (x11) or without any (headless), with nothing on its
# desktop but the windows, on black, and no animation: a window can be found on a screenshot.
# usage: start_weston x11|headless
start_weston() {
    printf '%s\n' '[shell]' panel-position=none background-color=0xff000000 animation=none \
        close-animation=none startup-animation=none focus-animation=none >"$work/weston.ini"
    run_compositor weston weston --backend="$1-backend.so" --socket="$wayland_socket" \
        --idle-time=0 --config="$work/weston.ini"
    [ "$1" = headless ] || wait_output 'Weston Compositor'
}

# GNOME's compositor, nested in the test's X server where it still can be, headless where it
# can no longer (then headless=1).
start_mutter() {
    headless=
    if mutter --help 2>&1 | grep -q -- '--nested'; then
        run_compositor mutter mutter --nested --wayland --no-x11 \
            --wayland-display="$wayland_socket" --sm-disable
        wait_output mutter
    else
        headless=1
        run_compositor mutter mutter --wayland --headless --virtual-monitor 1024x768 --no-x11 \
            --wayland-display="$wayland_socket"
    fi
}

# KDE's compositor on a virtual screen, without a display. The installed binary carries a file
# capability that a container may refuse to exec; a plain copy has none. usage: start_kwin PATH
start_kwin() {
    mkdir -p "$work/bin"
    cp "$1" "$work/bin/kwin_wayland"
    run_compositor kwin env -u QT_QPA_PLATFORM "$work/bin/kwin_wayland" --virtual \
        --socket "$wayland_socket" --width 1280 --height 1024 --no-lockscreen \
        --no-global-shortcuts --no-kactivities
}
