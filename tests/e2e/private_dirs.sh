# A home, XDG directories and a runtime directory of a test's own under DIR, so that no bus,
# socket, setting or cache is shared with another run or with the user's own session.
# Sourced by lib.sh and on_display.sh. usage: private_dirs DIR
private_dirs() {
    mkdir -m 700 "$1/home" "$1/runtime"
    export HOME=$1/home XDG_RUNTIME_DIR=$1/runtime XDG_CONFIG_HOME=$1/home/.config \
        XDG_DATA_HOME=$1/home/.local/share XDG_CACHE_HOME=$1/home/.cache \
        XDG_STATE_HOME=$1/home/.local/state TALVENOR_PRIVATE_DIRS=1
}
