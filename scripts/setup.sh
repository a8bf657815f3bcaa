#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git python3
    qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-qpa-plugins libgl-dev
    libhidapi-dev libudev-dev
    umockdev libumockdev-dev gir1.2-umockdev-1.0 python3-gi libsystemd-dev dbus python3-dbusmock python3-dbus
    libgtest-dev libgmock-dev googletest
    clang clang-14 libclang-rt-14-dev clang-format
    xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-noto-cjk qt6-translations-l10n
    libxcb1-dev openbox
    at-spi2-core python3-pyatspi
    desktop-file-utils appstream lintian dpkg-dev fakeroot file groff-base
    wine wine64 xdotool
    nsis osslsigncode openssl zip unzip
    libgcrypt20-dev minisign
)
# The Windows cross toolchain; its recommendations (the win32-thread compilers, extra
# runtimes) are not needed.
bare_packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    libgcrypt-mingw-w64-dev)

missing_in() {  # package names...: prints those not installed
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || echo "$p"
    done
}

mapfile -t missing < <(missing_in "${packages[@]}")
mapfile -t missing_bare < <(missing_in "${bare_packages[@]}")

if ((${#missing[@]} + ${#missing_bare[@]})); then
    echo "setup: installing ${missing[*]} ${missing_bare[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    if ((${#missing[@]})); then
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
    if ((${#missing_bare[@]})); then
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
            "${missing_bare[@]}" >/dev/null
    fi
fi
echo "setup: all packages present"
