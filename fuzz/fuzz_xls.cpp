#include "files/xlsreader.h"
#include "files/xlsxerror.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// A whole .xls file from anywhere: read, or refused with a message; never a crash, a hang or a
// grid that memory cannot hold. Input that is no compound document goes in as the Workbook
// stream alone, so that mutations reach the records as well as the container.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        if (XlsReader::is_xls(bytes.left(8)))
            XlsReader::read_bytes(bytes);
        else
            XlsReader::read_stream(bytes);
    } catch (const XlsxError &) {
    }
    return 0;
}
