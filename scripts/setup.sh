#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git python3
    qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-qpa-plugins libgl-dev
    libhidapi-dev libudev-dev
    libgtest-dev libgmock-dev googletest
    clang clang-14 libclang-rt-14-dev clang-format
    xvfb xauth x11-utils imagemagick fonts-dejavu-core libxcb1-dev openbox
    desktop-file-utils appstream lintian dpkg-dev fakeroot file groff-base
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
echo "setup: all packages present"
