#pragma once

#include "files/csvformat.h"
#include "files/workbookdata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <functional>

// Reads a delimited text file (.csv, .tsv, .txt) into a workbook of one sheet as it streams: the
// bytes are decoded, split and read as values piece by piece, so memory follows the cells, not
// the file. Its cells count against the same bounds as a workbook file's; every failure is an
// XlsxError with a Russian sentence.
class CsvReader
{
public:
    // Told the bytes read so far and the file's size; answering false stops the read with an
    // XlsxError.
    using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

    static WorkbookData
    read(const QString &path, const CsvFormat &format, const Progress &progress = Progress());

    // Records read so far and not yet handed on, from the sheet's row `first_row` on. They lie
    // one after another: record i holds the cells from starts[i] up to starts[i + 1], left to
    // right, a null text where a field was empty; each cell's style in cell_styles is 1 + an
    // index in `styles`, or 0 for none. A blank record holds no cells.
    struct Block
    {
        int first_row = 0;
        QVector<QString> cells;
        QVector<int> cell_styles;
        QVector<int> starts;
        // The sheet's styles so far.
        QVector<CellStyles> styles;
        // The sheet's extent so far.
        int row_count = 0;
        int column_count = 0;
        // Bytes read so far, and the file's size.
        std::int64_t done = 0;
        std::int64_t total = 0;

        int records() const { return std::max(starts.size() - 1, 0); }
    };
    // Answering false stops the read with an XlsxError.
    using Blocks = std::function<bool(Block &&)>;
    // Reads as read() does, but hands the records on after each piece of the file instead of
    // keeping them, so that the cells can be taken elsewhere while the rest is read. The workbook
    // returned holds its sheet's name, extent and styles, and no rows.
    static WorkbookData
    read_in_blocks(const QString &path, const CsvFormat &format, const Blocks &blocks);
    // The same for a whole file held in memory (fuzzing, tests); the sheet takes `sheet_name`.
    static WorkbookData read_bytes(const QByteArray &bytes,
                                   const CsvFormat &format,
                                   const QString &sheet_name = QStringLiteral("Лист1"));

    // The file's first bytes, for the guesses and the preview.
    static QByteArray head(const QString &path, int size);
    // The fields of the first `records` records from the first row on, as the format splits
    // the head; `whole` when the head is the whole file. A record cut by the head's end is left
    // out unless it is the only one.
    static QVector<QStringList>
    preview(const QByteArray &head, const CsvFormat &format, int records, bool whole);

    // The sheet's name: the file's name without its suffix, as far as a sheet name may hold it.
    static QString sheet_name(const QString &path);
};
