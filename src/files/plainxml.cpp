/*
 * Decides, byte by byte, whether text and an XML declaration stay within the plain forms that the
 * short readers take. plain_character filters code points, utf8_character decodes one multi-byte
 * sequence and checks it through plain_character, and declaration_end walks the declaration's
 * pseudo-attributes in their fixed order. Each answers with a plain no (false or 0) rather than an
 * error, so a caller can hand the bytes to the full parser instead.
 */
#include "files/plainxml.h"

#include <cstring>

bool PlainXml::plain_character(std::uint32_t code)
{
    // Below 0x20 only the three XML blanks pass. Above it, DEL, C1 controls, surrogates, U+FEFF,
    // U+FDD0 to U+FDEF and every code ending in FFFE or FFFF are refused: for 0x1FFFF, 0x1FFFF &
    // 0xfffe is 0xfffe.
    if (code < 0x20)
        return code == '\t' || code == '\n' || code == '\r';
    return code != 0x7f && (code < 0x80 || code >= 0xa0) && code <= 0x10ffff
           && (code < 0xd800 || code > 0xdfff) && code != 0xfeff && (code < 0xfdd0 || code > 0xfdef)
           && (code & 0xfffe) != 0xfffe;
}

int PlainXml::utf8_character(const unsigned char *at, const unsigned char *end, std::uint32_t *code)
{
    const unsigned char c = *at;
    int length = 0;
    std::uint32_t value = 0;
    // Lead bytes 0xc0, 0xc1 and 0xf5 upward can only start overlong or out-of-range sequences, so
    // no branch takes them.
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        value = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        value = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    if (end - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((at[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (at[i] & 0x3f);
    }
    // These are the least values each length may carry. E0 80 80 decodes to 0, which is below
    // 0x800, so it is refused as overlong.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || !plain_character(value))
        return 0;
    *code = value;
    return length;
}

std::size_t PlainXml::declaration_end(std::string_view document)
{
    const std::size_t close = document.find("?>");
    if (close == std::string_view::npos)
        return std::string_view::npos;
    const std::string_view inside = document.substr(0, close);
    if (inside.substr(0, 5) != "<?xml")
        return 0;
    const char *names[] = {"version", "encoding", "standalone"};
    int next_name = 0;
    std::size_t i = 5;
    while (i < inside.size()) {
        const std::size_t before = i;
        while (i < inside.size() && is_space(inside[i]))
            ++i;
        if (i == inside.size())
            break;
        if (i == before)
            return 0;
        int found = -1;
        for (int n = next_name; n < 3 && found < 0; ++n) {
            const std::size_t size = std::strlen(names[n]);
            if (inside.substr(i, size) == names[n] && inside.substr(i + size, 1) == "=")
                found = n;
        }
        // version must come first. After it, a name may be skipped but not repeated or moved
        // earlier, since the search starts at next_name.
        if (found < 0 || (next_name == 0 && found != 0))
            return 0;
        i += std::strlen(names[found]) + 1;
        if (i >= inside.size() || (inside[i] != '"' && inside[i] != '\''))
            return 0;
        const std::size_t end = inside.find(inside[i], i + 1);
        if (end == std::string_view::npos)
            return 0;
        const std::string_view value = inside.substr(i + 1, end - i - 1);
        i = end + 1;
        if ((found == 0 && value != "1.0") || (found == 1 && value != "UTF-8" && value != "utf-8")
            || (found == 2 && value != "yes" && value != "no"))
            return 0;
        next_name = found + 1;
    }
    // "<?xml?>", or one holding only blanks, names no version and is refused.
    return next_name > 0 ? close + 2 : 0;
}
