# Sourced by scripts/run and scripts/test: installs the Debian packages that are missing.
# usage: ensure_packages PACKAGE...
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            apt=(sudo "${apt[@]}") # sudo asks for the password itself where it needs one
        else
            echo "Missing packages. Install them as root, then run this again:" >&2
            echo "  su -c 'apt-get install ${missing[*]}'" >&2
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    "${apt[@]}" update -qq
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_packages=(cmake make g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libglib2.0-dev
    fonts-dejavu-core)
