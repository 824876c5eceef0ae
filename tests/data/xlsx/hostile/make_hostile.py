#!/usr/bin/python3
"""Makes the broken and hostile workbook files that tst_xlsxfiles expects to be refused, and a few
unusual but valid ones (ok_*.xlsx) that it expects to read.

Each file is a small workbook written here part by part, then damaged or varied in one way.
Run from this folder:  /usr/bin/python3 make_hostile.py
"""
import struct
import zipfile

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '</Types>')
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
    '</Relationships>')
SHEET_REL = ('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
             'relationships/worksheet" Target="worksheets/sheet%d.xml"/>')
STRINGS_REL = ('<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/'
               '2006/relationships/sharedStrings" Target="sharedStrings.xml"/>')


def workbook(names):
    sheets = "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i + 1, i + 1)
                     for i, name in enumerate(names))
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets>%s</sheets></workbook>' % sheets)


def workbook_rels(count, strings=False):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            + "".join(SHEET_REL % (i + 1, i + 1) for i in range(count))
            + (STRINGS_REL if strings else "") + '</Relationships>')


def sheet(cells):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<sheetData>%s</sheetData></worksheet>' % cells)


GOOD_SHEET = sheet('<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="inlineStr"><is><t>x</t></is></c></row>')


def parts(names=("Data",), sheets=None, strings=None, drop=()):
    result = {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": ROOT_RELS,
        "xl/workbook.xml": workbook(names),
        "xl/_rels/workbook.xml.rels": workbook_rels(len(names), strings is not None),
    }
    sheets = sheets or [GOOD_SHEET] * len(names)
    for i, text in enumerate(sheets):
        result["xl/worksheets/sheet%d.xml" % (i + 1)] = text
    if strings is not None:
        result["xl/sharedStrings.xml"] = strings
    for name in drop:
        del result[name]
    return result


def write_zip(name, contents):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as out:
        for part, text in contents.items():
            out.writestr(part, text.encode("utf-8") if isinstance(text, str) else text)


