#!/bin/sh
# Installs the Debian packages that building, running, testing and fuzzing Gridora need.
# Does nothing when they are all present already.
#
# libreoffice-calc-nogui and gnumeric are real spreadsheet programs: they computed the expected
# formula values in tests/data/formulas (see its README) and serve the tests that check saved
# workbooks in a real reader. Those tests skip with a message where a program is missing, so the
# build needs neither; they are installed here so that CI and every developer run those checks.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
qtbase5-dev
qttranslations5-l10n
libbenchmark-dev
libzip-dev
libgsf-1-dev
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
libreoffice-calc-nogui
gnumeric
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
