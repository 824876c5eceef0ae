/*
 * A strict pull tokenizer for a sheet part held whole in memory: it fails rather than guess on
 * anything outside a small, plain subset of XML. The constructor checks the whole text for plain
 * UTF-8 and skips an XML declaration. next() then returns start, text, end and end-of-document
 * tokens, whose names and raw values are views into the document. After a failure it returns
 * unsupported, and every later call does the same. Open elements and the namespace prefixes they
 * bind are kept on two stacks, so an end tag must match its start and a prefix is known only
 * inside the element that binds it.
 */
#include "files/sheetxmlscanner.h"

#include "files/plainxml.h"

#include <cstring>
#include <string>

namespace {
// Valid UTF-8 of the characters every XML parser takes alike.
bool plain_utf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        // Printable ASCII passes at once. Other ASCII bytes must be characters PlainXml allows,
        // and each byte from 0x80 up must start one UTF-8 character that utf8_character accepts,
        // where a length of 0 means it was rejected.
        if (c >= 0x20 && c < 0x7f) {
            ++p;
            continue;
        }
        if (c < 0x80) {
            if (!PlainXml::plain_character(c))
                return false;
            ++p;
            continue;
        }
        std::uint32_t code = 0;
        const int length = PlainXml::utf8_character(p, end, &code);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

// Every reference is one of the five predefined entities.
bool plain_references(std::string_view text)
{
    // Each & must begin "amp;", "lt;", "gt;", "quot;" or "apos;". Numeric character references and
    // any other name fail. The search resumes after the matched entity.
    std::size_t at = text.find('&');
    while (at != std::string_view::npos) {
        const std::string_view rest = text.substr(at + 1);
        std::size_t length = 0;
        for (const char *entity : {"amp;", "lt;", "gt;", "quot;", "apos;"}) {
            const std::size_t size = std::strlen(entity);
            if (rest.substr(0, size) == entity) {
                length = size;
                break;
            }
        }
        if (length == 0)
            return false;
        at = text.find('&', at + 1 + length);
    }
    return true;
}

bool decode(std::string_view raw, bool attribute, std::string *scratch, std::string_view *out)
{
    // Carriage returns anywhere, and tabs or newlines in attributes, fail. XML parsers normalise
    // these, so the raw bytes would differ from the value they read.
    for (const char c : raw)
        if (c == '\r' || (attribute && (c == '\t' || c == '\n')))
            return false;
    std::size_t at = raw.find('&');
    // Without an & the raw view is returned with no copy. Otherwise the decoded text is built in
    // *scratch, so "a&lt;b" becomes "a<b", and *out stays valid only until scratch changes.
    if (at == std::string_view::npos) {
        *out = raw;
        return true;
    }
    scratch->clear();
    std::size_t from = 0;
    while (at != std::string_view::npos) {
        scratch->append(raw.data() + from, at - from);
        const std::string_view rest = raw.substr(at + 1);
        static const struct
        {
            const char *name;
            char value;
        } entities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
        bool known = false;
        for (const auto &entity : entities) {
            const std::size_t size = std::strlen(entity.name);
            if (rest.substr(0, size) == entity.name) {
                scratch->push_back(entity.value);
                from = at + 1 + size;
                known = true;
                break;
            }
        }
        if (!known)
            return false;
        at = raw.find('&', from);
    }
    scratch->append(raw.data() + from, raw.size() - from);
    *out = *scratch;
    return true;
}
} // namespace

SheetXmlScanner::SheetXmlScanner(std::string_view document,
                                 std::size_t max_attributes,
                                 std::size_t max_token_bytes)
    : _doc(document)
    , _max_attributes(max_attributes)
    , _max_token_bytes(max_token_bytes)
{
    _failed = !plain_utf8(document);
    // A declaration is read only when the document starts with "<?xml". Any other <? or <! fails
    // later in next_token.
    if (!_failed && _doc.substr(0, 5) == "<?xml")
        _failed = !read_declaration();
}

SheetXmlScanner::Token SheetXmlScanner::next_nonblank()
{
    Token token = next();
    // Text tokens made only of whitespace are skipped, so the caller sees the next element or the
    // end.
    while (token == Token::text && is_whitespace(_text))
        token = next();
    return token;
}

bool SheetXmlScanner::is_whitespace(std::string_view text)
{
    for (const char c : text)
        if (!PlainXml::is_space(c))
            return false;
    return true;
}

bool SheetXmlScanner::decode_attribute(std::string_view raw,
                                       std::string *scratch,
                                       std::string_view *out)
{
    return decode(raw, true, scratch, out);
}