def main():
    write_zip("valid.xlsx", parts())
    with open("valid.xlsx", "rb") as source:
        valid = source.read()

    with open("empty.xlsx", "wb"):
        pass
    with open("not_a_zip.xlsx", "w") as out:
        out.write("Name;Value\nA;1\n")
    with open("truncated.xlsx", "wb") as out:
        out.write(valid[: len(valid) // 2])

    # A flipped byte inside the deflated sheet part: the archive's directory is intact.
    write_zip("corrupt_part.xlsx", parts(sheets=[sheet("<row>" + "<c><v>1</v></c>" * 200 + "</row>")]))
    with open("corrupt_part.xlsx", "rb") as source:
        data = bytearray(source.read())
    header = data.find(b"xl/worksheets/sheet1.xml")
    data[header + 60] ^= 0xFF
    data[header + 61] ^= 0xFF
    with open("corrupt_part.xlsx", "wb") as out:
        out.write(bytes(data))

    write_zip("no_workbook.xlsx", parts(drop=("xl/workbook.xml", "_rels/.rels")))
    write_zip("missing_sheet_part.xlsx", parts(drop=("xl/worksheets/sheet1.xml",)))
    write_zip("bad_xml.xlsx", parts(sheets=[sheet('<row r="1"><c r="A1"><v>1</v></row>')]))
    laughs = ('<?xml version="1.0"?><!DOCTYPE worksheet ['
              '<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">'
              + "".join('<!ENTITY %s "%s">' % (chr(ord("b") + i), ("&%s;" % chr(ord("a") + i)) * 10)
                        for i in range(9))
              + ']><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&j;</t></is></c></row>'
              '</sheetData></worksheet>')
    write_zip("entity_bomb.xlsx", parts(sheets=[laughs]))
    write_zip("beyond_columns.xlsx", parts(sheets=[sheet('<row r="1"><c r="XFE1"><v>1</v></c></row>')]))
    write_zip("beyond_rows.xlsx", parts(sheets=[sheet('<row r="1048577"><c r="A1048577"><v>1</v></c></row>')]))
    write_zip("bad_reference.xlsx", parts(sheets=[sheet('<row r="1"><c r="1A"><v>1</v></c></row>')]))
    write_zip("far_corner.xlsx", parts(sheets=[sheet('<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>')]))
    strings = ('<?xml version="1.0" encoding="UTF-8"?>'
               '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
               '<si><t>only</t></si></sst>')
    write_zip("string_index.xlsx", parts(strings=strings, sheets=[sheet(
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>x</v></c></row>')]))
    write_zip("duplicate_names.xlsx", parts(names=("Data", "data")))
    write_zip("no_sheets.xlsx", parts(names=()))

    # The central directory claims 3.5 GB for the sheet part; nothing that large is inflated.
    with open("valid.xlsx", "rb") as source:
        data = bytearray(source.read())
    directory = data.find(b"PK\x01\x02" + b"\x00" * 0, data.find(b"PK\x01\x02"))
    while directory >= 0:
        name_length = struct.unpack_from("<H", data, directory + 28)[0]
        name = bytes(data[directory + 46: directory + 46 + name_length])
        if name == b"xl/worksheets/sheet1.xml":
            struct.pack_into("<I", data, directory + 24, 0xD0000000)
        directory = data.find(b"PK\x01\x02", directory + 4)
    with open("declared_huge.xlsx", "wb") as out:
        out.write(bytes(data))

    # Valid, if unusual: rows and cells without their r attribute, counted in order.
    write_zip("ok_no_references.xlsx", parts(sheets=[sheet(
        '<row><c><v>1</v></c><c><v>2</v></c></row><row/><row><c t="inlineStr"><is><t>x</t></is></c>'
        '<c r="D3"><v>4</v></c><c><v>5</v></c></row>')]))
    # The main part elsewhere, absolute targets, and a prefix on every element.
    moved = parts(drop=("xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"))
    moved["_rels/.rels"] = ROOT_RELS.replace("xl/workbook.xml", "book/main.xml")
    moved["book/main.xml"] = (workbook(["Moved"]).replace("<workbook", "<x:workbook")
                              .replace("</workbook>", "</x:workbook>").replace("<sheets>", "<x:sheets>")
                              .replace("</sheets>", "</x:sheets>").replace("<sheet ", "<x:sheet ")
                              .replace('xmlns="', 'xmlns:x="'))
    moved["book/_rels/main.xml.rels"] = workbook_rels(1, True).replace(
        'Target="worksheets/sheet1.xml"', 'Target="/data/s1.xml"').replace(
        'Target="sharedStrings.xml"', 'Target="../data/strings.xml"')
    moved["data/s1.xml"] = ('<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                            '<x:sheetData><x:row r="2"><x:c r="B2" t="s"><x:v>0</x:v></x:c>'
                            '<x:c r="C2" t="str"><x:v>cached</x:v></x:c><x:c r="D2" t="e"><x:v>#REF!</x:v></x:c>'
                            '<x:c r="E2" t="d"><x:v>2026-12-16T13:45:00</x:v></x:c></x:row></x:sheetData></x:worksheet>')
    moved["data/strings.xml"] = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                                 '<si><r><t>漢</t></r><rPh sb="0" eb="1"><t>かん</t></rPh><r><t xml:space="preserve">'
                                 ' line_x000D__x000A_end _x005F_x0041_</t></r></si></sst>')
    write_zip("ok_moved_parts.xlsx", moved)

    # OLE2 containers: a legacy workbook and a password-protected one.
    ole2 = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\x00" * 504
    with open("legacy.xlsx", "wb") as out:
        out.write(ole2 + "Workbook".encode("utf-16-le") + b"\x00" * 512)
    with open("encrypted.xlsx", "wb") as out:
        out.write(ole2 + "EncryptionInfo".encode("utf-16-le") + b"\x00" * 64
                  + "EncryptedPackage".encode("utf-16-le") + b"\x00" * 512)


if __name__ == "__main__":
    main()
