#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The byte-level rules of the plain XML that the short ways of reading workbook parts take, so
// that they take exactly the same forms: blanks and ASCII names, the characters every XML parser
// treats alike, and the XML declaration's plain forms. What lies outside is left to the full
// parser.
class PlainXml
{
public:
    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool is_name_start(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool is_name_char(char c)
    {
        return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    // Tab, line feed, carriage return and the printable characters; not the control characters,
    // C1 controls, surrogates, byte order marks or noncharacters.
    static bool plain_character(std::uint32_t code);
    // The length of the UTF-8 sequence of a plain character beyond ASCII at `at` (whose first
    // byte is 0x80 or more), with the character in `code`; 0 when there is none.
    static int
    utf8_character(const unsigned char *at, const unsigned char *end, std::uint32_t *code);
    // Where an XML declaration at the start of `document` ends: version="1.0", then optionally
    // encoding="UTF-8" and standalone="yes" or "no", in that order. 0 when it has another form,
    // npos when `document` ends before its "?>".
    static std::size_t declaration_end(std::string_view document);
};
