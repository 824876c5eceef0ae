/*
 * Finds cells whose text matches a search, one at a time or all at once, over the tables held as
 * tabs of a tab widget. Each cell is first turned into the text it is searched by (searched_in)
 * and then tested by matches; next walks the cells by rows from a starting place and wraps round,
 * while all collects every match and can report progress and be stopped. replaced rewrites a
 * cell's content under the same matching rules. No state is kept between calls: the tabs and
 * options come in with each one.
 */
#include "app/cellsearch.h"

#include "app/showntext.h"
#include "cells/styledformulawidgetitem.h"

#include <QTabWidget>
#include <QTableWidget>

namespace {

const QTableWidget *sheet_at(const QTabWidget *tabs, int index)
{
    return qobject_cast<const QTableWidget *>(tabs->widget(index));
}

// A missing item gives empty text, which never matches. When searching formulas, a styled item's
// formula is used if it has one, else the item's text; otherwise a styled item with text is
// searched as ShownText::shown gives it under the item's styles.
QString searched_in(const QTableWidgetItem *item, bool formulas)
{
    if (!item)
        return QString();
    const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item);
    if (formulas)
        return styled && !styled->formula.isEmpty() ? styled->formula : item->text();
    const QString text = item->text();
    if (!styled || text.isEmpty())
        return text;
    return ShownText::shown(text, styled->styles);
}

} // namespace

// Empty search text or an empty cell never matches, so empty cells are never found. With
// whole_cell the entire text must be equal: searching "ab" without match_case matches "AB" but not
// "abc"; otherwise any occurrence counts.
bool CellSearch::matches(const QString &searched, const Options &options)
{
    if (options.text.isEmpty() || searched.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = options.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (options.whole_cell)
        return searched.compare(options.text, cs) == 0;
    return searched.contains(options.text, cs);
}

QString CellSearch::replaced(const QString &content, const Options &options, const QString &with)
{
    if (!matches(content, options))
        return content;
    if (options.whole_cell)
        return with;
    QString out = content;
    // Every occurrence is replaced, not just the first: "a" with "x" in "banana" gives "bxnxnx".
    out.replace(options.text, with, options.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return out;
}

QString
CellSearch::searched_text(const QTabWidget *tabs, const Options &options, const Place &place)
{
    const QTableWidget *sheet = sheet_at(tabs, place.sheet);
    if (!sheet || place.row < 0 || place.col < 0 || place.row >= sheet->rowCount()
        || place.col >= sheet->columnCount())
        return QString();
    return searched_in(sheet->item(place.row, place.col), options.formulas);
}

std::optional<CellSearch::Place>
CellSearch::next(const QTabWidget *tabs, const Options &options, const Place &from, bool forward)
{
    if (options.text.isEmpty())
        return std::nullopt;
    const int sheets = tabs->count();
    const int rounds = options.whole_workbook ? sheets : 1;
    // The sheets in the order of the search: the current one twice, first after `from`, last
    // up to it.
    for (int round = 0; round <= rounds; ++round) {
        // The index wraps both ways: with 3 sheets, going back from sheet 0, round 1 gives (-1 % 3
        // + 3) % 3 = 2. With n sheets, round n lands on from.sheet again.
        const int index
            = options.whole_workbook
                  ? ((from.sheet + (forward ? round : -round)) % sheets + sheets) % sheets
                  : from.sheet;
        const QTableWidget *sheet = sheet_at(tabs, index);
        if (!sheet)
            continue;
        const qint64 columns = sheet->columnCount();
        // Cells are numbered by rows as row * columns + col, in 64 bits so that rows times columns
        // cannot overflow int. With 5 columns, row 2 col 3 is 13, and a forward round 0 starts at
        // 14, which is row 2 col 4.
        const qint64 cells = qint64(sheet->rowCount()) * columns;
        const qint64 start_at = qint64(from.row) * columns + from.col;
        qint64 first = 0;
        qint64 last = cells - 1;
        // Round 0 covers the cells after `from` (before it when going back); the last round covers
        // the rest of from's sheet up to and including `from`, so `from` is tested last; any
        // rounds between search whole sheets.
        if (round == 0) {
            if (forward)
                first = start_at + 1;
            else
                last = start_at - 1;
        } else if (round == rounds) {
            if (index != from.sheet)
                continue;
            if (forward)
                last = start_at;
            else
                first = start_at;
        }
        for (qint64 i = forward ? first : last; forward ? i <= last : i >= first;
             i += forward ? 1 : -1) {
            const int row = int(i / columns);
            const int col = int(i % columns);
            const QTableWidgetItem *item = sheet->item(row, col);
            if (item && matches(searched_in(item, options.formulas), options))
                return Place{index, row, col};
        }
    }
    return std::nullopt;
}

QVector<CellSearch::Place>
CellSearch::all(const QTabWidget *tabs,
                const Options &options,
                int sheet,
                const std::function<bool(std::int64_t done, std::int64_t total)> &progress)
{
    QVector<Place> found;
    if (options.text.isEmpty())
        return found;
    const int first = options.whole_workbook ? 0 : sheet;
    const int last = options.whole_workbook ? tabs->count() - 1 : sheet;
    std::int64_t total = 0;
    // The total is counted only when there is a progress callback to tell, and it is in rows of
    // every searched sheet, not cells.
    for (int index = first; index <= last && progress; ++index) {
        if (const QTableWidget *table = sheet_at(tabs, index))
            total += table->rowCount();
    }
    std::int64_t done = 0;
    for (int index = first; index <= last; ++index) {
        const QTableWidget *table = sheet_at(tabs, index);
        if (!table)
            continue;
        const int rows = table->rowCount();
        const int columns = table->columnCount();
        for (int row = 0; row < rows; ++row, ++done) {
            // Progress is asked before each row with the rows already done, counted on across
            // sheets; a false answer returns the matches found so far, in order of sheet, row and
            // column.
            if (progress && !progress(done, total))
                return found;
            for (int col = 0; col < columns; ++col) {
                const QTableWidgetItem *item = table->item(row, col);
                if (item && matches(searched_in(item, options.formulas), options))
                    found.append(Place{index, row, col});
            }
        }
    }
    return found;
}
