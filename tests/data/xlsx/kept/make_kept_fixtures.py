#!/usr/bin/python3
"""Makes the workbooks of tst_xlsxkept: files of real producers whose cells must keep their kind,
value and styles through Open and Save.

  xlsxwriter_kinds.xlsx   python3-xlsxwriter: booleans, dates and times, texts with characters
                          XML cannot hold (the producer escapes them as _xHHHH_), rgb colours,
                          a styled empty cell. One shared string is then rewritten to hold a lone
                          surrogate escaped, which no Python string can carry into UTF-8.
  openpyxl_styles.xlsx    python3-openpyxl: theme colours with tints, indexed and rgb colours,
                          solid and patterned fills, explicit plain fonts, booleans and dates.
  libreoffice_styles.xlsx openpyxl_styles.xlsx converted by LibreOffice (soffice --headless), when
                          LibreOffice is installed; its colours are expected as LibreOffice
                          wrote them.

Run from this folder:  /usr/bin/python3 make_kept_fixtures.py
Each NAME.xlsx gets NAME.json: {"Sheet!A1": {"text", "bold", "italic", "text_color",
"bg_color"}} for every cell that holds a value or a style, with the text the editor must show and
the colours as #rrggbb (null for none). Theme colours and tints are worked out here from the
theme part the producer wrote, with colorsys.
"""
import colorsys
import datetime
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

import openpyxl
from openpyxl.styles import Font, PatternFill
from openpyxl.styles.colors import COLOR_INDEX, Color
import xlsxwriter


def cell(text, bold=False, italic=False, text_color=None, bg_color=None):
    return {"text": text, "bold": bold, "italic": italic, "text_color": text_color,
            "bg_color": bg_color}


def write_expected(name, cells):
    with open(name + ".json", "w", encoding="utf-8") as out:
        # ASCII escapes carry the lone surrogate that UTF-8 cannot.
        json.dump(cells, out, ensure_ascii=True, indent=1, sort_keys=True)
        out.write("\n")


