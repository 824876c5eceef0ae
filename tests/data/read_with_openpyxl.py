"""Prints every non-empty cell of a workbook as openpyxl reads it, formulas and cached values.

    python3 read_with_openpyxl.py book.xlsx

One line of JSON: "<sheet>!<cell>/<0 for formulas, 1 for cached values>" -> [data type, value],
and "sheets" -> the sheet names in order. Exits with 77 when openpyxl is not installed.
"""
import json
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(77)

out = {}
for data_only in (False, True):
    book = openpyxl.load_workbook(sys.argv[1], data_only=data_only)
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    key = "%s!%s/%d" % (sheet.title, cell.coordinate, data_only)
                    out[key] = [cell.data_type, cell.value]
    out["sheets"] = book.sheetnames
print(json.dumps(out, ensure_ascii=False, sort_keys=True))
