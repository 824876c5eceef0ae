#!/usr/bin/env python3
"""Makes workbooks that cost a reader far more than their size suggests, and times how the editor
opens (or refuses) each of them as a whole process.

    hostile-workbooks.py make DIR [--small]     write the workbooks into DIR
    hostile-workbooks.py time GRIDORA [--small] make them in a temporary folder and run
                                                `GRIDORA --convert` on each: seconds, peak memory

--small writes the same shapes a hundred to a thousand times smaller (the tests' and the fuzz
targets' seeds); without it the sizes are those the editor must open or refuse within 2 s and
500 MB.
"""

import os
import subprocess
import sys
import tempfile
import time
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?>'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/></Types>')
ROOT_RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">'
             '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
             '</Relationships>' % (PKG, REL))


def sheet_xml(rows):
    """A sheet part around `rows`, an iterable of XML byte strings."""
    yield ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData>'
           % MAIN).encode()
    yield from rows
    yield b"</sheetData></worksheet>"


def write_workbook(path, sheets, shared_strings=None):
    """sheets: list of (name, generator of bytes); shared_strings: generator of bytes or None."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", CONTENT_TYPES)
        archive.writestr("_rels/.rels", ROOT_RELS)
        entries = "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i + 1, i + 1)
                          for i, (name, _) in enumerate(sheets))
        archive.writestr("xl/workbook.xml",
                         '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s">'
                         "<sheets>%s</sheets></workbook>" % (MAIN, REL, entries))
        rels = "".join('<Relationship Id="rId%d" Type="%s/worksheet" '
                       'Target="worksheets/sheet%d.xml"/>' % (i + 1, REL, i + 1)
                       for i in range(len(sheets)))
        if shared_strings is not None:
            rels += ('<Relationship Id="rIdS" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                     % REL)
        archive.writestr("xl/_rels/workbook.xml.rels",
                         '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">%s'
                         "</Relationships>" % (PKG, rels))
        parts = [("xl/worksheets/sheet%d.xml" % (i + 1), content)
                 for i, (_, content) in enumerate(sheets)]
        if shared_strings is not None:
            parts.append(("xl/sharedStrings.xml", shared_strings))
        for name, content in parts:
            with archive.open(name, "w", force_zip64=True) as part:
                pending = []
                size = 0
                for piece in content:
                    pending.append(piece)
                    size += len(piece)
                    if size > 1 << 20:
                        part.write(b"".join(pending))
                        pending, size = [], 0
                part.write(b"".join(pending))


def shared_formula(scale):
    # One master formula of a million characters, followed by cells that share it.
    master_length, followers = 1000000 // scale, 2000 // scale

    def rows():
        text = ("B1+" * (master_length // 3)) + "1"
        yield ('<row r="1"><c r="A1"><f t="shared" ref="A1:A%d" si="0">%s</f></c></row>'
               % (followers + 1, text)).encode()
        for row in range(2, followers + 2):
            yield ('<row r="%d"><c r="A%d"><f t="shared" si="0"/></c></row>' % (row, row)).encode()
    return [("Лист1", sheet_xml(rows()))], None


def shared_formula_followers(scale):
    # A master formula as long as a cell's text may be, shared by more cells than the workbook's
    # text budget can hold: every follower is a shifted copy of it.
    master_length, followers = 32760, 4000 // scale

    def rows():
        text = ("B$1+" * (master_length // 4 - 1)) + "1"
        yield ('<row r="1"><c r="A1"><f t="shared" ref="A1:A%d" si="0">%s</f></c></row>'
               % (followers + 1, text)).encode()
        for row in range(2, followers + 2):
            yield ('<row r="%d"><c r="A%d"><f t="shared" si="0"/></c></row>' % (row, row)).encode()
    return [("Лист1", sheet_xml(rows()))], None


def sum_block(scale):
    # Formula cells that each add up the same block of 250,000 cells.
    formulas, block_rows = 10000 // scale, 10000 // scale

    def rows():
        for row in range(1, formulas + 1):
            yield ('<row r="%d"><c r="Z%d"><f>SUM(A1:Y%d)</f></c></row>'
                   % (row, row, block_rows)).encode()
    return [("Лист1", sheet_xml(rows()))], None


def sum_column(scale):
    # Formula cells that each add up a column of as many formula cells.
    count = 20000 // scale

    def rows():
        for row in range(1, count + 1):
            yield ('<row r="%d"><c r="A%d"><f>SUM(B1:B%d)</f></c><c r="B%d"><f>%d</f></c></row>'
                   % (row, row, count, row, row)).encode()
    return [("Лист1", sheet_xml(rows()))], None


def attributes(scale):
    # One cell element with 100,000 attributes.
    count = 100000 // scale

    def rows():
        yield b'<row r="1"><c r="A1" t="n"'
        for i in range(count):
            yield b' x%d="1"' % i
        yield b"><v>1</v></c></row>"
    return [("Лист1", sheet_xml(rows()))], None


def many_sheets(scale):
    # A thousand sheets of a few cells each.
    count = max(1000 // scale, 20)

    def rows(i):
        yield ('<row r="1"><c r="A1"><v>%d</v></c><c r="B1"><f>A1*2</f></c></row>' % i).encode()
    return [("Лист%d" % (i + 1), sheet_xml(rows(i))) for i in range(count)], None


def huge_shared_string(scale):
    # One shared string of a billion characters, used by one cell.
    length = 1000000000 // scale

    def strings():
        yield ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s" count="1" uniqueCount="1">'
               '<si><t>' % MAIN).encode()
        chunk = b"x" * (1 << 20)
        left = length
        while left > 0:
            yield chunk[:min(left, len(chunk))]
            left -= len(chunk)
        yield b"</t></si></sst>"
    rows = [b'<row r="1"><c r="A1" t="s"><v>0</v></c></row>']
    return [("Лист1", sheet_xml(rows))], strings()


def many_shared_strings(scale):
    # 16,777,216 short shared strings, the first of them used by one cell.
    count = 16777216 // scale

    def strings():
        yield ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s">' % MAIN).encode()
        for i in range(count):
            yield b"<si><t>%d</t></si>" % i
        yield b"</sst>"
    rows = [b'<row r="1"><c r="A1" t="s"><v>0</v></c></row>']
    return [("Лист1", sheet_xml(rows))], strings()


INPUTS = [
    ("shared_formula", shared_formula),
    ("shared_formula_followers", shared_formula_followers),
    ("sum_block", sum_block),
    ("sum_column", sum_column),
    ("attributes", attributes),
    ("many_sheets", many_sheets),
    ("huge_shared_string", huge_shared_string),
    ("many_shared_strings", many_shared_strings),
]


def make(folder, small):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, build in INPUTS:
        path = os.path.join(folder, ("small_" if small else "") + name + ".xlsx")
        sheets, strings = build(1000 if small and name in ("huge_shared_string", "many_shared_strings")
                                else 100 if small else 1)
        write_workbook(path, sheets, strings)
        paths.append(path)
    return paths


def time_them(gridora, small):
    with tempfile.TemporaryDirectory() as folder:
        print("%-24s %10s %9s %8s  %s" % ("input", "file KB", "seconds", "peak MB", "result"))
        for path in make(folder, small):
            start = time.monotonic()
            process = subprocess.Popen([gridora, "--convert", path, path + ".out.xlsx"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            errors = process.stderr.read().decode()
            # wait4 gives this child's own peak memory.
            _, status, usage = os.wait4(process.pid, 0)
            seconds = time.monotonic() - start
            code = os.waitstatus_to_exitcode(status)
            result = ("opened" if code == 0 else
                      "refused: " + (errors.strip().splitlines() or ["exit %d" % code])[-1][:100])
            print("%-24s %10.0f %9.2f %8.0f  %s" % (os.path.basename(path)[:-5],
                                                    os.path.getsize(path) / 1024, seconds,
                                                    usage.ru_maxrss / 1024, result), flush=True)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("make", "time"):
        sys.exit(__doc__)
    small = "--small" in sys.argv[3:]
    if sys.argv[1] == "make":
        for path in make(sys.argv[2], small):
            print(path)
    else:
        time_them(sys.argv[2], small)


if __name__ == "__main__":
    main()
