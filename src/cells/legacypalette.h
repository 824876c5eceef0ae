#pragma once

#include <QRgb>
#include <QVector>

// The colours the workbook formats number by index when a file brings no palette of its own:
// eight fixed ones, then the ones a file's own palette replaces, which number formats also name
// as [Color1] on.
class LegacyPalette
{
public:
    static constexpr int size = 64;
    // The index of the first colour a file's palette replaces and [Color1] names.
    static constexpr int first_replaceable = 8;

    // The colour of an index; black outside the palette.
    static QRgb rgb(int index);
    // Every colour, by index.
    static QVector<QRgb> colors();
};
