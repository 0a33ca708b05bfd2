# Sourced by the scripts: installs the Debian packages that are missing.
talvenor_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$talvenor_source/scripts/narrate.sh"

# The command line given, as it would run as root here: itself for root, through sudo where
# there is sudo, through su otherwise.
root_line() {
    if [ "$(id -u)" -eq 0 ]; then
        echo "$*"
    elif command -v sudo >/dev/null 2>&1; then
        echo "sudo $*"
    else
        echo "su -c '$*'"
    fi
}

# usage: ensure_packages PACKAGE...
ensure_packages() {
    local missing=() all=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    # apt-get waits for another one to finish rather than failing at once.
    local apt=(apt-get -o DPkg::Lock::Timeout=600) as=(env DEBIAN_FRONTEND=noninteractive)
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            # One password for all three scripts: everything run, test and package need.
            mapfile -t all < <(printf '%s\n' "${build_packages[@]}" "${run_packages[@]}" \
                "${package_packages[@]}" "${test_packages[@]}" | awk '!seen[$0]++')
            echo "Missing packages. Install what run, test and package need as root, then run this again:" >&2
            echo "  $(root_line "${apt[*]} update && ${apt[*]} install -y --no-install-recommends ${all[*]}")" >&2
            exit 1
        fi
        as=(sudo "${as[@]}") # sudo asks for the password itself where it needs one
    fi
    say "installing ${#missing[@]} Debian packages and what they need: ${missing[*]}"
    mkdir -p "$talvenor_source/build"
    : >"$talvenor_source/build/apt.log"
    apt_run "${as[@]}" "${apt[@]}" update
    apt_run "${as[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}

# Runs an apt-get command; if it fails, says why and exits. The whole output is kept beside
# the builds: an update that could not fetch the lists only warns, and the install's failure
# is its consequence. usage: apt_run COMMAND...
apt_run() {
    local log=$talvenor_source/build/apt.log status=0
    "$@" 2>&1 | tee -a "$log" | narrate || status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] && return 0
    say "apt-get failed (exit status $status; its output is in ${log#"$PWD"/})" >&2
    apt_hint "$log"
    exit 1
}

# The most likely cause of a failed apt-get or debootstrap, from its output (the file).
apt_hint() {
    local hints=(
        '^sudo: |Permission denied|are you root' 'not root: run this as root, or as a user who may use sudo'
        'Could not get lock' 'another apt-get or dpkg is at work: run this again once it is done'
        'is expired|is not valid yet' "the archive's Release file is out of date (a mirror snapshot?)"
        'Temporary failure resolving|Could not resolve|Failed to fetch|Unable to connect|Could not connect|unreachable|timed out' 'no network: the archive could not be reached'
        'Unable to locate package|has no installation candidate' 'no Debian 12 or 13 archive in /etc/apt/sources.list*'
    ) i
    for ((i = 0; i < ${#hints[@]}; i += 2)); do
        if grep -qE "${hints[i]}" "$1"; then
            say "most likely cause: ${hints[i + 1]}" >&2
            return 0
        fi
    done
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