bool SheetXmlScanner::decode_text(std::string_view raw, std::string *scratch, std::string_view *out)
{
    return decode(raw, false, scratch, out);
}

SheetXmlScanner::Token SheetXmlScanner::fail()
{
    _failed = true;
    return Token::unsupported;
}

bool SheetXmlScanner::read_declaration()
{
    const std::size_t end = PlainXml::declaration_end(_doc);
    // A result of 0 or npos from declaration_end means the declaration was not accepted.
    if (end == 0 || end == std::string_view::npos)
        return false;
    _pos = end;
    return true;
}

bool SheetXmlScanner::read_name(std::string_view *prefix,
                                std::string_view *local,
                                std::string_view *qualified)
{
    const std::size_t start = _pos;
    // Reads one name part: a name-start character followed by name characters, or an empty view if
    // there is none.
    auto part = [this]() {
        const std::size_t from = _pos;
        if (_pos >= _doc.size() || !PlainXml::is_name_start(_doc[_pos]))
            return std::string_view();
        ++_pos;
        while (_pos < _doc.size() && PlainXml::is_name_char(_doc[_pos]))
            ++_pos;
        return _doc.substr(from, _pos - from);
    };
    const std::string_view first = part();
    if (first.empty())
        return false;
    // "a:b" gives prefix a and local name b. A second colon leaves _pos on ':', so the check at
    // the end fails.
    if (_pos < _doc.size() && _doc[_pos] == ':') {
        ++_pos;
        const std::string_view second = part();
        if (second.empty())
            return false;
        *prefix = first;
        *local = second;
    } else {
        *prefix = std::string_view();
        *local = first;
    }
    *qualified = _doc.substr(start, _pos - start);
    // The name must end where a tag's syntax goes on.
    return _pos < _doc.size()
           && (PlainXml::is_space(_doc[_pos]) || _doc[_pos] == '>' || _doc[_pos] == '/'
               || _doc[_pos] == '=');
}

bool SheetXmlScanner::declared(std::string_view prefix) const
{
    // Any binding still on the stack counts, because end tags trim the stack back to what their
    // element started with.
    for (auto it = _prefixes.rbegin(); it != _prefixes.rend(); ++it)
        if (*it == prefix)
            return true;
    return false;
}

SheetXmlScanner::Token SheetXmlScanner::read_start_tag()
{
    // Once the root has closed, any further element fails.
    if (_root_seen && _open.empty())
        return fail();
    ++_pos;
    std::string_view prefix;
    std::string_view qualified;
    if (!read_name(&prefix, &_name, &qualified))
        return fail();
    _attributes.clear();
    // Bindings made in this tag are dropped when it ends, by resizing the stack back to this
    // count.
    const std::size_t declarations_before = _prefixes.size();
    bool self_closing = false;
    for (;;) {
        const std::size_t before = _pos;
        while (_pos < _doc.size() && PlainXml::is_space(_doc[_pos]))
            ++_pos;
        if (_pos >= _doc.size())
            return fail();
        if (_doc[_pos] == '>') {
            ++_pos;
            break;
        }
        if (_doc[_pos] == '/') {
            if (_doc.substr(_pos, 2) != "/>")
                return fail();
            _pos += 2;
            self_closing = true;
            break;
        }
        // Attributes must be separated by whitespace. If nothing was skipped since the name or the
        // previous value, the tag fails.
        if (_pos == before)
            return fail();
        Attribute attribute;
        std::string_view attribute_qualified;
        if (!read_name(&attribute.prefix, &attribute.name, &attribute_qualified)
            || _doc[_pos] != '=')
            return fail();
        ++_pos;
        if (_pos >= _doc.size() || (_doc[_pos] != '"' && _doc[_pos] != '\''))
            return fail();
        // The value runs to the next matching quote. It may not hold '<', and its references must
        // be the five predefined entities.
        const std::size_t close = _doc.find(_doc[_pos], _pos + 1);
        if (close == std::string_view::npos)
            return fail();
        attribute.raw_value = _doc.substr(_pos + 1, close - _pos - 1);
        _pos = close + 1;
        if (attribute.raw_value.find('<') != std::string_view::npos
            || !plain_references(attribute.raw_value))
            return fail();
        // A few attributes are compared with each other; a tag with many looks names up, so that
        // its cost grows with the number of attributes, not with its square.
        constexpr std::size_t few = 16;
        if (_attributes.size() < few) {
            for (const Attribute &earlier : _attributes)
                if (earlier.name == attribute.name)
                    return fail();
        } else {
            // The set is built from the first sixteen attributes when the seventeenth arrives.
            // Duplicates are judged by local name only, so a:id and b:id clash.
            if (_attributes.size() == few) {
                _attribute_names.clear();
                for (const Attribute &earlier : _attributes)
                    _attribute_names.insert(earlier.name);
            }
            if (!_attribute_names.insert(attribute.name).second)
                return fail();
        }
        // The reserved namespaces may not be bound by a document; parsers differ on the details.
        if ((attribute.prefix == "xmlns" || (attribute.prefix.empty() && attribute.name == "xmlns"))
            && (attribute.raw_value.find("www.w3.org/2000/xmlns") != std::string_view::npos
                || attribute.raw_value.find("www.w3.org/XML/1998/namespace")
                       != std::string_view::npos))
            return fail();
        // xmlns:p pushes p. An empty URI, or a rebinding of xml or xmlns, fails. A default xmlns
        // pushes nothing.
        if (attribute.prefix == "xmlns") {
            if (attribute.raw_value.empty() || attribute.name == "xml" || attribute.name == "xmlns")
                return fail();
            _prefixes.push_back(attribute.name);
        }
        _attributes.push_back(attribute);
        if (_attributes.size() > _max_attributes)
            return fail();
    }
    // Prefixes are checked only after all attributes have been read, so a tag may use a prefix it
    // binds itself.
    if (!prefix.empty() && (prefix == "xml" || prefix == "xmlns" || !declared(prefix)))
        return fail();
    for (const Attribute &attribute : _attributes)
        if (!attribute.prefix.empty() && attribute.prefix != "xml" && attribute.prefix != "xmlns"
            && !declared(attribute.prefix))
            return fail();
    _root_seen = true;
    _open.push_back({qualified, declarations_before});
    // For a self-closing tag, the next call returns its end_element without reading.
    _pending_end = self_closing;
    return Token::start_element;
}

