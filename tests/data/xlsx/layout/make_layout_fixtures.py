"""Makes the layout fixtures: a workbook written by openpyxl with column widths, row heights,
merged ranges, frozen panes, hidden sheets, tab colours, notes, links, data validation,
conditional formats and an autofilter; one with sizes and merges outside the format's range; and
the same layout saved again by LibreOffice.

    /usr/bin/python3 make_layout_fixtures.py        (needs python3-openpyxl; soffice for the last one)
"""
import os
import shutil
import subprocess
import tempfile
import zipfile

from openpyxl import Workbook
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule, FormulaRule
from openpyxl.styles import Font, PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.hyperlink import Hyperlink

HERE = os.path.dirname(os.path.abspath(__file__))


def layout_book(path):
    book = Workbook()
    sheet = book.active
    sheet.title = "Отчёт"
    sheet["A1"] = "Квартальный отчёт"
    sheet.merge_cells("A1:D1")
    sheet["A2"] = "Регион"
    sheet["B2"] = "Сумма"
    sheet["C2"] = "Доля"
    sheet["E5"] = "скрытый столбец"
    for row, (region, total) in enumerate([("Север", 120), ("Юг", 80), ("Запад", 45)], 3):
        sheet.cell(row, 1, region)
        sheet.cell(row, 2, total)
        sheet.cell(row, 3, "=B%d/SUM(B3:B5)" % row)
    sheet.merge_cells("A7:B8")
    sheet["A7"] = "Итог"
    sheet.column_dimensions["A"].width = 20
    sheet.column_dimensions["B"].width = 13.5
    sheet.column_dimensions["C"].width = 9.140625
    sheet.column_dimensions["E"].hidden = True
    sheet.row_dimensions[1].height = 30
    sheet.row_dimensions[4].height = 22.5
    sheet.row_dimensions[6].hidden = True
    sheet.freeze_panes = "B3"
    sheet.sheet_properties.tabColor = "FF0070C0"
    sheet["B3"].comment = Comment("Проверено", "Анна")
    sheet["A3"].hyperlink = "https://example.org/sever"
    sheet["A3"].hyperlink.tooltip = "Отчёт по северу"
    sheet["A4"].hyperlink = Hyperlink(ref="A4", location="'Данные'!A1")
    list_rule = DataValidation(type="list", formula1='"Север,Юг,Запад"', allow_blank=True)
    list_rule.add("A10:A20")
    sheet.add_data_validation(list_rule)
    whole_rule = DataValidation(type="whole", operator="between", formula1="0", formula2="1000")
    whole_rule.promptTitle = "Сумма"
    whole_rule.prompt = "Целое от 0 до 1000"
    whole_rule.add("B3:B5")
    sheet.add_data_validation(whole_rule)
    red = PatternFill(start_color="FFFFC7CE", end_color="FFFFC7CE", fill_type="solid")
    sheet.conditional_formatting.add(
        "B3:B5", CellIsRule(operator="greaterThan", formula=["100"], fill=red,
                            font=Font(color="FF9C0006", bold=True)))
    sheet.conditional_formatting.add(
        "C3:C5", FormulaRule(formula=["C3>0.5"], fill=red))
    sheet.auto_filter.ref = "A2:C5"

    data = book.create_sheet("Данные")
    data["A1"] = 1
    data.sheet_properties.tabColor = "FF00B050"
    hidden = book.create_sheet("Скрытый")
    hidden["A1"] = "скрыт"
    hidden.sheet_state = "hidden"
    very = book.create_sheet("Совсем скрытый")
    very["A1"] = "совсем"
    very.sheet_state = "veryHidden"
    book.active = 1
    for each in book.worksheets:
        each.sheet_view.tabSelected = each is data
    book.save(path)


def bad_book(path):
    book = Workbook()
    sheet = book.active
    sheet.title = "Плохой"
    sheet["A1"] = "a"
    sheet["F6"] = "c"
    sheet.column_dimensions["A"].width = 400
    sheet.column_dimensions["B"].width = 12
    sheet.row_dimensions[2].height = 1000
    sheet.merge_cells("A1:B2")
    sheet.merge_cells("B2:C3")
    sheet.merge_cells("D4:E5")
    book.save(path)
    # openpyxl refuses a merge past the grid: it is put into the part by hand.
    with zipfile.ZipFile(path) as source:
        parts = {name: source.read(name) for name in source.namelist()}
    xml = parts["xl/worksheets/sheet1.xml"].decode()
    xml = xml.replace('<mergeCell ref="D4:E5"/>',
                      '<mergeCell ref="D4:E5"/><mergeCell ref="XFD1:XFF2"/>'
                      '<mergeCell ref="G1:G1"/>')
    xml = xml.replace('count="3"', 'count="5"')
    parts["xl/worksheets/sheet1.xml"] = xml.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for name, data in parts.items():
            target.writestr(name, data)


def libreoffice_copy(source, path):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not found: the LibreOffice fixture is left as it is")
        return
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([soffice, "-env:UserInstallation=file://" + work + "/profile",
                        "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                        "--outdir", work, source], check=True, capture_output=True)
        name = os.path.splitext(os.path.basename(source))[0] + ".xlsx"
        shutil.copy(os.path.join(work, name), path)


if __name__ == "__main__":
    layout_book(os.path.join(HERE, "openpyxl_layout.xlsx"))
    bad_book(os.path.join(HERE, "bad_layout.xlsx"))
    # LibreOffice reads the openpyxl book (an .ods made first, so that it writes its own file).
    with tempfile.TemporaryDirectory() as work:
        soffice = shutil.which("soffice")
        if soffice:
            subprocess.run([soffice, "-env:UserInstallation=file://" + work + "/profile",
                            "--headless", "--convert-to", "ods", "--outdir", work,
                            os.path.join(HERE, "openpyxl_layout.xlsx")],
                           check=True, capture_output=True)
            libreoffice_copy(os.path.join(work, "openpyxl_layout.ods"),
                             os.path.join(HERE, "libreoffice_layout.xlsx"))
