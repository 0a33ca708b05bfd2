#!/usr/bin/env bash
# Runs a command on the test display with a session bus of its own, on which the
# accessibility bus runs and says a screen reader is on, as a desktop session with Orca does.
# usage: on_display.sh COMMAND...
set -euo pipefail
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    export TALVENOR_OWN_BUS=1
    # The buses' sockets live under HOME and XDG_RUNTIME_DIR: a pair of the session's own,
    # unless the caller has made them.
    if [ -z "${TALVENOR_PRIVATE_DIRS:-}" ]; then
        session=$(mktemp -d)
        trap 'rm -rf "$session"' EXIT
        mkdir -m 700 "$session/home" "$session/runtime"
        export HOME=$session/home XDG_RUNTIME_DIR=$session/runtime TALVENOR_PRIVATE_DIRS=1
        unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
    fi
    status=0
    dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2) || status=$?
    exit "$status"
fi
if [ -n "${DISPLAY_STATE:-}" ]; then
    . "$DISPLAY_STATE"
    export DISPLAY
fi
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
