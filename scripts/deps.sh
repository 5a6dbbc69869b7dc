# Shared by scripts/run and scripts/test: installs Debian packages that are missing.
# shellcheck shell=bash

zorblin_build_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-screensaver0-dev
)
# What the program needs at run time beyond its libraries: a CJK font for the Chinese interface.
zorblin_run_packages=(
    fonts-wqy-microhei
)
zorblin_test_packages=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb openbox xdotool x11-utils x11-apps dbus dbus-x11 imagemagick
    clang libclang-rt-14-dev
    e2fsprogs mount
    # The Debian package test: cpack's DEB generator with dpkg-shlibdeps, file, and the metainfo check.
    dpkg-dev file appstream
    # The desktops the end-to-end tests run the pet on, and xhost to let the tests into XWayland.
    xfwm4 mutter kwin-x11 kwin-wayland xwayland x11-xserver-utils
)

zorblin_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local apt=(apt-get install -y --no-install-recommends "${missing[@]}")
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get update -qq
        DEBIAN_FRONTEND=noninteractive "${apt[@]}"
    elif command -v sudo >/dev/null 2>&1; then
        sudo DEBIAN_FRONTEND=noninteractive apt-get update -qq
        sudo DEBIAN_FRONTEND=noninteractive "${apt[@]}"
    else
        echo "Zorblin needs these Debian packages, and neither root nor sudo is available to install them:" >&2
        echo "    ${apt[*]}" >&2
        echo "Run that line as root, then run this script again." >&2
        exit 1
    fi
}
