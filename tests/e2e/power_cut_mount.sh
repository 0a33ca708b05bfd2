# Sourced after lib.sh: mounts POWER_CUT_FS, the file system that forgets what was never
# synced, at $work/mnt, one fresh one at a time, and unmounts it whatever happens.
skip() {
    echo "SKIP: $*"
    exit 77
}
[ -e /dev/fuse ] || skip "no /dev/fuse here: no FUSE file system can be mounted"
fs_pid=
mnt=$work/mnt
mounted() {
    [ "$(stat -c %d "$mnt")" != "$(stat -c %d "$work")" ]
}
# A new, empty file system at $mnt, and the working directory there.
mount_fs() {
    mkdir -p "$mnt"
    "$POWER_CUT_FS" "$mnt" 2>"$work/err.fs" &
    fs_pid=$!
    wait_for --while "$fs_pid" mounted || fail "power_cut_fs did not mount"
    cd "$mnt"
}
unmount_fs() {
    cd "$work"
    [ -n "$fs_pid" ] || return 0
    if mounted; then
        umount "$mnt" 2>/dev/null || fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt"
    fi
    kill "$fs_pid" 2>/dev/null || true # it ends once unmounted, as a rule
    wait "$fs_pid" 2>/dev/null || true
    fs_pid=
}
cleanup_more=unmount_fs
# usage: fs COMMAND (cut, sync, fail-reads, reads-ok, fail-syncs, syncs-ok)
fs() {
    "$POWER_CUT_FS" "$mnt" "$1" || fail "power_cut_fs: $1"
}
# A Prime.txt of an earlier run there, on the disk.
old_run() {
    printf ' 2\r\n 3\r\n 5\r\n 7 \r\n' >Prime.txt
    fs sync
}
# Whether the window's thread is waiting for events: once it is after the block is in the
# file, whatever was to follow the block's write has been done.
in_event_loop() {
    local nr
    read -r nr _ <"/proc/$app/syscall" || return 1
    case $(uname -m):$nr in
    x86_64:7 | x86_64:271 | aarch64:73) return 0 ;; # poll, ppoll
    esac
    return 1
}
