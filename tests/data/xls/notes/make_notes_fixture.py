"""Makes notes_rules.xls: a workbook with notes (one of them longer than a record holds) and
conditional formats, written by LibreOffice from an .xlsx made with openpyxl; and
notes_rules.libreoffice.xlsx, what LibreOffice reads back from that .xls, written as .xlsx.

    /usr/bin/python3 make_notes_fixture.py        (needs python3-openpyxl and soffice)
"""
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule, FormulaRule
from openpyxl.styles import Font, PatternFill

HERE = os.path.dirname(os.path.abspath(__file__))

LONG = "Длинное примечание. " * 700


def source_book(path):
    book = Workbook()
    sheet = book.active
    sheet.title = "Заметки"
    for row in range(1, 11):
        sheet.cell(row, 1, row)
        sheet.cell(row, 2, (row * 37) % 11)
    sheet["A1"].comment = Comment("Проверено", "Анна")
    sheet["B3"].comment = Comment("Second line\nand more", "Boris")
    sheet["C5"].comment = Comment(LONG, "Анна")
    red = PatternFill(start_color="FFFF0000", end_color="FFFF0000", fill_type="solid")
    sheet.conditional_formatting.add(
        "A1:A10", CellIsRule(operator="greaterThan", formula=["5"], fill=red,
                             font=Font(bold=True, color="FF0000FF")))
    sheet.conditional_formatting.add(
        "A1:A10", CellIsRule(operator="between", formula=["2", "$B$1"],
                             font=Font(italic=True, color="FF00FF00")))
    sheet.conditional_formatting.add(
        "B2:B10", FormulaRule(formula=["B2>A2"], font=Font(bold=True, color="FFFF0000")))
    book.save(path)


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "notes_rules.xlsx")
        source_book(source)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile",
                        "--headless", "--convert-to", "xls", "--outdir", work, source],
                       check=True, capture_output=True)
        shutil.copy(os.path.join(work, "notes_rules.xls"), os.path.join(HERE, "notes_rules.xls"))
        os.makedirs(os.path.join(work, "back"))
        subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile",
                        "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir",
                        os.path.join(work, "back"), os.path.join(HERE, "notes_rules.xls")],
                       check=True, capture_output=True)
        shutil.copy(os.path.join(work, "back", "notes_rules.xlsx"),
                    os.path.join(HERE, "notes_rules.libreoffice.xlsx"))
