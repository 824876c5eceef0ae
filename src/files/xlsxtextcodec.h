#pragma once

#include <QString>

// Cell texts as workbook files carry them. XML cannot hold some characters (most C0 controls,
// U+FFFE, U+FFFF, surrogates without their pair), and parsers turn a carriage return into a line
// feed, so files write such a character as _xHHHH_ with its UTF-16 code in hexadecimal. A text
// that holds _xHHHH_ literally protects it by writing its underscore as _x005F_.
class XlsxTextCodec
{
public:
    // The text a file's string stands for.
    static QString decode(const QString &text);
    // The string a file holds for a text; decode(encode(t)) == t for every text t, and the result
    // holds only characters that XML 1.0 allows in content and keeps as they are.
    static QString encode(const QString &text);
};
