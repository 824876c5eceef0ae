#!/bin/sh
# Times the whole-process conversion of a workbook of 1,000,000 cells (open, recalculate, save)
# by gridora --convert, gnumeric's ssconvert and LibreOffice, each where installed: wall and CPU
# seconds (CPU time tells more on a busy machine) and peak resident memory.
#
#   scripts/time-convert.sh [GRIDORA] [CELLS]
#
# GRIDORA defaults to build/gridora; CELLS to 1000000 (25 columns: 60 % numbers, 30 % short
# texts, 10 % formulas, as the files benchmark writes them).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GRIDORA=${1:-$ROOT/build/gridora}
CELLS=${2:-1000000}
WORK=$(mktemp -d)
# The Debian interpreter, which has the Debian python3-xlsxwriter.
PYTHON=${PYTHON:-/usr/bin/python3}
trap 'rm -rf "$WORK"' EXIT

"$PYTHON" - "$WORK/input.xlsx" "$CELLS" <<'PY'
import sys
import xlsxwriter
path, cells = sys.argv[1], int(sys.argv[2])
columns = 25
book = xlsxwriter.Workbook(path)
sheet = book.add_worksheet("Данные")
for row in range(cells // columns):
    for col in range(columns):
        kind = (row * columns + col) % 10
        if kind == 9:
            sheet.write_formula(row, col, "=A%d*2+B%d" % (row + 1, row + 1), 0)
        elif kind >= 6:
            sheet.write_string(row, col, "текст %d" % ((row + col) % 5000))
        else:
            value = (row * 37 + col) % 100000 / 8.0
            sheet.write_number(row, col, value)
book.close()
PY
echo "input: $CELLS cells, $(du -k "$WORK/input.xlsx" | cut -f1) KB"

# Runs a command and prints its wall time and peak memory (from wait4, through python).
measure() {
    name=$1
    shift
    "$PYTHON" - "$name" "$@" <<'PY'
import os, subprocess, sys, time
name, command = sys.argv[1], sys.argv[2:]
start = time.monotonic()
process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(process.pid, 0)
seconds = time.monotonic() - start
code = os.waitstatus_to_exitcode(status)
cpu = usage.ru_utime + usage.ru_stime
print("%-10s %6.2f s wall  %6.2f s CPU  %6.0f MB peak  exit %d"
      % (name, seconds, cpu, usage.ru_maxrss / 1024, code))
PY
}

measure gridora "$GRIDORA" --convert "$WORK/input.xlsx" "$WORK/gridora.xlsx"
if command -v ssconvert >/dev/null 2>&1; then
    measure ssconvert ssconvert --recalc "$WORK/input.xlsx" "$WORK/ssconvert.xlsx"
fi
if command -v soffice >/dev/null 2>&1; then
    mkdir -p "$WORK/soffice"
    measure soffice soffice --headless -env:UserInstallation="file://$WORK/profile" \
        --convert-to xlsx --outdir "$WORK/soffice" "$WORK/input.xlsx"
fi
