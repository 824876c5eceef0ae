#include "files/xlsxtextcodec.h"

namespace {
int hex_value(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character that _xHHHH_ at `at` stands for, or -1 when no such form starts there.
int escaped_code(const QString &text, int at)
{
    if (at + 6 >= text.size() || text.at(at).unicode() != '_' || text.at(at + 1).unicode() != 'x'
        || text.at(at + 6).unicode() != '_')
        return -1;
    int code = 0;
    for (int k = at + 2; k < at + 6; ++k) {
        const int digit = hex_value(text.at(k).unicode());
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

bool needs_escape(const QString &text, int at)
{
    const ushort c = text.at(at).unicode();
    if (c < 0x20)
        // Tab and line feed pass through XML unchanged; a carriage return would come back as a
        // line feed.
        return c != '\t' && c != '\n';
    if (c == 0xFFFE || c == 0xFFFF)
        return true;
    if (QChar::isHighSurrogate(c))
        return at + 1 >= text.size() || !text.at(at + 1).isLowSurrogate();
    if (QChar::isLowSurrogate(c))
        return at == 0 || !text.at(at - 1).isHighSurrogate();
    return false;
}

// Whether a literal underscore at `at` would be read back as the start of a _xHHHH_ form: the form
// is in the text already, or its closing underscore is the first of an escape written next.
bool reads_as_form(const QString &text, int at)
{
    if (at + 6 >= text.size() || text.at(at).unicode() != '_' || text.at(at + 1).unicode() != 'x')
        return false;
    for (int k = at + 2; k < at + 6; ++k)
        if (hex_value(text.at(k).unicode()) < 0)
            return false;
    return text.at(at + 6).unicode() == '_' || needs_escape(text, at + 6);
}

void append_escaped(QString *out, ushort code)
{
    static const char digits[] = "0123456789ABCDEF";
    out->append(QLatin1String("_x"));
    for (int shift = 12; shift >= 0; shift -= 4)
        out->append(QLatin1Char(digits[(code >> shift) & 0xF]));
    out->append(QLatin1Char('_'));
}
} // namespace

QString XlsxTextCodec::decode(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    const int size = text.size();
    for (int i = 0; i < size;) {
        const int code = escaped_code(text, i);
        if (code >= 0) {
            out.append(QChar(ushort(code)));
            i += 7;
        } else {
            out.append(text.at(i));
            ++i;
        }
    }
    return out;
}

QString XlsxTextCodec::encode(const QString &text)
{
    const int size = text.size();
    int first = 0;
    while (first < size && !needs_escape(text, first) && !reads_as_form(text, first))
        ++first;
    if (first == size)
        return text;
    QString out = text.left(first);
    out.reserve(size + 16);
    for (int i = first; i < size; ++i) {
        if (needs_escape(text, i))
            append_escaped(&out, text.at(i).unicode());
        else if (reads_as_form(text, i))
            // Only the underscore is protected: what follows it is no form any more.
            out.append(QLatin1String("_x005F_"));
        else
            out.append(text.at(i));
    }
    return out;
}