SheetXmlScanner::Token SheetXmlScanner::read_end_tag()
{
    _pos += 2;
    std::string_view prefix;
    std::string_view qualified;
    // The end tag must repeat the innermost open element's qualified name, prefix included.
    if (_open.empty() || !read_name(&prefix, &_name, &qualified)
        || qualified != _open.back().qualified_name)
        return fail();
    while (_pos < _doc.size() && PlainXml::is_space(_doc[_pos]))
        ++_pos;
    if (_pos >= _doc.size() || _doc[_pos] != '>')
        return fail();
    ++_pos;
    // Drops the prefixes this element bound.
    _prefixes.resize(_open.back().declarations);
    _open.pop_back();
    return Token::end_element;
}

SheetXmlScanner::Token SheetXmlScanner::next()
{
    const std::size_t start = _pos;
    const Token token = next_token();
    // The limit counts every byte this call consumed, including whitespace it skipped outside the
    // root.
    if (token != Token::unsupported && _pos - start > _max_token_bytes)
        return fail();
    return token;
}

SheetXmlScanner::Token SheetXmlScanner::next_token()
{
    if (_failed)
        return Token::unsupported;
    // Ends a self-closing element, which was still open so that its prefixes applied to its own
    // name and attributes.
    if (_pending_end) {
        _pending_end = false;
        _prefixes.resize(_open.back().declarations);
        _open.pop_back();
        return Token::end_element;
    }
    for (;;) {
        // Running out of input is a clean end only after the root has closed. An empty or
        // truncated document fails.
        if (_pos >= _doc.size())
            return _root_seen && _open.empty() ? Token::end_document : fail();
        if (_doc[_pos] != '<') {
            std::size_t end = _doc.find('<', _pos);
            if (end == std::string_view::npos)
                end = _doc.size();
            _text = _doc.substr(_pos, end - _pos);
            _pos = end;
            // Outside any element only whitespace is allowed, and it is skipped.
            if (_open.empty()) {
                if (!is_whitespace(_text))
                    return fail();
                continue;
            }
            // Text runs to the next '<', so it comes as a single token. It may not contain "]]>",
            // and its references must be the five predefined entities.
            if (_text.find("]]>") != std::string_view::npos || !plain_references(_text))
                return fail();
            return Token::text;
        }
        if (_pos + 1 >= _doc.size())
            return fail();
        const char kind = _doc[_pos + 1];
        if (kind == '/')
            return read_end_tag();
        // Comments, CDATA sections, doctypes and processing instructions are not supported.
        if (kind == '?' || kind == '!')
            return fail();
        return read_start_tag();
    }
}
