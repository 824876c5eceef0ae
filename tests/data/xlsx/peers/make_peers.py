#!/usr/bin/python3
"""Makes workbooks with one damaged detail that LibreOffice and gnumeric both open, and records
what each of them shows: NAME.libreoffice and NAME.gnumeric hold every sheet as CSV, each after a
line "== sheet name" (or the program's refusal). Both programs keep a sheet they cannot read as
an empty one; the editor leaves it out and says so.

    /usr/bin/python3 make_peers.py           write the workbooks
    /usr/bin/python3 make_peers.py record    write them and record both programs' readings

The editor reads the same: an empty or out-of-range shared string index as an empty cell, and
a sheet whose part is missing or is not a worksheet left out, with the others opened.
"""
import csv
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPES = "http://schemas.openxmlformats.org/package/2006/content-types"
SHEET_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"
KINDS = {
    "worksheet": ("worksheets", "worksheet", SHEET_TYPE),
    "chartsheet": ("chartsheets", "chartsheet",
                   "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"),
    "xlMacrosheet": ("macrosheets", "xlMacrosheet", "application/vnd.ms-excel.macrosheet+xml"),
}


def sheet_xml(cells):
    return ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData>%s'
            '</sheetData></worksheet>' % (MAIN, cells))


DATA = sheet_xml('<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="inlineStr"><is><t>x</t></is></c>'
                 '</row><row r="2"><c r="A2"><v>2</v></c></row>')
CHART = ('<?xml version="1.0" encoding="UTF-8"?><chartsheet xmlns="%s" xmlns:r="%s">'
         '<sheetPr/><sheetViews><sheetView workbookViewId="0"/></sheetViews></chartsheet>'
         % (MAIN, REL))
MACRO = ('<?xml version="1.0" encoding="UTF-8"?><xm:macrosheet '
         'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main" xmlns="%s">'
         '<sheetData><row r="1"><c r="A1"><v>5</v></c></row></sheetData></xm:macrosheet>' % MAIN)


def strings_xml(texts):
    return ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s" count="%d" uniqueCount="%d">%s'
            '</sst>' % (MAIN, len(texts), len(texts),
                        "".join("<si><t>%s</t></si>" % t for t in texts)))


def write(name, sheets, strings=None, drop=()):
    """sheets: list of (name, kind, part text or None); the relationship of a sheet of kind None
    is left out, and a part in `drop` is not written."""
    overrides = ['<Override PartName="/xl/workbook.xml" ContentType="application/'
                 'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>']
    entries, rels, parts = [], [], {}
    for i, (sheet, kind, text) in enumerate(sheets, 1):
        entries.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (sheet, i, i))
        if kind is None:
            continue
        folder, rel_type, content_type = KINDS[kind]
        part = "xl/%s/sheet%d.xml" % (folder, i)
        rels.append('<Relationship Id="rId%d" Type="%s/%s" Target="%s"/>'
                    % (i, REL if kind != "xlMacrosheet" else
                       "http://schemas.microsoft.com/office/2006/relationships", rel_type,
                       part[3:]))
        overrides.append('<Override PartName="/%s" ContentType="%s"/>' % (part, content_type))
        if part not in drop:
            parts[part] = text
    if strings is not None:
        rels.append('<Relationship Id="rIdS" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                    % REL)
        overrides.append('<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                         'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>')
        parts["xl/sharedStrings.xml"] = strings
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as out:
        out.writestr("[Content_Types].xml",
                     '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="%s">'
                     '<Default Extension="rels" ContentType="application/'
                     'vnd.openxmlformats-package.relationships+xml"/>'
                     '<Default Extension="xml" ContentType="application/xml"/>%s</Types>'
                     % (TYPES, "".join(overrides)))
        out.writestr("_rels/.rels",
                     '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">'
                     '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
                     '</Relationships>' % (PKG, REL))
        out.writestr("xl/workbook.xml",
                     '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s">'
                     "<sheets>%s</sheets></workbook>" % (MAIN, REL, "".join(entries)))
        out.writestr("xl/_rels/workbook.xml.rels",
                     '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">%s'
                     "</Relationships>" % (PKG, "".join(rels)))
        for part, text in parts.items():
            out.writestr(part, text)


def make():
    # As a real accounting export writes it: a text cell without its index.
    write("empty_string_index.xlsx", [("Data", "worksheet", sheet_xml(
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
        '<row r="2"><c r="A2"><v>7</v></c><c r="E2" t="s"><v/></c><c r="F2" t="s"><v></v></c>'
        '<c r="G2" t="s"/></row>'))], strings=strings_xml(["Сумма", "Итог"]))
    write("string_index_out_of_range.xlsx", [("Data", "worksheet", sheet_xml(
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>7</v></c>'
        '<c r="C1"><v>3</v></c></row>'))], strings=strings_xml(["only"]))
    write("no_string_table.xlsx", [("Data", "worksheet", sheet_xml(
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>4</v></c></row>'))])
    write("missing_sheet_part.xlsx", [("Data", "worksheet", DATA), ("Gone", "worksheet", DATA)],
          drop=("xl/worksheets/sheet2.xml",))
    write("sheet_without_relationship.xlsx", [("Data", "worksheet", DATA), ("Lost", None, None)])
    write("chart_sheet.xlsx", [("Data", "worksheet", DATA), ("Chart1", "chartsheet", CHART)])
    write("macro_sheet.xlsx", [("Macro1", "xlMacrosheet", MACRO), ("Data", "worksheet", DATA)])


def csv_text(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        return source.read()


def record():
    for book in sorted(glob.glob("*.xlsx")):
        base = book[:-5]
        with tempfile.TemporaryDirectory() as work:
            # gnumeric: one CSV per sheet, named by the sheet.
            result = subprocess.run(["ssconvert", "-S", book, os.path.join(work, "g.%n.%s.csv")],
                                    capture_output=True, text=True)
            out = []
            sheets = sorted(glob.glob(os.path.join(work, "g.*.csv")),
                            key=lambda path: int(os.path.basename(path).split(".")[1]))
            for sheet in sheets:
                name = os.path.basename(sheet).split(".", 2)[2][:-4]
                out.append("== %s\n%s" % (name, csv_text(sheet)))
            if not sheets:
                out.append("refused: %s" % result.stderr.strip())
            with open(base + ".gnumeric", "w", encoding="utf-8") as target:
                target.write("".join(out))
            # LibreOffice: every sheet (-1), each into BOOK-SHEET.csv (in the order of their names).
            profile = os.path.join(work, "profile")
            subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                            "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,"
                            "true,false,false,false,-1", "--outdir", work, book],
                           capture_output=True, text=True)
            out = []
            sheets = sorted(glob.glob(os.path.join(work, base + "-*.csv")))
            for sheet in sheets:
                out.append("== %s\n%s" % (os.path.basename(sheet)[len(base) + 1:-4],
                                          csv_text(sheet)))
            if not sheets:
                out.append("refused\n")
            with open(base + ".libreoffice", "w", encoding="utf-8") as target:
                target.write("".join(out))


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    make()
    if sys.argv[1:] == ["record"]:
        record()
