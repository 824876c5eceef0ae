#pragma once

#include <QString>

class QFontMetrics;

// What a number shows in a cell too narrow for it. The cell's text stays as it is; only the
// drawing gives way: a number without a format loses decimals, then turns to exponent form, and
// a number of a fixed format, which must not read as another number, becomes a row of "#".
class NarrowText
{
public:
    // `shown` is the cell's shown text, `general` whether it is a number without a format (its
    // text a plain number). The text that fits in `width` pixels, `shown` itself when it fits.
    static QString
    fitted(const QString &shown, bool general, const QFontMetrics &metrics, int width);
    // A row of "#" as wide as fits.
    static QString hashes(const QFontMetrics &metrics, int width);
};
