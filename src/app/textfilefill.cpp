#include "app/textfilefill.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetitemfill.h"
#include "app/sheetlayoutview.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/columnrebuild.h"
#include "files/csvreader.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"

#include <QSignalBlocker>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Pieces read and not yet taken: enough that neither side waits for the other's short pauses,
// few enough that memory holds only a few pieces of the file beyond the items.
constexpr std::size_t pieces_in_flight = 8;

// A piece of the file as this side takes it: the reader's rows, and the items of their cells when
// the reading thread made them itself.
struct Piece
{
    CsvReader::Block block;
    SheetItemFill::Items items;
};

// The cells of a block's record `i`.
SheetItemFill::Row cells_of(const CsvReader::Block &block, int i)
{
    const int begin = block.starts.at(i);
    const int count = block.starts.at(i + 1) - begin;
    return {block.cells.constData() + begin, count, block.cell_styles.constData() + begin, count};
}

// The pieces between the reading thread and this one.
class Handoff
{
public:
    // The reader's side: waits while the queue is full; false once the taker has stopped.
    bool put(Piece &&piece)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [this] { return _pieces.size() < pieces_in_flight || _stopped; });
        if (_stopped)
            return false;
        _pieces.push_back(std::move(piece));
        _changed.notify_all();
        return true;
    }

    // Whether pieces wait for the taker: this side is behind.
    bool taker_behind()
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        return !_pieces.empty();
    }

    // The reader has ended, with its failure if it failed.
    void end(std::exception_ptr failure)
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _ended = true;
        _failure = std::move(failure);
        _changed.notify_all();
    }

    enum class Taken { piece, waiting, ended };

    // The taker's side: the next piece, or a short wait without one, or the reader's end once
    // every piece is taken (its failure, if any, is thrown).
    Taken take(Piece *piece)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait_for(lock, std::chrono::milliseconds(100),
                          [this] { return !_pieces.empty() || _ended; });
        if (!_pieces.empty()) {
            *piece = std::move(_pieces.front());
            _pieces.pop_front();
            _changed.notify_all();
            return Taken::piece;
        }
        if (!_ended)
            return Taken::waiting;
        if (_failure)
            std::rethrow_exception(_failure);
        return Taken::ended;
    }

    // The taker gives up: the reader stops at its next piece.
    void stop()
    {
        std::deque<Piece> dropped;
        const std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        dropped.swap(_pieces);
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Piece> _pieces;
    bool _stopped = false;
    bool _ended = false;
    std::exception_ptr _failure;
};

// The reading thread, stopped and joined however the filling ends.
class Reading
{
public:
    Reading(Handoff &handoff, const QString &path, const CsvFormat &format, WorkbookData *read)
        : _handoff(handoff)
        , _thread([&handoff, path, format, read] {
            std::exception_ptr failure;
            try {
                *read = CsvReader::read_in_blocks(path, format, [&handoff](CsvReader::Block &&b) {
                    Piece piece{std::move(b), {}};
                    // Making the items is about as much work as reading their cells: while the
                    // taker is behind, this thread makes them too, and each side does what it
                    // has time for.
                    const TextFileFill::Making making = TextFileFill::making_for_tests();
                    const bool here = making == TextFileFill::Making::balanced
                                          ? handoff.taker_behind()
                                          : making == TextFileFill::Making::reading_thread;
                    if (here && SheetItemFill::plain(piece.block.styles)) {
                        for (int i = 0; i < piece.block.records(); ++i) {
                            SheetItemFill::make_row(cells_of(piece.block, i), piece.block.styles,
                                                    &piece.items);
                        }
                        // Marks the piece as made even when no cell of it holds anything.
                        piece.items.emplace_back();
                    }
                    return handoff.put(std::move(piece));
                });
            } catch (...) {
                failure = std::current_exception();
            }
            handoff.end(failure);
        })
    {}
    ~Reading()
    {
        _handoff.stop();
        _thread.join();
    }
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

private:
    Handoff &_handoff;
    std::thread _thread;
};

