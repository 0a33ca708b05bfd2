#!/usr/bin/env bash
# The window closed from the compositor's side in the middle of a search, where the compositor
# draws no title bar and Qt draws its own: GNOME's compositor (mutter) and weston, each nested
# in an X server of its own (a mutter that can no longer be nested runs headless). mutter
# closes the window as Alt+F4 does (xdg_toplevel.close); weston never sends a toplevel a
# close, so there it is Qt's own close button, clicked.
# Ten closes at three moments: as soon as the window has the focus, later in the search, and
# with the compositor stopped until the window's paint waits for it to free a buffer (what a
# heavily loaded machine does to it), the close queued meanwhile. Every close must end with
# the summary box, answered through AT-SPI, then the block and exit status 0. A run that dies
# by a signal fails the test with its backtrace, from its core dump (or gdb, where the kernel
# sends cores elsewhere).
# usage: compositor_close.sh mutter|weston
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    DISPLAY_STATE= exec "$(dirname "$0")/on_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
compositor=${1:?usage: compositor_close.sh mutter|weston}
closes=${COMPOSITOR_CLOSES:-10}
moments=(focused later stalled)

keys= # the press of Alt+F4 on a headless mutter
stop_keys() {
    [ -z "$keys" ] || { kill "$keys" 2>/dev/null; wait "$keys" 2>/dev/null; }
}
cleanup_more=stop_keys
start_own_display nowm
# The compositors' settings are their defaults, kept in memory; nothing of the desktop's is
# read (no portal, no desktop name: each Qt picks its own title bar as anywhere else).
mkdir -p "$work/config" "$work/data" "$work/cache"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
    GSETTINGS_BACKEND=memory
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP QT_WAYLAND_DECORATION
headless=
case $compositor in
# Nested, mutter takes Alt+F4 from the X server's keyboard; a headless one through its remote
# desktop interface on the session bus.
mutter) start_mutter ;;
weston) start_weston x11 ;;
*) fail "no such compositor: $compositor" ;;
esac

# A crash leaves a core in the run's directory where the kernel writes cores there;
# elsewhere (or with CLOSE_UNDER_GDB=1) the program runs under gdb.
watch=gdb
if [ -z "${CLOSE_UNDER_GDB:-}" ] && ulimit -c unlimited 2>/dev/null &&
    [ "$(cat /proc/sys/kernel/core_pattern)" = core ]; then
    watch=core
fi
printf 'run\nif $_isvoid($_exitcode)\n  bt\nend\n' >"$work/gdb.cmds"

# Starts the program in the current directory. Qt stops painting a window whose compositor has
# not answered for 100 ms, which a paint may or may not beat: here it paints on, as for a
# compositor slow to answer, so that it comes to wait for a buffer every time.
start_program() {
    local run=(env QT_WAYLAND_FRAME_CALLBACK_TIMEOUT=0)
    if [ "$watch" = core ]; then
        "${run[@]}" "$TALVENOR" >out 2>err &
    else
        "${run[@]}" gdb -q -batch -return-child-result -x "$work/gdb.cmds" \
            --args "$TALVENOR" >out 2>err &
    fi
    app=$!
    started+=("$app")
}

# Fails with what is known of a run that did not end well: its backtrace if it crashed.
run_failed() {
    local trace=
    if [ -f core ]; then
        trace=$(gdb -q -batch -ex bt "$TALVENOR" core 2>&1)
    elif crashed; then
        trace=$(cat out)
    fi
    [ -n "$trace" ] && echo "$trace" >&2
    tail -n 20 err >&2 || true
    fail "$1"
}

