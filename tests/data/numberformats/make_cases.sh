#!/bin/sh
# Regenerates cases.tsv beside this script with LibreOffice and gnumeric in an English locale, so
# that both write a point for decimals and a comma between thousands.
set -eu
cd "$(dirname "$0")"
LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= /usr/bin/python3 make_cases.py
