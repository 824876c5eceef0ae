#!/usr/bin/python3
"""Makes the workbooks of cell looks read by tst_cellstyle.

styles_openpyxl.xlsx   alignment, fonts and borders of every kind, written by python3-openpyxl,
                       with Arial 10 as the workbook's default font.
styles_libreoffice.xlsx the same workbook saved again by LibreOffice (soffice --headless).
bad_styles.xlsx        openpyxl's workbook with its styles part spoiled as careless writers do:
                       font sizes of 0 and 10000, a border of an unknown line style beside a good
                       one, an alignment of unknown names and a rotation out of range.

Run from this folder:  /usr/bin/python3 make_fixtures.py
"""
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

import openpyxl
from openpyxl.styles import Alignment, Border, Font, Side


def build(path):
    book = openpyxl.Workbook()
    # The default font (the Normal style's): Arial 10.
    book._fonts[0] = Font(name="Arial", sz=10)
    sheet = book.active
    sheet.title = "Вид"
    horizontal = ["left", "center", "right", "fill", "justify", "centerContinuous"]
    for row, name in enumerate(horizontal, start=1):
        cell = sheet.cell(row=row, column=1, value="h " + name)
        cell.alignment = Alignment(horizontal=name)
    for row, name in enumerate(["top", "center", "bottom"], start=1):
        cell = sheet.cell(row=row, column=2, value="v " + name)
        cell.alignment = Alignment(vertical=name)
    sheet["C1"] = "Длинный текст, который переносится по словам внутри ячейки"
    sheet["C1"].alignment = Alignment(wrap_text=True, vertical="top")
    sheet["C2"] = "отступ"
    # An indent goes with an alignment to the side it is measured from, as spreadsheets write it.
    sheet["C2"].alignment = Alignment(horizontal="left", indent=2)
    sheet["C3"] = "вверх"
    sheet["C3"].alignment = Alignment(text_rotation=90)
    sheet["C4"] = "вниз"
    sheet["C4"].alignment = Alignment(text_rotation=180)
    sheet["D1"] = "Times 14"
    sheet["D1"].font = Font(name="Times New Roman", sz=14)
    sheet["D2"] = "underline"
    sheet["D2"].font = Font(name="Arial", sz=10, u="single")
    sheet["D3"] = "strike"
    sheet["D3"].font = Font(name="Arial", sz=10, strike=True)
    sheet["D4"] = "bold 12 red"
    sheet["D4"].font = Font(name="Arial", sz=12, b=True, color="FFFF0000")
    styles = ["thin", "medium", "thick", "dashed", "dotted", "double", "hair"]
    for row, style in enumerate(styles, start=1):
        cell = sheet.cell(row=row, column=5, value=style)
        colour = "FF0000FF" if row % 2 else "FF008000"
        cell.border = Border(left=Side(style=style, color=colour),
                             right=Side(style=style, color=colour),
                             top=Side(style=style, color=colour),
                             bottom=Side(style=style, color=colour))
    sheet["F2"] = "diagonal"
    sheet["F2"].border = Border(diagonal=Side(style="thin", color="FFFF0000"), diagonalUp=True,
                                diagonalDown=True)
    sheet["F4"] = "bottom"
    sheet["F4"].border = Border(bottom=Side(style="medium"))
    # Narrow cells: a long number, a fixed format, text that flows.
    sheet["G1"] = 1900124535.123
    sheet["G2"] = 1234567.891
    sheet["G2"].number_format = "0.00"
    sheet["G3"] = "Текст, который идёт через соседние ячейки"
    sheet["G4"] = "справа налево"
    sheet["G4"].alignment = Alignment(horizontal="right")
    sheet.column_dimensions["C"].width = 20
    book.save(path)


def spoil(source, target):
    with zipfile.ZipFile(source) as zin:
        parts = {name: zin.read(name) for name in zin.namelist()}
    styles = parts["xl/styles.xml"].decode("utf-8")
    # The font of D1 (Times 14) gets size 0, the one of D4 (bold red 12) size 10000.
    styles = styles.replace('<sz val="14"/>', '<sz val="0"/>', 1)
    styles = styles.replace('<sz val="12"/>', '<sz val="10000"/>', 1)
    # The thin border of E1 keeps its top and bottom, its left becomes a style no one knows.
    styles = re.sub(r'<left style="thin">', '<left style="wavy">', styles, count=1)
    # h "left" of A1 becomes a name no one knows; C3's rotation goes out of range.
    styles = styles.replace('horizontal="left"', 'horizontal="sideways"', 1)
    styles = styles.replace('textRotation="90"', 'textRotation="400"', 1)
    parts["xl/styles.xml"] = styles.encode("utf-8")
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for name, data in parts.items():
            zout.writestr(name, data)


def libreoffice(source, target):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice missing: %s not made" % target)
        return
    with tempfile.TemporaryDirectory() as out:
        # A copy of another name: LibreOffice refuses to write over its own source.
        copy = os.path.join(out, "in.ods")
        subprocess.run([soffice, "--headless", "--convert-to", "ods", "--outdir", out, source],
                       check=True)
        os.rename(os.path.join(out, os.path.basename(source)[:-5] + ".ods"), copy)
        subprocess.run([soffice, "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                        "--outdir", out, copy], check=True)
        shutil.copy(os.path.join(out, "in.xlsx"), target)


build("styles_openpyxl.xlsx")
spoil("styles_openpyxl.xlsx", "bad_styles.xlsx")
libreoffice(os.path.abspath("styles_openpyxl.xlsx"), "styles_libreoffice.xlsx")
