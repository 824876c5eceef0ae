#include "files/xlsxerror.h"
#include "files/xlsxreader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// A whole file from anywhere: read, or refused with a message; never a crash, a hang or a grid
// that memory cannot hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        XlsxReader::read_bytes(bytes);
    } catch (const XlsxError &) {
    }
    return 0;
}
