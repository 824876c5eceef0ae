#!/usr/bin/python3
"""Makes the workbooks of array formulas and of references to other workbooks that
tests/tst_arrayformulas.cpp opens, and the values LibreOffice computes for the array formulas.

    /usr/bin/python3 make_arrays.py

arrays.xlsx (openpyxl: formulas without values) holds array formulas over blocks and in single
cells, and plain formulas that read the cells of a block. LibreOffice headless recalculates it on
load (a private profile says so) and saves it; its cached values, read back with openpyxl, go to
arrays.expected: one line per cell, "<cell>\t<value>", booleans as TRUE and FALSE.

external.xlsx holds formulas that read another workbook ([1]Лист1!A1, '[book.xlsx]Sheet0'!A1,
[1]!Name) with the values that workbook's program cached, as files from other programs carry
them. openpyxl writes no cached values: they are put into the sheet part afterwards.
"""
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Массивы"
for row, (a, b) in enumerate([(1, 4), (2, 5), (3, 6)], start=1):
    sheet.cell(row, 1, a)
    sheet.cell(row, 2, b)

ARRAYS = [
    ("C1:C3", "=A1:A3*B1:B3"),
    ("E1", "=SUM(A1:A3*B1:B3)"),
    ("G1:I1", "=TRANSPOSE(A1:A3)"),
    ("D5:E6", "=A1:B2+10"),
    # A block larger than the result: the cell beyond it is #N/A.
    ("C5:C8", "=A1:A3*2"),
    ("G5:G7", '=A1:A3&"x"'),
    ("H5:H7", "=A1:A3>1"),
    # A single row serves every row of the block.
    ("J1:K2", "={1,2}*A1"),
    ("E9", "=SUMPRODUCT((A1:A3>1)*B1:B3)"),
]
PLAIN = [
    ("F5", "=SUM(C1:C3)"),
    ("F6", "=C2+E1"),
]
for block, formula in ARRAYS:
    first = block.split(":")[0]
    # openpyxl 3.0 marks an array formula by the attributes of its formula element.
    sheet[first] = formula
    sheet.formula_attributes[first] = {"t": "array", "ref": block}
for cell, formula in PLAIN:
    sheet[cell] = formula
path = os.path.join(HERE, "arrays.xlsx")
book.save(path)


def cells_of(block):
    first, _, last = block.partition(":")
    last = last or first
    (c1, r1), (c2, r2) = [openpyxl.utils.cell.coordinate_from_string(x) for x in (first, last)]
    for row in range(r1, r2 + 1):
        for col in range(openpyxl.utils.column_index_from_string(c1),
                         openpyxl.utils.column_index_from_string(c2) + 1):
            yield openpyxl.utils.get_column_letter(col) + str(row)


with tempfile.TemporaryDirectory() as work:
    profile = os.path.join(work, "profile")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as xcu:
        xcu.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                  'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                  'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                  '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                  '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
                  '</oor:items>\n')
    out = os.path.join(work, "out")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--norestore", "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", out,
                    path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copyfile(os.path.join(out, "arrays.xlsx"), os.path.join(HERE, "arrays.libreoffice.xlsx"))
# LibreOffice caches the booleans of an array as the numbers 0 and 1 (t="n"); it shows them, as
# gnumeric computes and caches them, as FALSE and TRUE, which the values taken are.
DISAGREEMENTS = {"H5": "FALSE", "H6": "TRUE", "H7": "TRUE"}
computed = openpyxl.load_workbook(os.path.join(HERE, "arrays.libreoffice.xlsx"), data_only=True)
with open(os.path.join(HERE, "arrays.expected"), "w", encoding="utf-8") as out:
    cells = [c for block, _ in ARRAYS for c in cells_of(block)] + [c for c, _ in PLAIN]
    for cell in cells:
        value = DISAGREEMENTS.get(cell, computed["Массивы"][cell].value)
        if isinstance(value, bool):
            value = "TRUE" if value else "FALSE"
        elif isinstance(value, float) and value == int(value):
            value = int(value)
        out.write("%s\t%s\n" % (cell, value))

# Formulas reading other workbooks, with cached values of every kind.
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Ссылки"
EXTERNAL = [
    ("A1", "=[1]Лист1!A1", "n", "42"),
    ("A2", "='[book.xlsx]Sheet0'!B2*2", "str", "текст"),
    ("A3", "=[1]!Ставка", "n", "0.125"),
    ("A4", "=SUM([1]Лист1!A1:A3)+A6", "n", "7.5"),
    ("A5", "=[2]Лист1!C1", "e", "#REF!"),
    ("A6", "=1+1", None, None),
]
for cell, formula, _, _ in EXTERNAL:
    sheet[cell] = formula
external = os.path.join(HERE, "external.xlsx")
book.save(external)
with zipfile.ZipFile(external) as source:
    parts = {name: source.read(name) for name in source.namelist()}
xml = parts["xl/worksheets/sheet1.xml"].decode("utf-8")
for cell, _, kind, value in EXTERNAL:
    if kind is None:
        continue
    typed = '' if kind == "n" else ' t="%s"' % kind
    xml, count = re.subn(r'<c r="%s"([^>]*)><f>(.*?)</f><v\s*/?>(</v>)?' % cell,
                         lambda m: '<c r="%s"%s%s><f>%s</f><v>%s</v>' % (
                             cell, m.group(1), typed, m.group(2), value), xml)
    assert count == 1, cell
parts["xl/worksheets/sheet1.xml"] = xml.encode("utf-8")
with zipfile.ZipFile(external, "w", zipfile.ZIP_DEFLATED) as target:
    for name, content in parts.items():
        target.writestr(name, content)
