# Sourced by the scripts: installs the Debian packages that are missing, and the way every
# script tells what it is doing.
talvenor_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# One line before a step that takes a while, named after the script: "test: building ...".
say() {
    echo "${0##*/}: $*"
}

# Passes a long step's output through (both streams, as COMMAND 2>&1 | narrate) and keeps
# it from going silent: after 8 s without a line it says what is still at work. Routine lines
# that come by the hundred come at a pace one can read, at most one a second, the latest once
# the output pauses: with --paced every line but those that report a problem (apt's and
# debootstrap's few lines a package), with --tests ctest's passed tests (its "Start" lines
# are left out: what is still running is said when it takes long).
narrate() {
    local mode=${1:-} line= partial= held= last_line= shown=0 now status routine
    local heard=${EPOCHREALTIME//[!0-9]/} told # microseconds: the last line, the last word
    local -A running=() started=()
    told=$heard
    while :; do
        status=0
        IFS= read -r -t 1 line || status=$?
        now=${EPOCHREALTIME//[!0-9]/}
        if [ "$status" -gt 128 ]; then # no whole line for a while: a busy machine may make it long
            partial+=$line
            [ -n "$held" ] && printf '%s\n' "$held" && held= told=$now
            if [ $((now - told)) -ge 8000000 ]; then
                narrate_still $(((now - heard) / 1000000))
                told=$now
            fi
            continue
        fi
        line=$partial$line partial=
        if [ "$status" -ne 0 ]; then # the end
            [ -n "$held" ] && printf '%s\n' "$held"
            [ -n "$line" ] && printf '%s\n' "$line"
            return 0
        fi
        heard=$now last_line=$line routine=
        case $mode in
        --paced)
            case $line in
            E:* | W:* | Err:* | dpkg:* | *' error'*) ;;
            *) routine=1 ;;
            esac
            ;;
        --tests)
            # ctest's "Start 12: name" and "3/40 Test #12: name ....   Passed    0.10 sec".
            if [[ $line =~ ^\ *Start\ +([0-9]+):\ (.*)$ ]]; then
                running[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
                started[${BASH_REMATCH[1]}]=$SECONDS
                continue
            elif [[ $line =~ ^\ *[0-9]+/[0-9]+\ Test\ +#([0-9]+):\ .*\ Passed\ +[0-9.]+\ sec$ ]]; then
                unset "running[${BASH_REMATCH[1]}]"
                routine=1
            elif [[ $line =~ ^\ *[0-9]+/[0-9]+\ Test\ +#([0-9]+): ]]; then
                unset "running[${BASH_REMATCH[1]}]"
            fi
            ;;
        esac
        if [ -n "$routine" ] && [ $((now - shown)) -lt 1000000 ]; then
            held=$line
            continue
        fi
        printf '%s\n' "$line"
        shown=$now told=$now held=
    done
}
# Said by narrate after 8 s without a word, from its variables. usage: narrate_still SECONDS
narrate_still() {
    local n list=()
    if [ ${#running[@]} -gt 0 ]; then
        for n in "${!running[@]}"; do list+=("${running[$n]} ($((SECONDS - started[$n])) s)"); done
        say "still running: $(printf '%s\n' "${list[@]}" | sort | paste -sd , | sed 's/,/, /g')"
    else
        say "still at it after $1 s${last_line:+: ${last_line:0:100}}"
    fi
}

# The one most likely reason for a failed apt-get, from its output (the file).
apt_hint() {
    local cause
    if grep -q '^sudo: ' "$1"; then
        cause="sudo did not make this user root: run this as root, or as a user who may use sudo"
    elif grep -q 'Permission denied\|are you root' "$1"; then
        cause="apt-get needs root: run this as root, or as a user who may use sudo"
    elif grep -q 'Could not get lock' "$1"; then
        cause="another apt-get or dpkg is at work (an automatic update?): run this again once it is done"
    elif grep -q 'is expired\|is not valid yet' "$1"; then
        cause="the archive's Release file is out of date (a mirror snapshot?): use another mirror, or accept it with apt-get -o Acquire::Check-Valid-Until=false update"
    elif grep -q 'Temporary failure resolving\|Could not resolve\|unable to resolve\|Failed to fetch\|Failed getting release file\|Couldn.t download\|Unable to connect\|Could not connect\|Network is unreachable\|No route to host\|Connection timed out\|Connection failed' "$1"; then
        cause="no network: apt-get could not reach the archive (check the connection, or a proxy)"
    elif grep -q 'Unable to locate package\|has no installation candidate' "$1"; then
        cause="the package lists do not have it: no Debian 12 or 13 archive in /etc/apt/sources.list*, or its lists could not be fetched"
    elif grep -q 'No space left on device' "$1"; then
        cause="the disk is full"
    elif grep -q 'dpkg was interrupted' "$1"; then
        cause="an earlier install was interrupted: run dpkg --configure -a as root"
    else
        return 0
    fi
    echo "${0##*/}: most likely cause: $cause" >&2
}

# usage: ensure_packages PACKAGE...
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    # The same two commands whoever runs them, so a user without sudo gets what root gets.
    # apt-get waits for another one to finish rather than failing at once.
    local wait=(-o DPkg::Lock::Timeout=600)
    local update=(apt-get "${wait[@]}" update)
    local install=(apt-get "${wait[@]}" install -y --no-install-recommends "${missing[@]}")
    local as=(env DEBIAN_FRONTEND=noninteractive)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            as=(sudo "${as[@]}") # sudo asks for the password itself where it needs one
        else
            echo "Missing packages. Install them as root, then run this again:" >&2
            echo "  su -c '${update[*]} && ${install[*]}'" >&2
            exit 1
        fi
    fi
    say "installing ${#missing[@]} Debian packages and what they need: ${missing[*]}"
    mkdir -p "$talvenor_source/build"
    : >"$talvenor_source/build/apt.log"
    apt_run "${as[@]}" "${update[@]}"
    apt_run "${as[@]}" "${install[@]}"
}

# Runs an apt-get command at a readable pace; if it fails, says why and exits. The whole
# output is kept beside the builds: an update that could not fetch the lists only warns, and
# the install's failure is its consequence. usage: apt_run COMMAND...
apt_run() {
    local log=$talvenor_source/build/apt.log status=0
    "$@" 2>&1 | tee -a "$log" | narrate --paced || status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] && return 0
    echo "${0##*/}: apt-get failed (exit status $status; its output is in ${log#"$PWD"/})" >&2
    apt_hint "$log"
    exit 1
}

build_packages=(cmake make g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libglib2.0-dev
    fonts-dejavu-core)
# What the program needs at run time beyond its libraries: the .deb recommends it too.
run_packages=(qt6-wayland)
# What makes the .deb: dpkg-shlibdeps computes its dependencies, from what file finds.
package_packages=(dpkg-dev file)
test_packages=(googletest libgtest-dev libgmock-dev clang-format clang-tidy
    xvfb openbox xdotool wmctrl x11-utils imagemagick e2fsprogs
    weston mutter gdb kwin-wayland qt6-wayland at-spi2-core python3-pyatspi dbus-daemon dbus-bin
    orca speech-dispatcher libfuse3-dev fuse3
    desktop-file-utils appstream lintian dpkg-dev file man-db)
