"""Makes the workbook of defined names that tests/tst_definednames.cpp opens, and the values
LibreOffice computes for it.

    /usr/bin/python3 make_names.py

Writes names.xlsx (openpyxl: formulas without values), has LibreOffice recompute it into
names.libreoffice.xlsx, and writes names.expected: one line per formula cell,
"<sheet>!<cell>\t<formula>\t<value LibreOffice computed>".
"""
import os
import shutil
import subprocess
import tempfile

import openpyxl
from openpyxl.workbook.defined_name import DefinedName

HERE = os.path.dirname(os.path.abspath(__file__))

book = openpyxl.Workbook()
data = book.active
data.title = "Data"
for row, (code, city, amount) in enumerate(
        [("SVO", "Moscow", 10), ("LED", "Saint Petersburg", 20), ("KZN", "Kazan", 30)], start=1):
    data.cell(row, 1, code)
    data.cell(row, 2, city)
    data.cell(row, 3, amount)
defines = book.create_sheet("Defines")
defines["A1"] = 7

names = [
    # name, formula, sheet index or None, hidden
    ("rate", "0.05", None, False),
    ("AirportCode", "Data!$A$1:$B$3", None, False),
    ("NR_To_A1", "Defines!$A$1", 1, False),
    ("Total", "SUM(Data!$C$1:$C$3)", None, False),
    ("Double", "Total*2", None, False),
    ("Local", "1", None, False),
    ("Local", "2", 0, False),
    ("Cell1", "Data!$C$2", None, False),
    ("Amounts", "Data!$C$1:$C$3", None, False),
    ("_xlnm._FilterDatabase", "Data!$A$1:$C$3", 0, True),
]
for name, formula, sheet, hidden in names:
    defined = DefinedName(name, attr_text=formula, hidden=hidden or None)
    if sheet is not None:
        defined.localSheetId = sheet
    book.defined_names.append(defined)

formulas = [
    ("Data", "E1", "=rate*100"),
    ("Data", "E2", '=VLOOKUP("LED",AirportCode,2,FALSE)'),
    ("Data", "E3", "=Defines!NR_To_A1+1"),
    ("Data", "E4", "=Total"),
    ("Data", "E5", "=Double+Local"),
    ("Data", "E6", "=Cell1*2"),
    ("Data", "E7", "=SUM(Amounts)+rate"),
    ("Data", "E8", "=COUNT(Amounts)"),
    ("Defines", "B1", "=Local"),
    ("Defines", "B2", "=NR_To_A1*3"),
    ("Defines", "B3", "=INDEX(AirportCode,3,1)"),
]
for sheet, cell, formula in formulas:
    book[sheet][cell] = formula
book.save(os.path.join(HERE, "names.xlsx"))

with tempfile.TemporaryDirectory() as work:
    subprocess.run(["soffice", "--headless", "--calc", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                    "--outdir", work, os.path.join(HERE, "names.xlsx")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy(os.path.join(work, "names.xlsx"), os.path.join(HERE, "names.libreoffice.xlsx"))

computed = openpyxl.load_workbook(os.path.join(HERE, "names.libreoffice.xlsx"), data_only=True)
with open(os.path.join(HERE, "names.expected"), "w", encoding="utf-8") as out:
    for sheet, cell, formula in formulas:
        value = computed[sheet][cell].value
        if isinstance(value, float) and value == int(value):
            value = int(value)
        out.write("%s!%s\t%s\t%s\n" % (sheet, cell, formula, value))
