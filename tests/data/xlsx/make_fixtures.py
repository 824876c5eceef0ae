#!/usr/bin/python3
"""Makes the workbook fixtures read by tst_xlsxfiles, with the contents each must read as.

The workbooks come from real producers (python3-xlsxwriter and python3-openpyxl from Debian).
Neither writes shared formulas, so shared_formulas.xlsx is an openpyxl workbook whose sheet part is
rewritten here into the shared form that other spreadsheet programs write.

Run from this folder:  /usr/bin/python3 make_fixtures.py
Each NAME.xlsx gets NAME.expected: "sheet<TAB>name", "size<TAB>rows<TAB>columns", then one line
"A1<TAB>text" per cell that holds a value, row by row (\\t, \\n and \\\\ escaped).
"""
import datetime
import io
import re
import zipfile

import openpyxl
import xlsxwriter


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def cell_order(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    col = 0
    for letter in letters:
        col = col * 26 + ord(letter) - 64
    return int(ref[len(letters):]), col


def write_expected(name, sheets):
    """sheets: list of (sheet name, rows, columns, {ref: text})."""
    with open(name + ".expected", "w", encoding="utf-8") as out:
        for sheet, rows, columns, cells in sheets:
            out.write("sheet\t%s\n" % escape(sheet))
            out.write("size\t%d\t%d\n" % (rows, columns))
            for ref in sorted(cells, key=cell_order):
                out.write("%s\t%s\n" % (ref, escape(cells[ref])))


def xlsxwriter_features():
    book = xlsxwriter.Workbook("xlsxwriter_features.xlsx")
    data = book.add_worksheet("Данные")
    bold = book.add_format({"bold": True})
    italic = book.add_format({"italic": True})
    day = book.add_format({"num_format": "yyyy-mm-dd"})
    stamp = book.add_format({"num_format": "dd.mm.yyyy hh:mm:ss"})
    clock = book.add_format({"num_format": "hh:mm:ss"})
    builtin_day = book.add_format({"num_format": 14})
    money = book.add_format({"num_format": '#,##0.00 "руб."'})
    data.write_string("A1", "Текст")
    data.write_number("B1", 42)
    data.write_number("C1", 2.5)
    data.write_number("D1", -3)
    data.write_number("E1", 1e20)
    data.write_number("F1", 0.125, money)
    data.write_boolean("A2", True)
    data.write_boolean("B2", False)
    data.write_datetime("A3", datetime.date(2026, 12, 16), day)
    data.write_datetime("B3", datetime.datetime(2026, 12, 16, 13, 45), stamp)
    data.write_datetime("C3", datetime.time(13, 45, 30), clock)
    data.write_datetime("D3", datetime.date(1900, 1, 1), builtin_day)
    data.write_number("E3", 60, builtin_day)
    data.write_rich_string("A4", bold, "Жирный", " и ", italic, "курсив")
    data.write_formula("A5", "=B1*2", None, 84)
    data.write_formula("B5", "=1/0", None, "#DIV/0!")
    data.write_formula("C5", "=SUM(B1:D1)", None, 41.5)
    data.write_string("A6", "  пробелы  ")
    data.write_string("B6", "007")
    data.write_string("C6", "строка\nвторая")
    corner = book.add_worksheet("Лист с пробелом")
    corner.write_string("C4", "угол")
    corner.write_number("D5", 1)
    book.add_worksheet("Empty")
    book.close()
    write_expected("xlsxwriter_features", [
        ("Данные", 6, 6, {
            "A1": "Текст", "B1": "42", "C1": "2.5", "D1": "-3", "E1": "1e+20", "F1": "0.125",
            "A2": "TRUE", "B2": "FALSE",
            # Dates are their serial numbers (openpyxl.utils.datetime.to_excel), in the digits
            # the producer writes; their formats show them as dates.
            "A3": "46372", "B3": "46372.57291666666", "C3": "0.5732638888888889",
            "D3": "1", "E3": "60",
            "A4": "Жирный и курсив",
            "A5": "=B1*2", "B5": "=1/0", "C5": "=SUM(B1:D1)",
            "A6": "  пробелы  ", "B6": "007", "C6": "строка\nвторая",
        }),
        ("Лист с пробелом", 5, 4, {"C4": "угол", "D5": "1"}),
        ("Empty", 0, 0, {}),
    ])


def xlsxwriter_inline():
    # In constant_memory mode every string is written inline, not in the shared table.
    book = xlsxwriter.Workbook("xlsxwriter_inline.xlsx", {"constant_memory": True})
    sheet = book.add_worksheet()
    sheet.write_string("A1", "inline строка")
    sheet.write_string("A2", "второй")
    sheet.write_number("B2", 7)
    book.close()
    write_expected("xlsxwriter_inline", [
        ("Sheet1", 2, 2, {"A1": "inline строка", "A2": "второй", "B2": "7"}),
    ])


def openpyxl_features():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Ошибки"
    sheet["A1"] = "#DIV/0!"
    sheet["A2"] = "#N/A"
    sheet["B1"] = True
    sheet["C1"] = "=A1+1"
    sheet["D1"] = datetime.datetime(2026, 12, 16, 13, 45)
    sheet["D2"] = datetime.date(2026, 12, 16)
    sheet["D3"] = datetime.time(13, 45)
    sheet["E1"] = 0.1
    sheet["E2"] = 1234567.25
    sheet["E3"] = 1e-05
    second = book.create_sheet("Second")
    second["B2"] = "shared"
    second["B3"] = "shared"
    book.save("openpyxl_features.xlsx")
    write_expected("openpyxl_features", [
        ("Ошибки", 3, 5, {
            "A1": "#DIV/0!", "A2": "#N/A", "B1": "TRUE", "C1": "=A1+1",
            "D1": "46372.57291666666", "D2": "46372", "D3": "0.5729166666666666",
            "E1": "0.1", "E2": "1234567.25", "E3": "1e-05",
        }),
        ("Second", 3, 2, {"B2": "shared", "B3": "shared"}),
    ])


def openpyxl_1904_iso():
    book = openpyxl.Workbook(iso_dates=True)
    book.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    sheet = book.active
    sheet.title = "Даты"
    sheet["A1"] = datetime.datetime(2026, 12, 16, 13, 45)
    sheet["A2"] = datetime.date(2026, 12, 16)
    book.save("openpyxl_1904_iso.xlsx")
    second = openpyxl.Workbook()
    second.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    second.active.title = "Mac"
    second.active["A1"] = datetime.date(2026, 12, 16)
    second.save("openpyxl_1904.xlsx")
    write_expected("openpyxl_1904_iso", [
        ("Даты", 2, 1, {"A1": "46372.572916666664", "A2": "46372"}),
    ])
    # The 1904 calendar's serial, 44910, opens as the 1900 calendar's.
    write_expected("openpyxl_1904", [("Mac", 1, 1, {"A1": "46372"})])


def shared_formulas():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Shared"
    for row in range(1, 4):
        sheet.cell(row=row, column=1, value=row * 10)
        sheet.cell(row=row, column=2, value="=A%d*2" % row)
        sheet.cell(row=row, column=3, value="=$A$1+A%d+SUM(A%d:A%d)" % (row, row, row + 1))
    sheet["D1"] = "='Other sheet'!A1+LOG10(A1)"
    sheet["D2"] = "='Other sheet'!A2+LOG10(A2)"
    book.create_sheet("Other sheet")["A1"] = 1
    buffer = io.BytesIO()
    book.save(buffer)

    def rewrite(xml):
        masters = {"B": ("A1*2", "B1:B3", 0), "C": ("$A$1+A1+SUM(A1:A2)", "C1:C3", 1),
                   "D": ("'Other sheet'!A1+LOG10(A1)", "D1:D2", 2)}
        for col, (text, ref, index) in masters.items():
            xml = re.sub(r'<c r="%s1"([^>]*)><f>[^<]*</f>' % col,
                         r'<c r="%s1"\1><f t="shared" ref="%s" si="%d">%s</f>'
                         % (col, ref, index, text.replace("'", "&apos;")), xml)
            xml = re.sub(r'<c r="(%s[23])"([^>]*)><f>[^<]*</f>' % col,
                         r'<c r="\1"\2><f t="shared" si="%d"/>' % index, xml)
        return xml

    source = zipfile.ZipFile(buffer)
    with zipfile.ZipFile("shared_formulas.xlsx", "w", zipfile.ZIP_DEFLATED) as out:
        for item in source.infolist():
            data = source.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                data = rewrite(data.decode("utf-8")).encode("utf-8")
            out.writestr(item, data)
    write_expected("shared_formulas", [
        ("Shared", 3, 4, {
            "A1": "10", "A2": "20", "A3": "30",
            "B1": "=A1*2", "B2": "=A2*2", "B3": "=A3*2",
            "C1": "=$A$1+A1+SUM(A1:A2)", "C2": "=$A$1+A2+SUM(A2:A3)",
            "C3": "=$A$1+A3+SUM(A3:A4)",
            "D1": "='Other sheet'!A1+LOG10(A1)", "D2": "='Other sheet'!A2+LOG10(A2)",
        }),
        ("Other sheet", 1, 1, {"A1": "1"}),
    ])


if __name__ == "__main__":
    xlsxwriter_features()
    xlsxwriter_inline()
    openpyxl_features()
    openpyxl_1904_iso()
    shared_formulas()
