#!/usr/bin/env bash
# Runs a command on the test display with a session bus of its own, on which the
# accessibility bus runs and says a screen reader is on, as a desktop session with Orca does.
# usage: on_display.sh COMMAND...
set -euo pipefail
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    export TALVENOR_OWN_BUS=1
    # The buses' sockets and the services they start live under HOME and the XDG directories:
    # the session's own, unless the caller has made them (lib.sh).
    if [ -z "${TALVENOR_PRIVATE_DIRS:-}" ]; then
        session=$(mktemp -d)
        trap 'rm -rf "$session"' EXIT
        mkdir -m 700 "$session/home" "$session/runtime"
        export HOME=$session/home XDG_RUNTIME_DIR=$session/runtime TALVENOR_PRIVATE_DIRS=1
        unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
    fi
    # The services the bus starts see no display and no accessibility bus of the caller's:
    # the accessibility bus would announce itself on the display's root window, where the
    # user's own programs would then look for it. The command gets the display back.
    status=0
    TALVENOR_CALLER_DISPLAY=${DISPLAY:-} env -u DISPLAY -u AT_SPI_BUS_ADDRESS \
        dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2) || status=$?
    exit "$status"
fi
if [ -n "${DISPLAY_STATE:-}" ]; then
    . "$DISPLAY_STATE"
    export DISPLAY
elif [ -n "${TALVENOR_CALLER_DISPLAY:-}" ]; then
    export DISPLAY=$TALVENOR_CALLER_DISPLAY
fi
unset TALVENOR_CALLER_DISPLAY
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
# Qt's bridge joins only an accessibility bus that is already there.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
status_set() { # usage: status_set PROPERTY: sets it to true on org.a11y.Status
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$1" \
        variant:boolean:true >/dev/null
}
# IsEnabled is what every at-spi2-core has; ScreenReaderEnabled, what Orca sets, is gone from
# the newest (2.62), and is set only where it is known.
status_set IsEnabled
status_set ScreenReaderEnabled 2>/dev/null || true
exec "$@"
