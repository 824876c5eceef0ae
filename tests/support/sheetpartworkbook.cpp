/*
 * Builds a minimal xlsx package in memory with libzip: fixed content types, relationships, a
 * workbook with one sheet, shared strings and styles, around a caller's sheet XML. The archive is
 * written into an empty buffer source, closed, and then read back from that same source as bytes.
 * The relationship ids tie the parts together, so a changed part name or id must change in both
 * places that name it.
 */
#include "support/sheetpartworkbook.h"

#include <QList>
#include <QPair>

#include <zip.h>

namespace test_support {

namespace {

// Only default types for the rels and xml extensions; the package declares no per-part overrides.
const char content_types[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(</Types>)";

// Points the package at xl/workbook.xml; its rId1 lives in a different relationship file from the
// workbook's own rId1.
const char root_rels[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(</Relationships>)";

// The single sheet's r:id rId1 must match the worksheet relationship in workbook_rels.
const char workbook[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)";

const char workbook_rels[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(</Relationships>)";

// Four entries for indices 0..3: a plain text, a rich text split over two runs, a text written in
// the _xHHHH_ escape form, and an empty text; count and uniqueCount must stay 4.
const char shared_strings[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4">)"
      R"(<si><t>Итог</t></si><si><r><t>ri</t></r><r><t>ch</t></r></si><si><t>_x0041_</t></si>)"
      R"(<si><t></t></si></sst>)";

// Sheets refer to these formats by position: s="0" general (numFmtId 0), s="1" built-in 14, s="2"
// the custom 164 with date and time, s="3" built-in 20. Reordering the xf entries changes what
// every test sheet means.
const char styles[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm"/></numFmts>)"
      R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="20"/></cellXfs>)"
      R"(</styleSheet>)";

} // namespace

QByteArray workbook_with_sheet(const QByteArray &sheet)
{
    return workbook_with_sheet(sheet, QByteArray(shared_strings));
}

QByteArray workbook_with_sheet(const QByteArray &sheet, const QByteArray &strings)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty growable buffer source; zip_open_from_source with ZIP_TRUNCATE writes the new
    // archive into it.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        return QByteArray();
    // An extra reference so that zip_close, which releases the archive's sources, leaves the
    // buffer readable; it is freed by hand at the end.
    zip_source_keep(buffer);
    const QList<QPair<const char *, QByteArray>> parts = {
        {"[Content_Types].xml", QByteArray(content_types)},
        {"_rels/.rels", QByteArray(root_rels)},
        {"xl/workbook.xml", QByteArray(workbook)},
        {"xl/_rels/workbook.xml.rels", QByteArray(workbook_rels)},
        {"xl/sharedStrings.xml", strings},
        {"xl/styles.xml", QByteArray(styles)},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    for (const auto &part : parts) {
        // With a freep of 0, libzip neither copies nor frees this data, so each QByteArray in
        // `parts` must stay alive until zip_close writes the archive; `parts` outlives that call.
        zip_source_t *source = zip_source_buffer(archive, part.second.constData(),
                                                 zip_uint64_t(part.second.size()), 0);
        // Names are stored as UTF-8; a failed add leaves a negative index and skips setting the
        // compression.
        const zip_int64_t index = zip_file_add(archive, part.first, source, ZIP_FL_ENC_UTF_8);
        // Stored, not deflated: reading it costs the reader's work, not inflating.
        if (index >= 0)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The archive's bytes exist in the buffer only once this call has written them.
    zip_close(archive);
    zip_stat_t stat;
    // The source is opened again and its size taken with stat, so that the whole archive is read
    // in one call.
    zip_source_open(buffer);
    zip_source_stat(buffer, &stat);
    QByteArray bytes(int(stat.size), Qt::Uninitialized);
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

} // namespace test_support
