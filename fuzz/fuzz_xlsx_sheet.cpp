/*
 * Fuzzes the sheet alone: the input is wrapped as one sheet of a workbook, which the reader must
 * either load or refuse with an XlsxError.
 */
#include "files/xlsxerror.h"
#include "files/xlsxreader.h"
#include "support/sheetpartworkbook.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray sheet(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QByteArray workbook = test_support::workbook_with_sheet(sheet);
    // An empty workbook means the wrapping failed, so the input never reached the reader.
    if (workbook.isEmpty())
        std::abort();
    try {
        XlsxReader::read_bytes(workbook);
    } catch (const XlsxError &) {
    }
    return 0;
}
