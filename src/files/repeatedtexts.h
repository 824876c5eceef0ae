#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

#include <cstdint>
#include <vector>

// Lets the cells of a column that repeat a value share one text: a column of dates, of towns or
// of a few account names holds a handful of distinct values in a million cells, and each shared
// text spares a block of memory that the cells would otherwise hold for life. Each column keeps
// its recent short texts in a small table; a column whose values seldom repeat stops looking for
// a while, so that columns of amounts or codes pay next to nothing.
class RepeatedTexts
{
public:
    // A text equal to `text`: one seen before in the same column, which it then shares, or a new
    // one. Nothing is allocated for a text found.
    QString share(int column, QStringView text);
    QString share(int column, QLatin1String text);

    // Texts longer than this are seldom repeated whole, and cost more to compare.
    static constexpr int longest = 32;

private:
    struct Column
    {
        std::vector<QString> recent;
        // Lookups and finds in the current round, and lookups still to skip.
        int looked = 0;
        int found = 0;
        int skipping = 0;
    };

    std::vector<Column> _columns;
};
