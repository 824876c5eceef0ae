"""Makes the workbook of sheet spans (Лист1:Лист3!A1) that tests/tst_definednames.cpp opens, and
the values LibreOffice computes for it. (LibreOffice reads no quoted span such as
'Лист 2:Лист3'!B1: the tests check that form on their own.)

    /usr/bin/python3 make_sheet_spans.py

Also unions in arguments, (B1,B2,B3), and the blank that intersects ranges.

Writes sheet_spans.xlsx (openpyxl: formulas without values) and sheet_spans.expected: one line per
formula cell, "<sheet>!<cell>\t<formula>\t<value LibreOffice computed>".
"""
import os
import subprocess
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

book = openpyxl.Workbook()
sheets = [book.active]
sheets[0].title = "Лист1"
sheets.append(book.create_sheet("Лист 2"))
sheets.append(book.create_sheet("Лист3"))
total = book.create_sheet("Итог")
for number, sheet in enumerate(sheets, start=1):
    sheet["A1"] = number
    sheet["B1"] = number * 10
    sheet["A2"] = number + 0.5
    sheet["B2"] = "text"

formulas = [
    ("A1", "=SUM(Лист1:Лист3!A1)"),
    ("A2", "=SUM(Лист1:Лист3!A1:B2)"),
    ("A3", "=AVERAGE(Лист1:Лист3!A1:B1)"),
    ("A4", "=COUNT(Лист1:Лист3!A1:B2)"),
    ("A5", "=COUNTA(Лист1:Лист3!A1:B2)"),
    ("A6", "=MAX(Лист1:Лист3!A2)"),
    ("A7", "=MIN(Лист1:Лист3!B1)"),
    ("A8", "=PRODUCT(Лист1:Лист3!A1)"),
    ("A9", "=SUM(Лист3:Лист1!A1,100)"),
    # Unions in arguments and the intersecting blank, over D1:F3 of the same sheet.
    ("A11", "=AVERAGE((D1,D2,D3))"),
    ("A12", "=SUM((D1:D3,F1:F3))"),
    ("A13", "=SUM(D1:F3 E1:E3)"),
    ("A14", "=D1:F1 E1:E3"),
    ("A15", "=COUNT((D1,E1:F2))"),
    ("A16", "=SUM(D1:D3 F1:F3)"),
    ("A17", "=MAX((D1:D3,F3),E2)"),
]
for row in range(1, 4):
    for col, letter in enumerate("DEF"):
        total["%s%d" % (letter, row)] = row * 3 + col
for cell, formula in formulas:
    total[cell] = formula
path = os.path.join(HERE, "sheet_spans.xlsx")
book.save(path)

with tempfile.TemporaryDirectory() as work:
    subprocess.run(["soffice", "--headless", "--calc", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                    "--outdir", work, path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    computed = openpyxl.load_workbook(os.path.join(work, "sheet_spans.xlsx"), data_only=True)

# Where LibreOffice and gnumeric (ssconvert --recalc) differ, the value taken: ranges with no
# cell in common are #NULL! to gnumeric, as the format defines that error, and #REF! to
# LibreOffice.
DISAGREEMENTS = {"A16": "#NULL!"}

with open(os.path.join(HERE, "sheet_spans.expected"), "w", encoding="utf-8") as out:
    for cell, formula in formulas:
        value = DISAGREEMENTS.get(cell, computed["Итог"][cell].value)
        if isinstance(value, float) and value == int(value):
            value = int(value)
        out.write("Итог!%s\t%s\t%s\n" % (cell, formula, value))
