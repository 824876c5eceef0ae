#!/usr/bin/python3
"""Writes the CSV fixtures, then asks LibreOffice how it reads each one.

Run once from this folder: /usr/bin/python3 make_fixtures.py. It writes the fixture files and, for each,
<name>.expected.tsv: row, column (from 0), kind (number, text) and value of every non-empty cell
as LibreOffice (soffice --headless, Russian locale) reads the file with the given filter
options, the file converted to .xlsx and read back with openpyxl. Dates come as their serial
numbers.
"""
import csv
import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

# name -> (bytes, LibreOffice CSV filter options: separator, quote, charset, first line,
# column formats, language, quoted field as text, detect special numbers)
FIXTURES = {}

bank = (
    "Дата;Счёт;Контрагент;Сумма;Остаток;Назначение\r\n"
    "16.12.2025;40817810099910004312;ООО «Ромашка»;-1 250,50;12 345,67;\"Оплата по счёту; «Май»\"\r\n"
    "01.02.2024;0012345;ИП Петров;3 000;15 345,67;\"Возврат \"\"долга\"\"\r\nчастично\"\r\n"
    "31.01.25;00000;Сбербанк;0,5;15 346,17;Проценты\r\n"
    ";;;;;\r\n"
    "29.02.2024;1234567890123456;;1\u00a0000\u00a0000,25;1 015 346,42;Зачисление\r\n"
)
FIXTURES["bank_cp1251.csv"] = (bank.encode("cp1251"), "59,34,34,1,,1049,false,true")

shop = (
    "Номер;Товар;Цена;Скидка;Когда;Время\n"
    "1;Молоко 3,2%;89,90;15%;2025-12-16 14:30;09:15\n"
    "2;Хлеб «Бородинский»;-45,5;2,5%;2025-01-05 08:05:30;23:59:59\n"
    "3;\"Яйца; 10 шт\";120;0%;;\n"
    "4;Сыр;1 299,00;;16.12.2025;\n"
)
FIXTURES["shop_utf8_bom.csv"] = (b"\xef\xbb\xbf" + shop.encode("utf-8"), "59,34,76,1,,1049,false,true")

koi8 = (
    "Город\tНаселение\tПлощадь\r"
    "Москва\t13 010 112\t2561,5\r"
    "САНКТ-ПЕТЕРБУРГ\t5 601 911\t1439\r"
    "Новосибирск\t1 633 595\t502,7\r"
)
FIXTURES["cities_koi8r.txt"] = (koi8.encode("koi8_r"), "9,34,74,1,,1049,false,true")

report = (
    "Отдел\tПлан\tФакт\tДоля\n"
    "Продажи\t1 000,5\t998,25\t99,8%\n"
    "Склад\t\t12\n"
    "\"Итого\tвсего\"\t1000,5\t1010,25\n"
)
FIXTURES["report_utf16.tsv"] = (report.encode("utf-16"), "9,34,65535,1,,1049,false,true")

# The csv module writes what many scripts export: commas, decimal points, quotes where needed.
out = io.StringIO()
writer = csv.writer(out, lineterminator="\r\n")
writer.writerow(["id", "name", "price", "ratio"])
writer.writerow([1, "Widget, large", 1234.5, -0.25])
writer.writerow([2, 'Quote "inside"', 7, 1e-5])
writer.writerow([3, "short"])
writer.writerow([4, "", 2.5, 3, "extra"])
FIXTURES["python_comma.csv"] = (out.getvalue().encode("utf-8"), "44,34,76,1,,1033,false,true")


def serial(value):
    zero = datetime.datetime(1899, 12, 30)
    if isinstance(value, datetime.datetime):
        return (value - zero).total_seconds() / 86400
    if isinstance(value, datetime.date):
        return (datetime.datetime.combine(value, datetime.time()) - zero).days
    if isinstance(value, datetime.time):
        return (value.hour * 3600 + value.minute * 60 + value.second) / 86400
    return value


def expected(path, options):
    work = tempfile.mkdtemp()
    try:
        subprocess.run(
            ["soffice", "--headless", "-env:UserInstallation=file://" + work + "/profile",
             "--infilter=Text - txt - csv (StarCalc):" + options,
             "--convert-to", "xlsx", "--outdir", work, path],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        name = os.path.splitext(os.path.basename(path))[0] + ".xlsx"
        sheet = openpyxl.load_workbook(os.path.join(work, name)).worksheets[0]
        lines = []
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                value = serial(cell.value)
                if isinstance(value, bool):
                    kind, text = "number", "1" if value else "0"
                elif isinstance(value, (int, float)):
                    kind, text = "number", repr(float(value))
                else:
                    kind, text = "text", value.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")
                lines.append("%d\t%d\t%s\t%s" % (cell.row - 1, cell.column - 1, kind, text))
        return "\n".join(lines) + "\n"
    finally:
        shutil.rmtree(work)


def main():
    if not shutil.which("soffice"):
        sys.exit("soffice is needed")
    for name, (data, options) in FIXTURES.items():
        path = os.path.join(HERE, name)
        with open(path, "wb") as f:
            f.write(data)
        with open(path + ".expected.tsv", "w", encoding="utf-8") as f:
            f.write(expected(path, options))


if __name__ == "__main__":
    main()
