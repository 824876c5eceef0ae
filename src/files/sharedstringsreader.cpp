/*
 * Reads a workbook's shared strings part straight from its bytes, piece by piece. It takes only
 * plain XML and otherwise gives up, so that the general way can read the part instead. read passes
 * each streamed piece to take and keeps any unfinished token in _pending for the next piece. take
 * splits the bytes into text runs and tags; start_tag and end_tag check names, attributes and
 * namespace prefixes and keep the stack of open elements; start_element and end_element follow the
 * si, t and rPh structure into _item. finish_item decodes each item and appends it to the table,
 * and a refusal makes read undo the strings and text budget it added.
 */
#include "files/sharedstringsreader.h"

#include "files/plainxml.h"
#include "files/xlsxcellvalue.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"
#include "files/xlsxpackage.h"

#include <cstring>

namespace {
// Within these bounds the XML parser's way takes every token this reader takes, so a limit met
// here is the one that way meets, with the same message.
constexpr std::size_t max_token_bytes = std::size_t(XlsxLimits::max_token_bytes / 2);
// A tag with more attributes, or an unfinished declaration longer than this, is left to the
// general way.
constexpr std::size_t max_attributes = 64;
constexpr std::size_t max_declaration_bytes = 256;
// Each _xHHHH_ escape stands for one character.
constexpr std::int64_t max_raw_units = std::int64_t(7) * XlsxLimits::max_cell_text;

// This is the standard UTF-8 encoding of one code point. Callers pass only values that
// plain_character accepted or ASCII entity values, so the value is at most 0x10FFFF.
void append_utf8(std::string *out, std::uint32_t code)
{
    if (code < 0x80) {
        out->push_back(char(code));
    } else if (code < 0x800) {
        out->push_back(char(0xc0 | (code >> 6)));
        out->push_back(char(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        out->push_back(char(0xe0 | (code >> 12)));
        out->push_back(char(0x80 | ((code >> 6) & 0x3f)));
        out->push_back(char(0x80 | (code & 0x3f)));
    } else {
        out->push_back(char(0xf0 | (code >> 18)));
        out->push_back(char(0x80 | ((code >> 12) & 0x3f)));
        out->push_back(char(0x80 | ((code >> 6) & 0x3f)));
        out->push_back(char(0x80 | (code & 0x3f)));
    }
}

// The character a reference (after its '&') stands for and the reference's length up to and
// with its ';'; false for any other entity or a character the general way is left with.
bool read_reference(std::string_view rest, std::uint32_t *code, std::size_t *length)
{
    static const struct
    {
        const char *name;
        char value;
    } entities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    // The five predefined entities are tried first; "&amp;" arrives here as "amp;" and yields
    // length 4.
    for (const auto &entity : entities) {
        const std::size_t size = std::strlen(entity.name);
        if (rest.substr(0, size) == entity.name) {
            *code = std::uint32_t(entity.value);
            *length = size;
            return true;
        }
    }
    // A numeric reference needs at least '#', a digit and ';'. Only a lowercase x marks hex, so
    // "#x41;" gives 0x41 with length 5. More than eight digits, no digits, no ';' or a refused
    // character all send the text to the general way.
    if (rest.size() < 3 || rest[0] != '#')
        return false;
    const bool hex = rest[1] == 'x';
    std::size_t i = hex ? 2 : 1;
    const std::size_t digits_start = i;
    std::uint32_t value = 0;
    for (; i < rest.size() && rest[i] != ';'; ++i) {
        const char c = rest[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || i - digits_start >= 8)
            return false;
        value = value * (hex ? 16 : 10) + std::uint32_t(digit);
    }
    if (i == digits_start || i >= rest.size() || !PlainXml::plain_character(value))
        return false;
    *code = value;
    *length = i + 1;
    return true;
}

// Checks text as XML takes it and, given `out`, appends it with its references decoded, counting
// its UTF-16 units. A carriage return, which XML turns into a line feed, is taken only where the
// text is not kept. False for anything the general way is left with.
bool read_text(std::string_view raw, bool kept, std::string *out, std::int64_t *units)
{
    const auto *p = reinterpret_cast<const unsigned char *>(raw.data());
    const unsigned char *const end = p + raw.size();
    std::int64_t count = 0;
    while (p < end) {
        const unsigned char c = *p;
        // Printable ASCII other than '&' needs no checking, so a whole run is appended and counted
        // at once.
        if (c >= 0x20 && c < 0x7f && c != '&') {
            // A run of plain ASCII goes out at once.
            const unsigned char *run = p + 1;
            while (run < end && *run >= 0x20 && *run < 0x7f && *run != '&')
                ++run;
            if (out)
                out->append(reinterpret_cast<const char *>(p), std::size_t(run - p));
            count += run - p;
            p = run;
            continue;
        }
        if (c == '&') {
            std::uint32_t code = 0;
            std::size_t length = 0;
            const std::size_t at
                = std::size_t(p - reinterpret_cast<const unsigned char *>(raw.data()));
            // The reference is read from just after the '&'. p then moves past the '&' and the
            // reference's length, its ';' included.
            if (!read_reference(raw.substr(at + 1), &code, &length))
                return false;
            if (out)
                append_utf8(out, code);
            // A code point beyond U+FFFF takes two UTF-16 units, as does a 4-byte UTF-8 sequence
            // below.
            count += code >= 0x10000 ? 2 : 1;
            p += length + 1;
            continue;
        }
        if (c < 0x80) {
            // A literal carriage return is refused in kept text because XML turns it into a line
            // feed, while this loop would append it unchanged. Written as &#13; it stays a
            // carriage return in XML, and the reference branch above takes it.
            if (!PlainXml::plain_character(c) || (c == '\r' && kept))
                return false;
            if (out)
                out->push_back(char(c));
            ++count;
            ++p;
            continue;
        }
        std::uint32_t code = 0;
        const int length = PlainXml::utf8_character(p, end, &code);
        if (length == 0)
            return false;
        if (out)
            out->append(reinterpret_cast<const char *>(p), std::size_t(length));
        count += length == 4 ? 2 : 1;
        p += length;
    }
    if (units)
        *units += count;
    return true;
}

enum class Found { name, more, none };

// A name at `pos`, moved past it: more when the bytes end before the name does.
Found read_name(std::string_view bytes,
                std::size_t *pos,
                std::string_view *prefix,
                std::string_view *local,
                std::string_view *qualified)
{
    const std::size_t start = *pos;
    std::size_t i = start;
    // A name part must start with a letter or '_'. It counts as found only when a byte follows it,
    // since until then the name might go on in the next piece.
    auto part = [&](std::string_view *out) {
        const std::size_t from = i;
        if (i >= bytes.size())
            return Found::more;
        if (!PlainXml::is_name_start(bytes[i]))
            return Found::none;
        ++i;
        while (i < bytes.size() && PlainXml::is_name_char(bytes[i]))
            ++i;
        *out = bytes.substr(from, i - from);
        return i < bytes.size() ? Found::name : Found::more;
    };
    std::string_view first;
    Found found = part(&first);
    if (found != Found::name)
        return found;
    // part returned name, so bytes[i] exists. Only one colon splits prefix from local name; a
    // second colon is left to the caller, which then refuses it.
    if (bytes[i] == ':') {
        ++i;
        found = part(local);
        if (found != Found::name)
            return found;
        *prefix = first;
    } else {
        *prefix = std::string_view();
        *local = first;
    }
    *qualified = bytes.substr(start, i - start);
    *pos = i;
    return Found::name;
}
} // namespace

SharedStringsReader::SharedStringsReader(SharedStringTable *strings, SheetBuilder::TextBudget *text)
    : _strings(strings)
    , _text(text)
{}

bool SharedStringsReader::read(XlsxPackage &package,
                               const QString &part,
                               SharedStringTable *strings,
                               SheetBuilder::TextBudget *text)
{
    const int size_before = strings->size();
    const SheetBuilder::TextBudget text_before = *text;
    SharedStringsReader reader(strings, text);
    // An empty piece marks the end of the part.
    const bool read = package.stream_part(part, [&reader](std::string_view piece) {
        const bool at_end = piece.empty();
        std::string_view bytes = piece;
        // When bytes are left over from the last piece, the new piece is joined to them and the
        // whole is read from its start.
        if (!reader._pending.empty()) {
            reader._pending.append(piece);
            bytes = reader._pending;
        }
        std::size_t consumed = 0;
        const Step step = reader.take(bytes, at_end, &consumed);
        if (step == Step::unsupported || (at_end && step != Step::done))
            return false;
        // Whatever take did not consume is kept. It is cut from the front of _pending, or else
        // copied into _pending, since the piece is only a view.
        if (bytes.data() == reader._pending.data())
            reader._pending.erase(0, consumed);
        else
            reader._pending.assign(bytes.substr(consumed));
        return true;
    });
    if (read)
        return true;
    // The strings and the budget go back to where they were, so the general way can read the part
    // again from the start without adding entries twice.
    strings->truncate(size_before);
    *text = text_before;
    return false;
}

SharedStringsReader::Step
SharedStringsReader::take(std::string_view bytes, bool at_end, std::size_t *consumed)
{
    std::size_t pos = 0;
    *consumed = 0;
    if (!_started) {
        // Too few bytes to tell whether a declaration starts means waiting for more, unless the
        // part has ended.
        if (bytes.size() < 6 && !at_end)
            return Step::more;
        if (bytes.substr(0, 2) == "<?") {
            const Step step = declaration(bytes, &pos);
            if (step != Step::done)
                return step == Step::more && at_end ? Step::unsupported : step;
        }
        _started = true;
    }
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (bytes[pos] != '<') {
            // Text runs to the next '<'. When there is none, the text is left for the next piece,
            // unless it already exceeds max_token_bytes, so each run is checked whole with its
            // references.
            std::size_t end = bytes.find('<', pos);
            if (end == std::string_view::npos) {
                if (!at_end) {
                    if (bytes.size() - pos > max_token_bytes)
                        return Step::unsupported;
                    break;
                }
                end = bytes.size();
            }
            if (end - pos > max_token_bytes || !text(bytes.substr(pos, end - pos)))
                return Step::unsupported;
            pos = end;
            continue;
        }
        Step step = Step::more;
        if (pos + 1 < bytes.size()) {
            const char kind = bytes[pos + 1];
            // Processing instructions, comments, CDATA and doctypes all start with "<?" or "<!",
            // and are left to the general way.
            if (kind == '?' || kind == '!')
                return Step::unsupported;
            step = kind == '/' ? end_tag(bytes, &pos) : start_tag(bytes, &pos);
        }
        if (step == Step::unsupported)
            return step;
        if (step == Step::more) {
            if (at_end || bytes.size() - start > max_token_bytes)
                return Step::unsupported;
            // An unfinished tag is rewound to its '<' and kept for the next piece. At the end of
            // the part, or past max_token_bytes, it is refused instead.
            pos = start;
            break;
        }
    }
    *consumed = pos;
    if (!at_end)
        return Step::more;
    // At the end, reading is done only if every byte was taken, a root element was seen and every
    // element was closed.
    return pos == bytes.size() && _root_seen && _depth == 0 ? Step::done : Step::unsupported;
}

SharedStringsReader::Step SharedStringsReader::declaration(std::string_view bytes, std::size_t *pos)
{
    const std::size_t end = PlainXml::declaration_end(bytes);
    // npos means there is no "?>" yet, so the reader waits unless more than 256 bytes have come
    // without one. 0 means a form that declaration_end refuses.
    if (end == std::string_view::npos)
        return bytes.size() > max_declaration_bytes ? Step::unsupported : Step::more;
    if (end == 0)
        return Step::unsupported;
    *pos = end;
    return Step::done;
}

bool SharedStringsReader::declared(std::string_view prefix) const
{
    // The innermost declarations are at the back. Only whether the prefix is bound at all matters
    // here.
    for (auto it = _prefixes.rbegin(); it != _prefixes.rend(); ++it)
        if (*it == prefix)
            return true;
    return false;
}

SharedStringsReader::Step SharedStringsReader::start_tag(std::string_view bytes, std::size_t *pos)
{
    // Once the root has closed, no further element may follow.
    if (_root_seen && _depth == 0)
        return Step::unsupported;
    // Nothing in a kept text may be an element: the general way fails there.
    if (_in_text && _skipped_depth == 0)
        return Step::unsupported;
    std::size_t i = *pos + 1;
    Name name;
    const Found found = read_name(bytes, &i, &name.prefix, &name.local, &name.qualified);
    if (found != Found::name)
        return found == Found::more ? Step::more : Step::unsupported;
    std::vector<Attribute> &attributes = _attributes;
    std::size_t count = 0;
    bool empty = false;
    for (;;) {
        const std::size_t before = i;
        while (i < bytes.size() && PlainXml::is_space(bytes[i]))
            ++i;
        if (i >= bytes.size())
            return Step::more;
        if (bytes[i] == '>') {
            ++i;
            break;
        }
        if (bytes[i] == '/') {
            if (i + 1 >= bytes.size())
                return Step::more;
            if (bytes[i + 1] != '>')
                return Step::unsupported;
            i += 2;
            empty = true;
            break;
        }
        // Each attribute needs a blank before it, so "a='1'b='2'" is refused.
        if (i == before || count == max_attributes)
            return Step::unsupported;
        if (count == attributes.size())
            attributes.emplace_back();
        Attribute &attribute = attributes[count];
        const Found attribute_found = read_name(bytes, &i, &attribute.name.prefix,
                                                &attribute.name.local, &attribute.name.qualified);
        if (attribute_found != Found::name)
            return attribute_found == Found::more ? Step::more : Step::unsupported;
        // read_name returned name, so bytes[i] exists. No blanks are taken around '='.
        if (bytes[i] != '=')
            return Step::unsupported;
        ++i;
        if (i >= bytes.size())
            return Step::more;
        if (bytes[i] != '"' && bytes[i] != '\'')
            return Step::unsupported;
        const std::size_t close = bytes.find(bytes[i], i + 1);
        if (close == std::string_view::npos)
            return Step::more;
        attribute.value = bytes.substr(i + 1, close - i - 1);
        i = close + 1;
        // Attribute values are checked like text but not kept, so a carriage return passes here.
        if (attribute.value.find('<') != std::string_view::npos
            || !read_text(attribute.value, false, nullptr, nullptr))
            return Step::unsupported;
        // Duplicates are judged by local name alone, so "a:x" next to "b:x" refuses the tag.
        for (std::size_t k = 0; k < count; ++k)
            if (attributes[k].name.local == attribute.name.local)
                return Step::unsupported;
        ++count;
    }

    // The whole tag is there: only now does anything change.
    const std::size_t declarations_before = _prefixes.size();
    // Declarations on this tag are pushed first, so they bind the tag's own name and its
    // attributes. Each refusal below pops back to declarations_before.
    for (std::size_t k = 0; k < count; ++k) {
        const Attribute &attribute = attributes[k];
        const bool declares = attribute.name.prefix == "xmlns"
                              || (attribute.name.prefix.empty() && attribute.name.local == "xmlns");
        // The reserved namespaces may not be bound by a document; parsers differ on the details.
        if (declares
            && (attribute.value.find("www.w3.org/2000/xmlns") != std::string_view::npos
                || attribute.value.find("www.w3.org/XML/1998/namespace")
                       != std::string_view::npos)) {
            _prefixes.resize(declarations_before);
            return Step::unsupported;
        }
        // A prefixed declaration must bind a nonempty value and may not rebind xml or xmlns. A
        // default namespace declaration binds no prefix and is not recorded.
        if (attribute.name.prefix == "xmlns") {
            if (attribute.value.empty() || attribute.name.local == "xml"
                || attribute.name.local == "xmlns") {
                _prefixes.resize(declarations_before);
                return Step::unsupported;
            }
            _prefixes.emplace_back(attribute.name.local);
        }
    }
    // The element may not use xml or xmlns as its prefix, while an attribute may, as in xml:space.
    bool known = name.prefix.empty()
                 || (name.prefix != "xml" && name.prefix != "xmlns" && declared(name.prefix));
    for (std::size_t k = 0; known && k < count; ++k) {
        const std::string_view prefix = attributes[k].name.prefix;
        known = prefix.empty() || prefix == "xml" || prefix == "xmlns" || declared(prefix);
    }
    if (!known) {
        _prefixes.resize(declarations_before);
        return Step::unsupported;
    }
    _root_seen = true;
    *pos = i;
    start_element(name.local);
    // An empty element opens and closes at once: its declarations are popped and no _open entry is
    // made for it.
    if (empty) {
        _prefixes.resize(declarations_before);
        end_element(name.local);
        return Step::done;
    }
    // _open entries are reused from element to element, so names are assigned over the old
    // strings.
    if (_depth == _open.size())
        _open.emplace_back();
    _open[_depth].qualified_name.assign(name.qualified);
    _open[_depth].declarations = declarations_before;
    ++_depth;
    return Step::done;
}

SharedStringsReader::Step SharedStringsReader::end_tag(std::string_view bytes, std::size_t *pos)
{
    std::size_t i = *pos + 2;
    Name name;
    const Found found = read_name(bytes, &i, &name.prefix, &name.local, &name.qualified);
    if (found != Found::name)
        return found == Found::more ? Step::more : Step::unsupported;
    // The end tag must match the innermost open element by qualified name; a stray end tag at
    // depth 0 is refused.
    if (_depth == 0 || name.qualified != _open[_depth - 1].qualified_name)
        return Step::unsupported;
    while (i < bytes.size() && PlainXml::is_space(bytes[i]))
        ++i;
    if (i >= bytes.size())
        return Step::more;
    if (bytes[i] != '>')
        return Step::unsupported;
    *pos = i + 1;
    --_depth;
    // Declarations made on the closed element go out of scope.
    _prefixes.resize(_open[_depth].declarations);
    end_element(name.local);
    return Step::done;
}

bool SharedStringsReader::text(std::string_view raw)
{
    // Outside the root element only blanks may appear.
    if (_depth == 0) {
        for (const char c : raw)
            if (!PlainXml::is_space(c))
                return false;
        return true;
    }
    // "]]>" may not appear in XML character data.
    if (raw.find("]]>") != std::string_view::npos)
        return false;
    // Text outside a kept t, or inside a phonetic hint, is only checked, not kept.
    if (!_in_text || _skipped_depth > 0)
        return read_text(raw, false, nullptr, nullptr);
    if (!read_text(raw, true, &_item, &_item_units))
        return false;
    // The item is reported by its 1-based number, the place it would take in the table.
    if (_item_units > max_raw_units)
        XlsxMessages::long_shared_string(_strings->size() + 1);
    return true;
}

// The general way's steps, token by token: an item's texts are joined, a phonetic hint is passed
// over whole, and an item ends at its end tag.
void SharedStringsReader::start_element(std::string_view local)
{
    // Inside a phonetic hint only the nesting depth is counted, so a t found there is not kept.
    if (_skipped_depth > 0) {
        ++_skipped_depth;
    } else if (local == "si") {
        _in_item = true;
        _item.clear();
        _item_units = 0;
    } else if (_in_item && local == "t") {
        _in_text = true;
    } else if (local == "rPh") {
        _skipped_depth = 1;
    }
}

void SharedStringsReader::end_element(std::string_view local)
{
    if (_skipped_depth > 0) {
        --_skipped_depth;
    } else if (_in_text) {
        _in_text = false;
    } else if (local == "si") {
        _in_item = false;
        finish_item();
    }
}

void SharedStringsReader::finish_item()
{
    // The count is checked before the new entry is added.
    if (_strings->size() >= XlsxLimits::max_shared_strings)
        XlsxMessages::too_many_shared_strings();
    // _xHHHH_ escapes are decoded only now, on the whole joined item, after the XML text itself
    // has been read.
    QString decoded
        = XlsxCellValue::decode_escapes(QString::fromUtf8(_item.data(), int(_item.size())));
    // The limit applies to the decoded length, which can be far shorter than the raw units counted
    // in text.
    if (decoded.size() > XlsxLimits::max_cell_text)
        XlsxMessages::long_shared_string(_strings->size() + 1);
    // Each entry is counted once, here, however many cells show it.
    _text->count(decoded.size());
    _strings->append(decoded);
}
