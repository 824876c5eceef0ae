#include "formula/numberformat.h"
#include "formula/numbertext.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(const NumberFormat &format, const NumberFormat::Shown &shown)
{
    if (shown.color < 0 || shown.color > NumberFormat::palette_size)
        std::abort();
    if (shown.fill_position < 0 && !shown.fill.isNull())
        std::abort();
    if (shown.fill_position > shown.text.size())
        std::abort();
    if (!shown.fits && shown.text.isEmpty())
        std::abort();
    if (!format.is_valid() && shown.color != 0)
        std::abort();
}

} // namespace

// Eight bytes are the bits of a double, the rest a format code: any code and any number give
// some text, the General form when the code cannot be read, and the same text every time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 8)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const QString code
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 8), static_cast<int>(size - 8));
    const NumberFormat format(code);
    const NumberFormat::Shown shown = format.format(value);
    check(format, shown);
    if (!format.is_valid() && shown.text != NumberText::display(value))
        std::abort();
    if (format.format(value).text != shown.text)
        std::abort();
    check(format, format.format_text(code.left(8)));
    return 0;
}
