#!/usr/bin/env python3
"""Writes formats.xlsx: dates, times, percentages, money and texts that read as numbers, each
cell with the number format a user of another spreadsheet program would give it (openpyxl)."""
import datetime
import sys

import openpyxl
from openpyxl.styles.numbers import BUILTIN_FORMATS

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Форматы"
rows = [
    ("Дата", datetime.date(2020, 1, 1), "DD.MM.YYYY"),
    ("Дата", datetime.date(2020, 1, 31), "DD.MM.YYYY"),
    ("Дата и время", datetime.datetime(2025, 12, 16, 14, 30), "DD.MM.YYYY HH:MM"),
    ("Время", datetime.time(14, 30, 15), "HH:MM:SS"),
    ("Процент", 0.25, "0%"),
    ("Процент", 0.025, "0.0%"),
    ("Деньги", 1234.5, '#,##0.00\\ "₽"'),
    ("Деньги", -98765.432, '#,##0.00\\ "₽"'),
    ("Число", 3.14159, "0.00"),
    ("Красное", -5, "0;[Red]-0"),
    ("Текст", "2019", "General"),
    ("Текст", "0011", "@"),
    ("Встроенный 14", 43831, 14),
    # Values, not texts, under the text format: they stay values.
    ("Число как текст", 2019, "@"),
    ("Логическое как текст", True, "@"),
    # Ids whose code depends on the locale, written without a code of their own.
    ("Встроенный 5", 1234.5, 5),
    ("Встроенный 42", -7, 42),
]
for row, (label, value, code) in enumerate(rows, start=1):
    sheet.cell(row=row, column=1, value=label)
    cell = sheet.cell(row=row, column=2, value=value)
    # A built-in id is written as that id alone, without a code of its own.
    cell.number_format = BUILTIN_FORMATS[code] if isinstance(code, int) else code
sheet["C1"] = "=B2-B1"
sheet["C2"] = "=B1+30"
sheet["C2"].number_format = "DD.MM.YYYY"
sheet["C3"] = "=YEAR(B1)"
sheet.column_dimensions["A"].width = 16
sheet.column_dimensions["B"].width = 20
book.save(sys.argv[1] if len(sys.argv) > 1 else "formats.xlsx")

# The same day in a workbook of the 1904 calendar, and as an ISO date cell (t="d").
import os

from openpyxl.utils.datetime import CALENDAR_MAC_1904

folder = os.path.dirname(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "formats.xlsx"))
mac = openpyxl.Workbook()
mac.epoch = CALENDAR_MAC_1904
mac.active["A1"] = datetime.date(2020, 1, 1)
mac.active["A1"].number_format = "DD.MM.YYYY"
mac.active["A2"] = 12.5
mac.save(os.path.join(folder, "dates1904.xlsx"))
iso = openpyxl.Workbook(iso_dates=True)
iso.active["A1"] = datetime.datetime(2020, 1, 1, 6, 0)
iso.active["A2"] = datetime.date(2020, 1, 1)
iso.active["A2"].number_format = "General"
iso.save(os.path.join(folder, "isodates.xlsx"))