# The middle of the close button of Qt's own title bar (18 px wide, 8 px from the right
# edge, in a bar 30 px high), on the output's screenshot, in root coordinates. weston draws
# the pointer where it last saw it: it is kept in the corner, which the search leaves out.
close_button() {
    local box w h dx dy
    for _ in $(seq 100); do
        # The window drawn: the box of everything that is not the black desktop.
        box=$(import -window "$output" png:- |
            convert - -alpha off -fill black -draw 'rectangle 0,0 47,47' -fuzz 10% -trim \
                -format '%w %h %X %Y' info: 2>/dev/null) || box=
        read -r w h dx dy <<<"$box"
        if [ "${w:-0}" -gt 100 ] && [ "${h:-0}" -gt 100 ]; then
            echo "$((x0 + ${dx#+} + w - 17)) $((y0 + ${dy#+} + 15))"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# The compositor's close, or the one that stands for it.
close_window() {
    if [ -n "$headless" ]; then
        # Left Alt and F4, as evdev numbers them; the calls wait while mutter is stopped.
        /usr/bin/python3 "$here/mutter_keys.py" 56 62 &
        keys=$!
    elif [ "$compositor" = mutter ]; then
        xdotool windowfocus "$output" key alt+F4
    else
        # shellcheck disable=SC2086 # two numbers
        xdotool mousemove $1 click 1
    fi
}

# Answers the summary box through AT-SPI; gives up at once if the program crashes meanwhile.
crashed() {
    [ -f core ] || grep -q 'received signal' out 2>/dev/null
}
answer_box() {
    /usr/bin/python3 "$here/stop_through_atspi.py" box &
    local answerer=$! answered=0
    while kill -0 "$answerer" 2>/dev/null; do
        if ! kill -0 "$app" 2>/dev/null && crashed; then
            kill "$answerer"
            wait "$answerer" 2>/dev/null || true
            return 1
        fi
        sleep 0.05
    done
    wait "$answerer" || answered=$?
    return "$answered"
}

# Waits until the program has ended; where it hangs, says where.
ended() {
    local deadline=$((SECONDS + patience))
    while kill -0 "$app" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    kill -0 "$app" 2>/dev/null || return 0
    gdb -q -batch -p "$app" -ex 'thread apply all bt' >&2 2>&1 || true
    return 1
}

# The program's own process: under gdb, gdb's child (of whichever of its threads started it).
program_pid() {
    local pid
    if [ "$watch" = core ]; then
        echo "$app"
    else
        pid=$(cat /proc/"$app"/task/*/children 2>/dev/null) || true
        [ -n "$pid" ] && echo "${pid%% *}"
    fi
}
# Whether the window's thread is blocked in a poll of one socket with no timeout: Qt's paint
# waiting on the Wayland connection for the compositor to free a buffer (every buffer it may
# make is the compositor's). Qt before 6.9 also said so in a debug line, later ones say
# nothing; the kernel tells it for every one. The event loop polls more than one descriptor.
paint_waits() {
    local pid nr fds nfds timeout fd
    pid=$(program_pid) || return 1
    read -r nr fds nfds timeout _ <"/proc/$pid/syscall" || return 1
    case $nr:$nfds:$timeout in
    7:0x1:0xffffffff | 7:0x1:0xffffffffffffffff | 271:0x1:0x0) ;; # poll(fds, 1, -1), ppoll(fds, 1, NULL)
    *) return 1 ;;
    esac
    fd=$(dd if="/proc/$pid/mem" bs=4 count=1 iflag=skip_bytes skip=$((fds)) 2>/dev/null |
        od -An -td4) || return 1
    [[ $(readlink "/proc/$pid/fd/${fd// /}") = socket:* ]]
}
wait_stall() {
    wait_for paint_waits || fail "the window never waited for $compositor to free a buffer"
}

for ((i = 0; i < closes; i++)); do
    moment=${moments[i % ${#moments[@]}]}
    mkdir "$work/run$i"
    cd "$work/run$i"
    [ -n "$headless" ] || xdotool mousemove "$x0" "$y0" # the pointer in the output's corner, off any window
    WAYLAND_DISPLAY=$wayland_socket QT_QPA_PLATFORM=wayland start_program
    /usr/bin/python3 "$here/stop_through_atspi.py" active || run_failed "close $i: no window"
    button=
    if [ "$compositor" = weston ]; then
        button=$(close_button) || run_failed "close $i: the window is not on weston's screenshot"
    fi
    case $moment in
    focused) ;;
    later) wait_lines 5000 ;;
    stalled)
        kill -STOP "$server"
        wait_stall
        ;;
    esac
    close_window "$button"
    if [ "$moment" = stalled ]; then kill -CONT "$server"; fi
    answer_box || run_failed "close $i ($moment): no box"
    if [ -n "$keys" ]; then
        wait "$keys" || run_failed "close $i ($moment): mutter took no keys"
        keys=
    fi
    ended || run_failed "close $i ($moment): the program did not end"
    wait_exit
    [ "$status" = 0 ] || run_failed "close $i ($moment): exit status $status"
    "$CHECK_PRIME_FILE" Prime.txt || run_failed "close $i ($moment): Prime.txt"
    echo "close $i ($moment): box, block, exit 0"
done
echo "compositor_close $compositor: ok"