def rewrite_part(path, part, change):
    with zipfile.ZipFile(path) as source:
        items = [(info, source.read(info.filename)) for info in source.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in items:
            if info.filename == part:
                data = change(data.decode("utf-8")).encode("utf-8")
            target.writestr(info, data)


def xlsxwriter_kinds():
    name = "xlsxwriter_kinds"
    book = xlsxwriter.Workbook(name + ".xlsx")
    sheet = book.add_worksheet("Виды")
    day = book.add_format({"num_format": "yyyy-mm-dd"})
    stamp = book.add_format({"num_format": "dd.mm.yyyy hh:mm"})
    clock = book.add_format({"num_format": "hh:mm:ss"})
    builtin_day = book.add_format({"num_format": 14})
    bold_red = book.add_format({"bold": True, "font_color": "#FF0000"})
    italic_fill = book.add_format({"italic": True, "bg_color": "#1E90FF"})
    yellow = book.add_format({"bg_color": "#FFFF00"})
    bold_date = book.add_format({"bold": True, "num_format": "yyyy-mm-dd",
                                 "font_color": "#008000"})
    expected = {}

    sheet.write_boolean("A1", True)
    sheet.write_boolean("B1", False)
    sheet.write_boolean("C1", True, bold_red)
    expected.update({"Виды!A1": cell("TRUE"), "Виды!B1": cell("FALSE"),
                     "Виды!C1": cell("TRUE", bold=True, text_color="#ff0000")})

    sheet.write_datetime("A2", datetime.date(2026, 12, 16), day)
    sheet.write_datetime("B2", datetime.datetime(2026, 12, 16, 13, 45, 30), stamp)
    sheet.write_datetime("C2", datetime.time(13, 45, 30), clock)
    sheet.write_number("D2", 60, builtin_day)
    sheet.write_number("E2", 59, builtin_day)
    sheet.write_number("F2", 61, builtin_day)
    sheet.write_datetime("G2", datetime.datetime(9999, 12, 31, 23, 59, 59), stamp)
    sheet.write_datetime("H2", datetime.datetime(2000, 1, 1), stamp)
    sheet.write_datetime("I2", datetime.date(2024, 2, 29), bold_date)
    sheet.write_datetime("J2", datetime.time(0, 0, 1), clock)
    expected.update({
        "Виды!A2": cell("2026-12-16"), "Виды!B2": cell("2026-12-16 13:45:30"),
        "Виды!C2": cell("13:45:30"), "Виды!D2": cell("1900-02-29"),
        "Виды!E2": cell("1900-02-28"), "Виды!F2": cell("1900-03-01"),
        "Виды!G2": cell("9999-12-31 23:59:59"), "Виды!H2": cell("2000-01-01 00:00:00"),
        "Виды!I2": cell("2024-02-29", bold=True, text_color="#008000"),
        "Виды!J2": cell("00:00:01"),
    })

    texts = {
        "A3": "\x00",
        "B3": "a\x01b\x08c\x0bd\x1f",
        "C3": "строка\r\nвторая\tтаб",
        "D3": "_x0041_",
        "E3": "_x005F_",
        "F3": "end\ufffe\uffff",
        "G3": "  пробелы  ",
        "H3": "_x00",
        "I3": "😀 surrogate pair",
        "J3": "SURROGATE",
    }
    for ref, text in texts.items():
        sheet.write_string(ref, text)
        expected["Виды!" + ref] = cell(text)
    expected["Виды!J3"] = cell("lone \ud800 high")

    sheet.write_string("A4", "жирный красный", bold_red)
    sheet.write_string("B4", "курсив на синем", italic_fill)
    sheet.write_number("C4", 42, yellow)
    sheet.write_blank("D4", None, yellow)
    sheet.write_formula("E4", "=C4*2", bold_red, 84)
    expected.update({
        "Виды!A4": cell("жирный красный", bold=True, text_color="#ff0000"),
        "Виды!B4": cell("курсив на синем", italic=True, bg_color="#1e90ff"),
        "Виды!C4": cell("42", bg_color="#ffff00"),
        "Виды!D4": cell("", bg_color="#ffff00"),
        "Виды!E4": cell("84", bold=True, text_color="#ff0000"),
    })
    book.close()
    rewrite_part(name + ".xlsx", "xl/sharedStrings.xml",
                 lambda xml: xml.replace(">SURROGATE<", ">lone _xD800_ high<"))
    write_expected(name, expected)


def theme_colors(path):
    """The theme's colours in the order theme="N" counts them (light 1, dark 1, light 2, ...)."""
    with zipfile.ZipFile(path) as book:
        xml = book.read("xl/theme/theme1.xml").decode("utf-8")
    scheme = re.search(r"<a:clrScheme.*?</a:clrScheme>", xml, re.S).group(0)
    colors = {}
    for slot, body in re.findall(r"<a:(\w+)>(.*?)</a:\1>", scheme, re.S):
        value = re.search(r'(?:val|lastClr)="([0-9A-Fa-f]{6})"', body.replace("windowText", ""))
        if slot == "dk1" or slot == "lt1":
            value = re.search(r'lastClr="([0-9A-Fa-f]{6})"', body) or re.search(
                r'val="([0-9A-Fa-f]{6})"', body)
        colors[slot] = value.group(1)
    order = ["lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4",
             "accent5", "accent6", "hlink", "folHlink"]
    return [colors[slot] for slot in order]


def tinted(hex_rgb, tint):
    r, g, b = (int(hex_rgb[i:i + 2], 16) / 255 for i in (0, 2, 4))
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    l = l * (1 + tint) if tint < 0 else l * (1 - tint) + tint
    r, g, b = colorsys.hls_to_rgb(h, l, s)
    return "#%02x%02x%02x" % tuple(int(round(v * 255)) for v in (r, g, b))


def openpyxl_styles():
    name = "openpyxl_styles"
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Стили"
    # (ref, value, font colour, fill colour, bold, italic); colours as openpyxl Color objects.
    rows = [
        ("A1", "rgb", Color(rgb="00C00000"), None, True, False),
        ("B1", "indexed", Color(indexed=10), None, False, True),
        ("C1", "indexed 30", Color(indexed=30), None, False, False),
        ("D1", "theme", Color(theme=4), None, False, False),
        ("E1", "theme +0.4", Color(theme=5, tint=0.3999755851924192), None, False, False),
        ("F1", "theme -0.25", Color(theme=9, tint=-0.249977111117893), None, True, True),
        ("G1", "text 1", Color(theme=1), None, False, False),
        ("A2", "fill rgb", None, Color(rgb="FF92D050"), False, False),
        ("B2", "fill indexed", None, Color(indexed=43), False, False),
        ("C2", "fill theme", None, Color(theme=7, tint=0.7999816888943144), False, False),
        ("D2", None, None, Color(theme=0, tint=-0.1499984740745262), False, False),
        ("E2", "fill and font", Color(rgb="FFFFFFFF"), Color(rgb="FF000000"), True, False),
        ("F2", "patterned", None, "gray125", False, False),
        ("G2", "plain font", Color(rgb="FF000000"), None, False, False),
    ]
    path = name + ".xlsx"
    cells_spec = []
    for ref, value, font_color, fill, bold, italic in rows:
        target = sheet[ref]
        if value is not None:
            target.value = value
        target.font = Font(name="Calibri", size=11, bold=bold, italic=italic, color=font_color)
        if fill == "gray125":
            target.fill = PatternFill(patternType="gray125", fgColor=Color(rgb="FFFF0000"))
        elif fill is not None:
            target.fill = PatternFill(patternType="solid", fgColor=fill)
        cells_spec.append((ref, value, font_color, fill, bold, italic))
    sheet["A3"] = True
    sheet["B3"] = False
    sheet["C3"] = datetime.datetime(2026, 12, 16, 8, 30)
    sheet["D3"] = datetime.date(1999, 12, 31)
    sheet["E3"] = datetime.time(23, 59, 59)
    sheet["F3"] = 1.5
    sheet["G3"] = "_x005F_x0041_ и _x000D_"
    book.save(path)

    theme = theme_colors(path)

    def resolve(color):
        if color is None or isinstance(color, str):
            return None
        if color.type == "rgb":
            base = color.rgb[-6:]
        elif color.type == "indexed":
            base = COLOR_INDEX[color.indexed][-6:]
        else:
            base = theme[color.theme]
        return tinted(base, color.tint)

    expected = {}
    for ref, value, font_color, fill, bold, italic in cells_spec:
        text_color = resolve(font_color)
        # Black text is how a cell without a text colour shows.
        if text_color == "#000000":
            text_color = None
        expected["Стили!" + ref] = cell("" if value is None else value, bold, italic,
                                        text_color, resolve(fill))
    expected.update({
        "Стили!A3": cell("TRUE"), "Стили!B3": cell("FALSE"),
        "Стили!C3": cell("2026-12-16 08:30:00"), "Стили!D3": cell("1999-12-31"),
        "Стили!E3": cell("23:59:59"), "Стили!F3": cell("1.5"),
        # openpyxl writes texts as they are, so by the format's escapes this one stands for
        # "_x0041_ и " and a carriage return.
        "Стили!G3": cell("_x0041_ и \r"),
    })
    write_expected(name, expected)
    return expected


def libreoffice_styles(expected):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice is missing: libreoffice_styles.xlsx is left as it is")
        return
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "libreoffice_styles.ods")
        profile = "file://" + os.path.join(folder, "profile")
        common = [soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to"]
        # Through LibreOffice's own format, so that the workbook is LibreOffice's writing.
        subprocess.run(common + ["ods", "--outdir", folder, "openpyxl_styles.xlsx"], check=True)
        os.rename(os.path.join(folder, "openpyxl_styles.ods"), source)
        subprocess.run(common + ["xlsx:Calc MS Excel 2007 XML", "--outdir", ".", source],
                       check=True)
    # LibreOffice writes every colour as rgb after its own working of themes and tints, turns a
    # patterned fill into the solid colour it shows, and writes booleans as the formulas TRUE()
    # and FALSE(): the colours expected are the ones it wrote, and the texts of formula cells are
    # left to the formula tests ("text": null).
    written = openpyxl.load_workbook("libreoffice_styles.xlsx")
    converted = {}
    for key, value in expected.items():
        sheet_name, ref = key.split("!")
        target = written[sheet_name][ref]
        value = dict(value)
        color = target.font.color
        value["text_color"] = None
        if color is not None and color.type == "rgb" and color.rgb[-6:].upper() != "000000":
            value["text_color"] = "#" + color.rgb[-6:].lower()
        value["bg_color"] = None
        if target.fill.patternType == "solid":
            value["bg_color"] = "#" + target.fill.fgColor.rgb[-6:].lower()
        if target.data_type == "f":
            value["text"] = None
        converted[key] = value
    write_expected("libreoffice_styles", converted)


if __name__ == "__main__":
    xlsxwriter_kinds()
    libreoffice_styles(openpyxl_styles())
