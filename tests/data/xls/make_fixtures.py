#!/usr/bin/python3
"""Makes the .xls fixtures of the legacy reader's tests, and what LibreOffice reads from them.

openpyxl writes features.xlsx; LibreOffice (soffice --headless) converts it to features.xls
(Excel 97-2003), and exports every sheet of each .xls as CSV
twice: the values (features.<sheet>.values.csv) and the formulas (features.<sheet>.formulas.csv). LibreOffice
no longer writes Excel 5.0/95, so gnumeric's ssconvert makes features95.xls, from the same
workbook in Latin letters since it writes such files in one code page only.
The tests compare what the reader gives with these. Run once; commit the results.
"""
import csv
import datetime
import glob
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName

HERE = os.path.dirname(os.path.abspath(__file__))


def make_xlsx(path):
    wb = Workbook()
    values = wb.active
    values.title = "Значения"
    rows = [
        [1, 2.5, -3, "текст", True],
        [1e20, 0.1, 123456789, "Привет, мир", False],
        [0.000015, -0.5, 7, 'кавычки "внутри"', None],
    ]
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row, start=1):
            if value is not None:
                values.cell(row=r, column=c, value=value)
    # A string longer than one record: the shared string table continues it in CONTINUE records.
    values["A5"] = "Длинная строка " + "абвгдеёжзи" * 700
    values["B5"] = "после длинной"
    values["A6"] = datetime.date(2024, 2, 29)
    values["A6"].number_format = "DD.MM.YYYY"
    values["B6"] = 1234.5
    values["B6"].number_format = "0.00"
    values["C6"] = 0.25
    values["C6"].number_format = "0%"
    values["A7"] = "жирный"
    values["A7"].font = Font(bold=True)
    values["B7"] = "курсив"
    values["B7"].font = Font(italic=True, color="FFFF0000")
    values["C7"] = 42
    values["C7"].fill = PatternFill("solid", fgColor="FFFFFF00")
    values["D7"] = "0012"
    values["A8"] = "=1/0"
    values["B8"] = "=NA()"

    formulas = wb.create_sheet("Формулы")
    for r in range(1, 6):
        formulas.cell(row=r, column=1, value=r * 10)
        formulas.cell(row=r, column=2, value=r)
        # A column of formulas that differ only by their row: written as one shared formula.
        formulas.cell(row=r, column=3, value="=A%d*B%d+1" % (r, r))
    cases = [
        "=SUM(A1:A5)",
        "=IF(A1>15,\"больше\",\"меньше\")",
        "=CHOOSE(2,\"a\",\"b\",\"c\")",
        "=VLOOKUP(30,A1:B5,2,FALSE())",
        "=Значения!A1+1",
        "='Лист с пробелом'!B2*2",
        "=SUM(Значения!A1:C1)",
        "=SUM({1,2;3,4})",
        "=ROUND(PI(),2)",
        "=CONCATENATE(\"a\",\"b\",Значения!D1)",
        "=A1&\"x\"",
        "=-A2%",
        "=ISNA(NA())",
        "=IF(A1,,1)",
        "=A1 + B1",
        "=COUNTIF(A1:A5,\">20\")",
        "=Ставка*2",
        "=SUM(B:B)",
        "=MAX(A1:A5)-MIN(A1:A5)",
        "=AVERAGE(A1:A5,B1:B5)",
        "=IFERROR(1/0,\"нет\")",
        "=$A$1+A$2+$A3",
        "=AND(A1>0,OR(B1=1,B2=3))",
        "=TRUE()",
        "=DATE(2024,1,31)",
        "=(A1+A2)*A3",
        "=LEN(\"строка\")",
        "=SUMPRODUCT(A1:A5,B1:B5)",
        "=INDEX(A1:B5,3,2)",
        "=2^10",
    ]
    for i, formula in enumerate(cases, start=1):
        formulas.cell(row=i, column=5, value=formula)
    # An array formula over three cells.
    formulas["G1"] = "=A1:A3*2"
    formulas.formula_attributes["G1"] = {"t": "array", "ref": "G1:G3"}

    space = wb.create_sheet("Лист с пробелом")
    space["B2"] = 21
    space["A1"] = "третий лист"

    wb.defined_names.append(DefinedName("Ставка", attr_text="'Лист с пробелом'!$B$2"))
    wb.save(path)


CYRILLIC = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
LATIN = ["a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
         "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"]


def latin(text):
    out = []
    for c in text:
        lower = c.lower()
        if lower in CYRILLIC:
            t = LATIN[CYRILLIC.index(lower)]
            out.append(t.capitalize() if c != lower else t)
        else:
            out.append(c)
    return "".join(out)


def make_latin_xlsx(source, path):
    """The same workbook in Latin letters: gnumeric writes Excel 95 text in one code page only."""
    from openpyxl import load_workbook
    wb = load_workbook(source)
    for ws in wb.worksheets:
        ws.title = latin(ws.title)
        for row in ws.iter_rows():
            for cell in row:
                if isinstance(cell.value, str):
                    # Excel 95 holds at most 255 characters in a cell.
                    cell.value = latin(cell.value)[:255]
    for name in wb.defined_names.definedName:
        name.name = latin(name.name)
        name.attr_text = latin(name.attr_text)
    wb.save(path)


def convert(source, target_filter, outdir):
    subprocess.run(["soffice", "--headless", "--convert-to", target_filter, "--outdir", outdir,
                    source], check=True, capture_output=True)


def export_csv(xls, stem, work):
    # Token 9 false: values as stored, not as shown; token 10: formulas instead of values;
    # token 12 -1: every sheet, each to a file of its own.
    for kind, formulas in (("values", "false"), ("formulas", "true")):
        out = os.path.join(work, kind)
        os.makedirs(out, exist_ok=True)
        options = "44,34,76,1,,1033,false,true,false,%s,false,-1" % formulas
        convert(xls, "csv:Text - txt - csv (StarCalc):" + options, out)
        for path in glob.glob(os.path.join(out, "*.csv")):
            sheet = os.path.basename(path)[len(stem) + 1:-4]
            shutil.copy(path, os.path.join(HERE, "%s.%s.%s.csv" % (stem, sheet, kind)))


def main():
    with tempfile.TemporaryDirectory() as work:
        xlsx = os.path.join(work, "features.xlsx")
        make_xlsx(xlsx)
        convert(xlsx, "xls:MS Excel 97", work)
        shutil.copy(os.path.join(work, "features.xls"), os.path.join(HERE, "features.xls"))
        export_csv(os.path.join(HERE, "features.xls"), "features", os.path.join(work, "a"))
        # LibreOffice no longer writes Excel 5.0/95 files; gnumeric does.
        latin_xlsx = os.path.join(work, "latin.xlsx")
        make_latin_xlsx(xlsx, latin_xlsx)
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", latin_xlsx,
                        os.path.join(HERE, "features95.xls")], check=True, capture_output=True)
        export_csv(os.path.join(HERE, "features95.xls"), "features95", os.path.join(work, "b"))


if __name__ == "__main__":
    main()
