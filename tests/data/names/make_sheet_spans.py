"""Makes the workbook of sheet spans (Лист1:Лист3!A1) that tests/tst_definednames.cpp opens, and
the values LibreOffice computes for it. (LibreOffice reads no quoted span such as
'Лист 2:Лист3'!B1: the tests check that form on their own.)

    /usr/bin/python3 make_sheet_spans.py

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
]
for cell, formula in formulas:
    total[cell] = formula
path = os.path.join(HERE, "sheet_spans.xlsx")
book.save(path)

with tempfile.TemporaryDirectory() as work:
    subprocess.run(["soffice", "--headless", "--calc", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                    "--outdir", work, path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    computed = openpyxl.load_workbook(os.path.join(work, "sheet_spans.xlsx"), data_only=True)

with open(os.path.join(HERE, "sheet_spans.expected"), "w", encoding="utf-8") as out:
    for cell, formula in formulas:
        value = computed["Итог"][cell].value
        if isinstance(value, float) and value == int(value):
            value = int(value)
        out.write("Итог!%s\t%s\t%s\n" % (cell, formula, value))
