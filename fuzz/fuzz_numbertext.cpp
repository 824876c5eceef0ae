#include "formula/numbertext.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Written and read back, every double must come back bit for bit (NaN as some NaN).
void check_round_trip(double value)
{
    const QString text = NumberText::format(value);
    const auto back = NumberText::read(text);
    if (!back)
        std::abort();
    if (std::isnan(value)) {
        if (!std::isnan(*back))
            std::abort();
        return;
    }
    if (std::memcmp(&value, &*back, sizeof value) != 0)
        std::abort();
    // The display form of a whole value is an integer that reads back to the same value.
    const QString shown = NumberText::display(value);
    const auto shown_back = NumberText::read(shown);
    if (!shown_back || (*shown_back != value && !(value == 0 && *shown_back == 0)))
        std::abort();
}

} // namespace

// The first byte chooses: eight bytes as the bits of a double, or the rest as a text to read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0 && size >= 9) {
        double value;
        std::memcpy(&value, data + 1, sizeof value);
        check_round_trip(value);
        return 0;
    }
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    if (const auto value = NumberText::read(text))
        check_round_trip(*value);
    return 0;
}
