#!/usr/bin/python3
"""Prints the look of every cell of a workbook's first sheet as openpyxl reads it, as JSON.

    python3 read_styles.py book.xlsx

"<cell>" -> font (name, size, bold, italic, underline, strike, colour), alignment (horizontal,
vertical, wrap, indent, rotation) and borders (side -> [style, colour]). Colours are RRGGBB, or
null for automatic and theme colours. Exits with 77 when openpyxl is not installed.
"""
import json
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(77)


def colour(value):
    if value is None or value.type != "rgb" or not isinstance(value.rgb, str):
        return None
    rgb = value.rgb[-6:].upper()
    return None if rgb == "000000" else rgb


def side(value):
    if value is None or value.style is None:
        return None
    return [value.style, colour(value.color)]


book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
out = {}
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        f = cell.font
        a = cell.alignment
        b = cell.border
        out[cell.coordinate] = {
            "font": [f.name, float(f.sz or 0), bool(f.b), bool(f.i), f.u or None, bool(f.strike),
                     colour(f.color)],
            "alignment": [None if a.horizontal == "general" else a.horizontal,
                          None if a.vertical == "bottom" else a.vertical, bool(a.wrap_text),
                          int(a.indent or 0), int(a.text_rotation or 0)],
            "borders": {name: side(getattr(b, name)) for name in
                        ("left", "right", "top", "bottom", "diagonal")
                        if side(getattr(b, name))},
            "diagonal": [bool(b.diagonalUp), bool(b.diagonalDown)] if side(b.diagonal) else None,
        }
print(json.dumps(out, ensure_ascii=False, sort_keys=True))
