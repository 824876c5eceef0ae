#include "files/xlsxerror.h"
#include "files/xlsxreader.h"

#include <QByteArray>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

const char content_types[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
      R"(</Types>)";

const char root_rels[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(</Relationships>)";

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

const char shared_strings[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
      R"(<si><t>Итог</t></si><si><r><t>ri</t></r><r><t>ch</t></r></si><si><t>_x0041_</t></si></sst>)";

const char styles[]
    = R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm"/></numFmts>)"
      R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs>)"
      R"(</styleSheet>)";

// A valid workbook around the given sheet part, so that the fuzzer works on the sheet's XML instead
// of on the zip layer.
QByteArray workbook_with_sheet(const std::uint8_t *data, std::size_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        std::abort();
    zip_source_keep(buffer);
    const std::pair<const char *, std::pair<const void *, std::size_t>> parts[] = {
        {"[Content_Types].xml", {content_types, sizeof content_types - 1}},
        {"_rels/.rels", {root_rels, sizeof root_rels - 1}},
        {"xl/workbook.xml", {workbook, sizeof workbook - 1}},
        {"xl/_rels/workbook.xml.rels", {workbook_rels, sizeof workbook_rels - 1}},
        {"xl/sharedStrings.xml", {shared_strings, sizeof shared_strings - 1}},
        {"xl/styles.xml", {styles, sizeof styles - 1}},
        {"xl/worksheets/sheet1.xml", {data, size}},
    };
    for (const auto &[name, content] : parts) {
        zip_source_t *source = zip_source_buffer(archive, content.first, content.second, 0);
        const zip_int64_t index
            = source ? zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) : -1;
        // Stored, not deflated: the time goes into the reader, not into compressing its input.
        if (index < 0
            || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0)
                   < 0)
            std::abort();
    }
    if (zip_close(archive) < 0)
        std::abort();

    zip_stat_t stat;
    if (zip_source_open(buffer) < 0 || zip_source_stat(buffer, &stat) < 0)
        std::abort();
    QByteArray bytes(static_cast<int>(stat.size), Qt::Uninitialized);
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    try {
        XlsxReader::read_bytes(workbook_with_sheet(data, size));
    } catch (const XlsxError &) {
    }
    return 0;
}
