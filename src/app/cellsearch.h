#pragma once

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>

class QTabWidget;

// Finding text in cells: what a cell is searched by (its value as shown, or its formula, or the
// text it holds when it has no formula), how a match is told (letter case, the whole cell), the
// order of the search (by rows, from the current cell on, over this sheet or every sheet, round
// to the start), and what a replacement makes of a cell's content.
class CellSearch
{
public:
    struct Options
    {
        QString text;
        bool formulas = false;
        bool whole_workbook = false;
        bool match_case = false;
        bool whole_cell = false;
    };

    // A cell: its sheet's tab index, row and column.
    struct Place
    {
        int sheet = 0;
        int row = 0;
        int col = 0;
        bool operator==(const Place &other) const
        {
            return sheet == other.sheet && row == other.row && col == other.col;
        }
    };

    static bool matches(const QString &searched, const Options &options);
    // `content` with the matches replaced; the same text when nothing in it matches.
    static QString replaced(const QString &content, const Options &options, const QString &with);

    // What the cell is searched by; empty for an empty cell.
    static QString
    searched_text(const QTabWidget *tabs, const Options &options, const Place &place);

    // The next match after `from` (before it when `forward` is false), round the end to the
    // start, `from` itself last; nothing when no cell matches.
    static std::optional<Place>
    next(const QTabWidget *tabs, const Options &options, const Place &from, bool forward);
    // Every match, by rows, on `sheet` alone or on every sheet from the first.
    // `progress`, where given, is told the rows searched of all the rows to search, and stops
    // the search when it returns false (what was found so far is returned).
    static QVector<Place>
    all(const QTabWidget *tabs,
        const Options &options,
        int sheet,
        const std::function<bool(std::int64_t done, std::int64_t total)> &progress = nullptr);
};
