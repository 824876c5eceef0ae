#pragma once

#include "files/sheetbuilder.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class XlsxPackage;

// Reads the shared string table of a workbook in bytes as it inflates, a short way that gives
// exactly what the XML parser's way gives: each item's <t> texts joined (runs included, phonetic
// hints left out), references and _xHHHH_ escapes decoded, the same limits with the same messages.
// It takes the plain XML that tables almost always are: UTF-8, elements, attributes, text with
// the five predefined entities and character references, declared namespace prefixes. On
// anything else (comments, CDATA, DTDs, unusual names or encodings, anything malformed) it gives
// up with nothing read or counted, and the caller reads the part the general way, which then gives
// the one verdict on it.
class SharedStringsReader
{
public:
    // Appends the table's entries to `strings`, counting each one's characters in `text`; false
    // when the part is not there or not taken (`strings`, `text` and the package's budget are then
    // as they were). A table beyond the limits fails with their XlsxError.
    static bool read(XlsxPackage &package,
                     const QString &part,
                     SharedStringTable *strings,
                     SheetBuilder::TextBudget *text);

private:
    enum class Step { more, done, unsupported };

    SharedStringsReader(SharedStringTable *strings, SheetBuilder::TextBudget *text);

    // Takes every whole token of `bytes`; `consumed` says how far that went.
    Step take(std::string_view bytes, bool at_end, std::size_t *consumed);
    Step declaration(std::string_view bytes, std::size_t *pos);
    Step start_tag(std::string_view bytes, std::size_t *pos);
    Step end_tag(std::string_view bytes, std::size_t *pos);
    bool text(std::string_view raw);
    bool declared(std::string_view prefix) const;
    void start_element(std::string_view local);
    void end_element(std::string_view local);
    void finish_item();

    struct Name
    {
        std::string_view prefix;
        std::string_view local;
        std::string_view qualified;
    };
    // One attribute of the tag being read; both views point into the bytes being read.
    struct Attribute
    {
        Name name;
        std::string_view value;
    };

    SharedStringTable *_strings;
    SheetBuilder::TextBudget *_text;
    std::string _pending;
    bool _started = false;
    bool _root_seen = false;

    struct Open
    {
        std::string qualified_name;
        std::size_t declarations = 0;
    };
    std::vector<Open> _open;
    std::size_t _depth = 0;
    std::vector<std::string> _prefixes;
    std::vector<Attribute> _attributes;

    // The item being read, as the general reader keeps it: its raw text (UTF-8, references
    // decoded, escapes not yet) and that text's length in UTF-16 units.
    bool _in_item = false;
    bool _in_text = false;
    int _skipped_depth = 0;
    std::string _item;
    std::int64_t _item_units = 0;
};
