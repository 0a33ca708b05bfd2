# Sourced by scripts/run and scripts/test: installs the Debian packages that are missing.
# usage: ensure_packages PACKAGE...
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    # The same two commands whoever runs them, so a user without sudo gets what root gets.
    local update=(apt-get update -qq)
    local install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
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
    echo "Installing: ${missing[*]}"
    "${as[@]}" "${update[@]}"
    "${as[@]}" "${install[@]}" >/dev/null
}

build_packages=(cmake make g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libglib2.0-dev
    fonts-dejavu-core)
# What the program needs at run time beyond its libraries: the .deb recommends it too.
run_packages=(qt6-wayland)
test_packages=(googletest libgtest-dev libgmock-dev clang-format clang-tidy
    xvfb openbox xdotool wmctrl x11-utils imagemagick
    weston mutter gdb kwin-wayland qt6-wayland at-spi2-core python3-pyatspi dbus-daemon dbus-bin
    desktop-file-utils appstream lintian dpkg-dev file man-db)
