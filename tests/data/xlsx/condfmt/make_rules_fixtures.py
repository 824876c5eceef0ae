"""Makes the conditional-format fixtures: a workbook with a rule of every kind that files hold,
made with openpyxl, and the same workbook as LibreOffice writes it.

    /usr/bin/python3 make_rules_fixtures.py        (needs python3-openpyxl; soffice for the second)
"""
import datetime
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook
from openpyxl.formatting.rule import (CellIsRule, ColorScale, DataBar, FormatObject, IconSet,
                                      Rule)
from openpyxl.styles import Border, Font, PatternFill, Side
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.styles.numbers import NumberFormat

HERE = os.path.dirname(os.path.abspath(__file__))


def look(fill=None, font=None, bold=False, italic=False, border=None, number_format=None,
         underline=None, strike=False):
    style = DifferentialStyle()
    if fill:
        style.fill = PatternFill(bgColor=fill)
    if font or bold or italic or underline or strike:
        style.font = Font(color=font, b=bold or None, i=italic or None, u=underline,
                          strike=strike or None)
    if border:
        side = Side(style=border[0], color=border[1])
        style.border = Border(left=side, right=side, top=side, bottom=side)
    if number_format:
        style.numFmt = NumberFormat(numFmtId=164, formatCode=number_format)
    return style