// Gives the sheet more columns. A row wider than those before it may come late in a big file,
// when Qt's own widening, row by row, would stall the open.
void widen(AdvancedGridoraApp &window, SheetWidget *table, int columns)
{
    QVector<int> added;
    for (int col = table->columnCount(); col < columns; ++col)
        added.append(col);
    ColumnRebuild::insert(table, added);
    window.update_headers(table);
}

// Puts a piece's cells into the sheet, which grows to hold them first.
void take(AdvancedGridoraApp &window, SheetWidget *table, SheetItemFill &items, Piece &piece)
{
    const CsvReader::Block &block = piece.block;
    const int rows = std::max(XlsxLimits::min_sheet_rows, block.row_count);
    if (rows > table->rowCount()) {
        // The rows are counted as they come, and each growth of the sheet moves all of its
        // cells: the first growth takes the rows the whole file would hold if it went on as it
        // began, and a little more; later ones at least a quarter more.
        const int wanted
            = table->rowCount() > XlsxLimits::min_sheet_rows
                  ? table->rowCount() + table->rowCount() / 4
                  : int(std::min<std::int64_t>(XlsxLimits::max_rows,
                                               std::int64_t(block.row_count) * 51 / 50
                                                   * std::max<std::int64_t>(block.total, 1)
                                                   / std::max<std::int64_t>(block.done, 1)));
        table->setRowCount(std::min(XlsxLimits::max_rows, std::max(rows, wanted)));
    }
    if (block.column_count > table->columnCount())
        widen(window, table, block.column_count);
    items.set_styles(block.styles);
    // Placing an item makes the model report the change to the view, cell by cell; for a new
    // sheet one repaint afterwards does the same for all of them.
    const QSignalBlocker model_blocker(table->model());
    auto next = piece.items.begin();
    for (int i = 0; i < block.records(); ++i) {
        if (piece.items.empty())
            items.fill_row(block.first_row + i, cells_of(block, i));
        else
            items.place_row(block.first_row + i, cells_of(block, i), &next);
    }
}

} // namespace

TextFileFill::Making &TextFileFill::making_for_tests()
{
    static Making making = Making::balanced;
    return making;
}

WorkbookData TextFileFill::fill(AdvancedGridoraApp &window,
                                SheetWidget *table,
                                const QString &path,
                                const CsvFormat &format,
                                const Progress &progress,
                                bool *formulas)
{
    // Our own writes are no user edits: the edit handler must not take them for one.
    const QSignalBlocker blocker(table);
    table->setRowCount(XlsxLimits::min_sheet_rows);
    table->setColumnCount(XlsxLimits::min_sheet_columns);
    window.update_headers(table);
    // A text file brings no sizes: the sheet takes a workbook's standard ones, set while it has
    // few rows, since each size set later would reach every row.
    SheetLayoutView::apply(table, SheetLayout());
    SheetItemFill items(window, table);

    WorkbookData read;
    Handoff handoff;
    {
        const Reading reading(handoff, path, format, &read);
        std::int64_t done = 0;
        std::int64_t total = 0;
        for (;;) {
            // Its rows and any items left go at the end of each round, on this side, once the
            // sheet holds the items and they share the texts.
            Piece piece;
            const Handoff::Taken taken = handoff.take(&piece);
            if (taken == Handoff::Taken::ended)
                break;
            if (taken == Handoff::Taken::piece) {
                done = piece.block.done;
                total = piece.block.total;
                take(window, table, items, piece);
            }
            // Before the first piece the file's size is not known yet.
            if (progress && total > 0 && !progress(done, total))
                XlsxMessages::stopped();
        }
    }
    if (!read.sheets.isEmpty()) {
        const SheetData &sheet = read.sheets.first();
        table->setRowCount(std::max(XlsxLimits::min_sheet_rows, sheet.row_count));
        if (sheet.column_count > table->columnCount())
            widen(window, table, sheet.column_count);
    }
    {
        const QSignalBlocker model_blocker(table->model());
        items.finish();
    }
    table->viewport()->update();
    if (formulas)
        *formulas = items.placed_formulas();
    return read;
}
