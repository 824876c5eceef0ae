"""Makes the workbook of tables that tests/tst_tables.cpp opens, and the values LibreOffice
computes for it.

    /usr/bin/python3 make_tables.py

Writes tables.xlsx (openpyxl: tables, and formulas without values), has LibreOffice recompute
it into tables.libreoffice.xlsx, and writes tables.expected: one line per formula cell,
"<sheet>!<cell>\t<formula>\t<value LibreOffice computed>".

LibreOffice reads a single special item without its own brackets (Sales[#Headers], Sales[#All])
as something else than the same item in brackets (Sales[[#Headers]]), which it computes as
other programs do; the test holds those cells to the bracketed form's value. It reads no "@"
in a file, where the format writes [#This Row] instead, so the fixture has none.
"""
import os
import shutil
import subprocess
import tempfile

import openpyxl
from openpyxl.worksheet.table import Table, TableColumn, TableFormula, TableStyleInfo

HERE = os.path.dirname(os.path.abspath(__file__))

book = openpyxl.Workbook()
data = book.active
data.title = "Data"
rows = [("Item", "Qty", "Price", "Line Total"),
        ("pen", 3, 1.5, None),
        ("book", 2, 12, None),
        ("lamp", 1, 30, None),
        ("cup", 4, 2.25, None)]
for r, values in enumerate(rows, start=1):
    for c, value in enumerate(values, start=1):
        if value is not None:
            data.cell(r, c, value)
for r in range(2, 6):
    data.cell(r, 4, "=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]")
# The totals row.
data["A6"] = "Total"
data["B6"] = "=SUBTOTAL(109,Sales[Qty])"
data["D6"] = "=SUBTOTAL(109,Sales[Line Total])"
sales = Table(displayName="Sales", ref="A1:D6", totalsRowCount=1)
sales.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
sales.tableColumns = [TableColumn(id=i + 1, name=name) for i, name in enumerate(rows[0])]
sales.tableColumns[0].totalsRowLabel = "Total"
sales.tableColumns[1].totalsRowFunction = "sum"
sales.tableColumns[3].totalsRowFunction = "sum"
sales.tableColumns[3].calculatedColumnFormula = TableFormula(
    attr_text="Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]")
data.add_table(sales)

rates_sheet = book.create_sheet("Rates")
rate_rows = [("Code", "#Rate", "Unit [kg]"),
             ("A", 0.5, 10),
             ("B", 0.25, 20),
             ("C", 0.125, 40)]
for r, values in enumerate(rate_rows, start=1):
    for c, value in enumerate(values, start=1):
        rates_sheet.cell(r, c, value)
rates = Table(displayName="Rates", ref="A1:C4")
rates.tableColumns = [TableColumn(id=i + 1, name=name) for i, name in enumerate(rate_rows[0])]
rates_sheet.add_table(rates)

formulas = [
    ("Data", "D2", "=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]"),
    ("Data", "D5", "=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]"),
    ("Data", "B6", "=SUBTOTAL(109,Sales[Qty])"),
    ("Data", "D6", "=SUBTOTAL(109,Sales[Line Total])"),
    ("Data", "F1", "=SUM(Sales[Qty])"),
    ("Data", "F2", "=SUM(Sales[Line Total])"),
    ("Data", "F3", "=COUNTA(Sales[#Headers])"),
    ("Data", "F4", "=COUNTA(Sales[#All])"),
    ("Data", "F5", "=SUM(Sales[#Totals])"),
    ("Data", "F6", "=SUM(Sales[[#Data],[Qty]:[Price]])"),
    ("Data", "F7", "=COUNTA(Sales[[#Headers],[#Data],[Item]])"),
    ("Data", "F8", "=SUM(Sales[[Qty]:[Line Total]])"),
    ("Data", "F9", "=INDEX(Sales[Item],2)"),
    ("Data", "F10", "=SUM(Sales[[#Totals],[Qty]])"),
    ("Data", "F11", "=ROWS(Sales[#Data])"),
    ("Data", "F12", "=COLUMNS(Sales[#All])"),
    ("Data", "F13", "=SUM(Rates['#Rate])"),
    ("Data", "F14", "=SUM(Rates[Unit '[kg']])"),
    ("Data", "F15", "=VLOOKUP(\"B\",Rates,2,FALSE)"),
    ("Data", "F16", "=SUMPRODUCT(Rates['#Rate],Rates[Unit '[kg']])"),
    ("Data", "F17", "=INDEX(Sales[#Headers],1,4)"),
    ("Data", "F18", "=SUM(Sales[[#Headers],[#Data],[Qty]])"),
    ("Data", "F19", "=COUNTA(Sales[[#Headers]])"),
    ("Data", "F20", "=COUNTA(Sales[[#All]])"),
    ("Data", "F21", "=SUM(Sales[[#Totals]])"),
    ("Data", "F22", "=ROWS(Sales[[#Data]])"),
    ("Data", "F23", "=INDEX(Sales[[#Headers]],1,4)"),
    ("Data", "G3", "=Sales[[#This Row],[Item]]&\"-\"&Sales[[#This Row],[Qty]:[Price]]"),
    ("Data", "G4", "=Sales[[#This Row],[Qty]]+1"),
    ("Data", "G8", "=Sales[[#This Row],[Qty]]"),
    ("Data", "F24", "=SUM(Sales[Qty],Sales[Price])"),
    ("Data", "F25", "=SUM(Sales)"),
    ("Rates", "E1", "=COUNT(Sales[[#All],[Qty]:[Price]])"),
    ("Rates", "E2", "=Rates[[#Headers],[Code]]&MAX(Sales[Price])"),
]
for sheet, cell, formula in formulas:
    book[sheet][cell] = formula
book.save(os.path.join(HERE, "tables.xlsx"))

with tempfile.TemporaryDirectory() as work:
    profile = os.path.join(work, "profile")
    user = os.path.join(profile, "user")
    os.makedirs(user)
    # Recalculate on load always, instead of trusting caches (openpyxl leaves none).
    with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as xcu:
        xcu.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                  'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                  'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                  '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                  '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
                  '</oor:items>\n')
    out = os.path.join(work, "out")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--norestore", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                    "--outdir", out, os.path.join(HERE, "tables.xlsx")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy(os.path.join(out, "tables.xlsx"), os.path.join(HERE, "tables.libreoffice.xlsx"))

computed = openpyxl.load_workbook(os.path.join(HERE, "tables.libreoffice.xlsx"), data_only=True)
with open(os.path.join(HERE, "tables.expected"), "w", encoding="utf-8") as out:
    for sheet, cell, formula in formulas:
        value = computed[sheet][cell].value
        if isinstance(value, float) and value == int(value):
            value = int(value)
        out.write("%s!%s\t%s\t%s\n" % (sheet, cell, formula, value))