def rules_book(path):
    book = Workbook()
    sheet = book.active
    sheet.title = "Правила"
    words = ["да", "нет", "данные", "годно", "", "да", "итог", "", "нет", "годдо"]
    today = datetime.date.today()
    for row in range(1, 11):
        sheet.cell(row, 1, row)
        sheet.cell(row, 2, (row * 37) % 11)
        sheet.cell(row, 3, row * 10 - 45)
        if words[row - 1]:
            sheet.cell(row, 4, words[row - 1])
        sheet.cell(row, 5, today + datetime.timedelta(days=row - 5))
        sheet.cell(row, 6, row * row)
        sheet.cell(row, 7, (row * 7) % 10)
        sheet.cell(row, 8, "=1/(A%d-3)" % row)
    cf = sheet.conditional_formatting
    # Values compared with numbers, one rule stopping the ones after it.
    cf.add("A1:A10", Rule(type="cellIs", operator="greaterThan", formula=["8"], stopIfTrue=True,
                          dxf=look(fill="FFFFC7CE", font="FF9C0006", bold=True)))
    cf.add("A1:A10", Rule(type="cellIs", operator="between", formula=["2", "4"],
                          dxf=look(font="FF0000FF", italic=True, border=("thin", "FF00B050"))))
    cf.add("A1:A10", Rule(type="cellIs", operator="equal", formula=['"7"'],
                          dxf=look(fill="FFFFEB9C", underline="single", strike=True)))
    # A formula relative to each cell, over two ranges.
    cf.add("B1:B5 B7:B10", Rule(type="expression", formula=["$B1>$A1"],
                                dxf=look(fill="FFC6EFCE", number_format="0.00%")))
    # The best and worst, and the average.
    cf.add("C1:C10", Rule(type="top10", rank=3, dxf=look(fill="FFC6EFCE")))
    cf.add("C1:C10", Rule(type="top10", rank=20, percent=True, bottom=True,
                          dxf=look(fill="FFFFC7CE")))
    cf.add("F1:F10", Rule(type="aboveAverage", dxf=look(font="FF006100")))
    cf.add("F1:F10", Rule(type="aboveAverage", aboveAverage=False, equalAverage=True,
                          dxf=look(font="FF9C0006")))
    cf.add("F1:F10", Rule(type="aboveAverage", aboveAverage=True, stdDev=1,
                          dxf=look(bold=True)))
    cf.add("G1:G10", Rule(type="duplicateValues", dxf=look(fill="FFFFEB9C")))
    cf.add("G1:G10", Rule(type="uniqueValues", dxf=look(italic=True)))
    # Texts.
    cf.add("D1:D10", Rule(type="containsText", operator="containsText", text="да",
                          formula=['NOT(ISERROR(SEARCH("да",D1)))'], dxf=look(fill="FFC6EFCE")))
    cf.add("D1:D10", Rule(type="notContainsText", operator="notContains", text="нет",
                          formula=['ISERROR(SEARCH("нет",D1))'], dxf=look(italic=True)))
    cf.add("D1:D10", Rule(type="beginsWith", operator="beginsWith", text="год",
                          formula=['LEFT(D1,LEN("год"))="год"'], dxf=look(bold=True)))
    cf.add("D1:D10", Rule(type="endsWith", operator="endsWith", text="но",
                          formula=['RIGHT(D1,LEN("но"))="но"'], dxf=look(font="FF7030A0")))
    cf.add("D1:D10", Rule(type="containsBlanks", formula=["LEN(TRIM(D1))=0"],
                          dxf=look(fill="FFD9D9D9")))
    cf.add("D1:D10", Rule(type="notContainsBlanks", formula=["LEN(TRIM(D1))>0"],
                          dxf=look(font="FF0070C0")))
    cf.add("H1:H10", Rule(type="containsErrors", formula=["ISERROR(H1)"],
                          dxf=look(font="FFFF0000")))
    cf.add("H1:H10", Rule(type="notContainsErrors", formula=["NOT(ISERROR(H1))"],
                          dxf=look(font="FF00B050")))
    # Dates.
    cf.add("E1:E10", Rule(type="timePeriod", timePeriod="today", operator=None,
                          formula=["FLOOR(E1,1)=TODAY()"], dxf=look(fill="FFFFEB9C")))
    cf.add("E1:E10", Rule(type="timePeriod", timePeriod="last7Days",
                          formula=["AND(TODAY()-FLOOR(E1,1)<=6,FLOOR(E1,1)<=TODAY())"],
                          dxf=look(italic=True)))
    # Colour scales, data bars and icon sets.
    cf.add("I1:I10", Rule(type="colorScale", colorScale=ColorScale(
        cfvo=[FormatObject(type="min"), FormatObject(type="max")],
        color=["FFF8696B", "FF63BE7B"])))
    cf.add("J1:J10", Rule(type="colorScale", colorScale=ColorScale(
        cfvo=[FormatObject(type="num", val=2), FormatObject(type="percentile", val=50),
              FormatObject(type="max")],
        color=["FF5A8AC6", "FFFCFCFF", "FFF8696B"])))
    cf.add("K1:K10", Rule(type="dataBar", dataBar=DataBar(
        cfvo=[FormatObject(type="min"), FormatObject(type="max")], color="FF638EC6")))
    cf.add("L1:L10", Rule(type="dataBar", dataBar=DataBar(
        cfvo=[FormatObject(type="num", val=0), FormatObject(type="percent", val=80)],
        color="FF63BE7B", minLength=5, maxLength=95, showValue=False)))
    cf.add("M1:M10", Rule(type="iconSet", iconSet=IconSet(
        iconSet="3TrafficLights1",
        cfvo=[FormatObject(type="percent", val=0), FormatObject(type="percent", val=33),
              FormatObject(type="percent", val=67)])))
    cf.add("N1:N10", Rule(type="iconSet", iconSet=IconSet(
        iconSet="5Quarters", reverse=True, showValue=False,
        cfvo=[FormatObject(type="num", val=0), FormatObject(type="num", val=2),
              FormatObject(type="num", val=4, gte=False), FormatObject(type="num", val=6),
              FormatObject(type="formula", val="$A$8")])))
    for column in "IJKLMN":
        for row in range(1, 11):
            sheet[column + str(row)] = (row * 13) % 10 + row
    book.save(path)


def libreoffice_copy(source, path):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not found: the LibreOffice fixture is left as it is")
        return
    with tempfile.TemporaryDirectory() as work:
        profile = "-env:UserInstallation=file://" + work + "/profile"
        # Through .ods, so that LibreOffice writes the rules as it holds them.
        subprocess.run([soffice, profile, "--headless", "--convert-to", "ods", "--outdir", work,
                        source], check=True, capture_output=True)
        ods = os.path.join(work, os.path.splitext(os.path.basename(source))[0] + ".ods")
        subprocess.run([soffice, profile, "--headless", "--convert-to",
                        "xlsx:Calc MS Excel 2007 XML", "--outdir", work + "/out", ods],
                       check=True, capture_output=True)
        shutil.copy(os.path.join(work, "out", os.path.basename(ods)[:-4] + ".xlsx"), path)


if __name__ == "__main__":
    rules_book(os.path.join(HERE, "openpyxl_rules.xlsx"))
    libreoffice_copy(os.path.join(HERE, "openpyxl_rules.xlsx"),
                     os.path.join(HERE, "libreoffice_rules.xlsx"))
