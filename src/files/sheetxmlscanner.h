#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

// A strict tokenizer for the plain XML that sheet parts almost always are: UTF-8, elements,
// attributes, text with the five predefined entities, declared namespace prefixes. Whatever lies
// outside that narrow form (comments, CDATA, DTDs, character references, unusual names or
// encodings, anything malformed) ends the scan as unsupported, so that the caller can hand the
// part to the full XML parser, which then gives the one and only verdict on it.
class SheetXmlScanner
{
public:
    enum class Token { start_element, end_element, text, end_document, unsupported };

    struct Attribute
    {
        std::string_view prefix;
        std::string_view name;
        // As written between the quotes: entities are still encoded.
        std::string_view raw_value;
    };

    // A start tag with more than `max_attributes` attributes is unsupported, and so is any token
    // (a tag, or the text between two tags) longer than `max_token_bytes`.
    explicit SheetXmlScanner(std::string_view document,
                             std::size_t max_attributes = std::size_t(-1),
                             std::size_t max_token_bytes = std::size_t(-1));

    Token next();
    // The next token that is not text of blanks only, such as the indentation between elements.
    Token next_nonblank();

    // The current element's local name (start and end tokens) and attributes (start tokens).
    std::string_view name() const { return _name; }
    const std::vector<Attribute> &attributes() const { return _attributes; }
    // The current text token, entities still encoded.
    std::string_view raw_text() const { return _text; }

    // Replaces the five predefined entities; false when the text holds a carriage return, tab or
    // line feed that XML would normalise, which the caller leaves to the full parser.
    static bool decode_attribute(std::string_view raw, std::string *scratch, std::string_view *out);
    // The same for element text, where tabs and line feeds stay as they are.
    static bool decode_text(std::string_view raw, std::string *scratch, std::string_view *out);
    static bool is_whitespace(std::string_view text);

private:
    struct Open
    {
        std::string_view qualified_name;
        std::size_t declarations;
    };

    Token fail();
    Token next_token();
    bool read_declaration();
    Token read_start_tag();
    Token read_end_tag();
    bool read_name(std::string_view *prefix, std::string_view *local, std::string_view *qualified);
    bool declared(std::string_view prefix) const;

    std::string_view _doc;
    std::size_t _max_attributes;
    std::size_t _max_token_bytes;
    std::size_t _pos = 0;
    bool _failed = false;
    bool _root_seen = false;
    bool _pending_end = false;
    std::vector<Open> _open;
    std::vector<std::string_view> _prefixes;
    std::string_view _name;
    std::vector<Attribute> _attributes;
    // The names of a start tag's attributes once it has many, to find a repeated one at once.
    std::unordered_set<std::string_view> _attribute_names;
    std::string_view _text;
};
