#!/bin/sh
# Installs the Debian packages that building, running, testing and fuzzing Gridora need.
# Does nothing when they are all present already.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
qtbase5-dev
libbenchmark-dev
libzip-dev
libxlsxwriter-dev
nlohmann-json3-dev
clang
libclang-rt-14-dev
xvfb
xauth
imagemagick
python3
python3-openpyxl
python3-xlsxwriter
"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    $SUDO apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
