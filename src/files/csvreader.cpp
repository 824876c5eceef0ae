/*
 * Turns delimited text into the rows of a single sheet. Feeder decodes each piece of bytes and
 * drops a leading byte order mark. CsvTokenizer splits the text into fields and record ends.
 * SheetSink reads each field as a value through CsvValueReader, checks the workbook bounds and
 * queues cells by record. After every piece, read_file hands the queue to a callback: read() and
 * read_bytes() move it into the sheet's rows, while read_in_blocks() hands it out as a Block.
 */
#include "files/csvreader.h"

#include "files/csvsniffer.h"
#include "files/csvtokenizer.h"
#include "files/csvvaluereader.h"
#include "files/xlsxerror.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>
#include <memory>

namespace {

// Bytes read, decoded and split at a time.
constexpr int chunk_size = 1 << 20;

// Checked before any copy: a field without CR goes to the value reader straight from the
// tokenizer's buffer, without building a QString.
bool has_cr(const QChar *text, int size)
{
    for (int i = 0; i < size; ++i) {
        if (text[i].unicode() == '\r')
            return true;
    }
    return false;
}

QString lines_of(QString text)
{
    // CRLF must be replaced before a lone CR; in the other order each CRLF would become two line
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Puts each record's values into the sheet, within the bounds a workbook is opened in.
class SheetSink : public CsvTokenizer::Sink
{
public:
    // A first_row of 0 or below counts as 1, so nothing is skipped; a first_row of 3 skips two
    // records.
    SheetSink(SheetData &sheet, const CsvFormat &format, const CsvTokenizer &tokenizer)
        : _sheet(sheet)
        , _reader(format)
        , _skip(std::max(format.first_row, 1) - 1)
        , _tokenizer(tokenizer)
    {}

    void field(const QChar *text, int size, bool) override
    {
        // The column advances for every field, whether skipped or empty, so the next field keeps
        // its place in the row.
        const int column = _column++;
        // Skipped header records and empty fields store no cell, and the gap an empty field leaves
        // is padded when a later field of its record is stored.
        if (_record < _skip || size == 0)
            return;
        if (column >= XlsxLimits::max_columns)
            throw XlsxError(QStringLiteral("В строке %1 файла больше %2 полей: столько "
                                           "столбцов на листе нет.")
                                .arg(XlsxMessages::number_text(_tokenizer.line()),
                                     XlsxMessages::number_text(XlsxLimits::max_columns)));
        // A cell breaks its lines with LF alone, whatever the file's line ends.
        CsvValueReader::Value value = has_cr(text, size)
                                          ? _reader.read(lines_of(QString(text, size)), column)
                                          : _reader.read(text, size, column);
        if (_row >= XlsxLimits::max_rows)
            throw XlsxError(QStringLiteral("В файле больше %1 строк: столько строк на листе "
                                           "нет.")
                                .arg(XlsxMessages::number_text(XlsxLimits::max_rows)));
        // _held counts stored cells and _text their characters over the whole file rather than per
        // block, so both bounds hold across blocks.
        if (++_held > XlsxLimits::max_opened_cells)
            XlsxMessages::too_many_cells(_sheet.name);
        _text += value.text.size();
        if (_text > XlsxLimits::max_text_characters)
            XlsxMessages::too_much_text();
        // A cell's index is its record's start plus its column. Example: for a record starting at
        // 10 with fields a, empty, c, a goes to 10 and the empty field is skipped; then c pads
        // index 11 with a null text and style 0 and lands at 12.
        const int at = _starts.last() + column;
        if (_cells.size() < at) {
            _cells.resize(at);
            _cell_styles.resize(at);
        }
        _cells.append(std::move(value.text));
        // Style 0 means no number format; any other value is 1 plus an index into the sheet's
        // styles, as _find_style returns it.
        _cell_styles.append(value.format.isNull() ? 0 : _style(value.format));
    }

    void record_end() override
    {
        _column = 0;
        // Records before first_row append no start, so they take no sheet row.
        if (_record++ < _skip)
            return;
        const int row = _row++;
        const int cells = _cells.size() - _starts.last();
        _starts.append(_cells.size());
        // A blank record still takes a row and a start, but it leaves the extent unchanged, so
        // trailing blank records do not raise row_count.
        if (cells == 0)
            return;
        const int columns = std::max(_sheet.column_count, cells);
        // Both factors are raised to the sheet's minimum size, so a small file never trips the
        // bound.
        const std::int64_t positions = std::int64_t(std::max(row + 1, XlsxLimits::min_sheet_rows))
                                       * std::max(columns, XlsxLimits::min_sheet_columns);
        if (positions > XlsxLimits::max_workbook_positions)
            XlsxMessages::sheet_too_large(_sheet.name, row + 1, columns, positions, 0);
        _sheet.column_count = columns;
        _sheet.row_count = row + 1;
    }

    // The complete records since the last block; the rows read next start after them.
    CsvReader::Block take_block()
    {
        CsvReader::Block block;
        block.first_row = _first_row;
        const int end = _starts.last();
        // The cells of a record still open stay for the next block.
        QVector<QString> open_cells(_cells.begin() + end, _cells.end());
        QVector<int> open_styles(_cell_styles.begin() + end, _cell_styles.end());
        _cells.resize(end);
        _cell_styles.resize(end);
        block.cells = std::move(_cells);
        block.cell_styles = std::move(_cell_styles);
        block.starts = std::move(_starts);
        _cells = std::move(open_cells);
        _cell_styles = std::move(open_styles);
        // Reserving the previous block's sizes spares the next piece, whose cell counts are likely
        // similar, from regrowing the vectors.
        _cells.reserve(block.cells.size() + _cells.size());
        _cell_styles.reserve(block.cells.size() + _cells.size());
        _starts = {0};
        _starts.reserve(block.starts.size());
        block.styles = _sheet.styles;
        block.row_count = _sheet.row_count;
        block.column_count = _sheet.column_count;
        // _row already counts every complete record handed on, so the next block starts at the row
        // after them.
        _first_row = _row;
        return block;
    }

    // Keeps the complete records since the last block in the sheet's rows.
    void keep_rows()
    {
        const CsvReader::Block block = take_block();
        for (int i = 0; i < block.records(); ++i) {
            const int begin = block.starts.at(i);
            const int end = block.starts.at(i + 1);
            if (begin == end)
                continue;
            const int row = block.first_row + i;
            // Resizing first leaves empty rows for blank records before this one, so each record
            // lands at its own sheet row.
            _sheet.rows.resize(row);
            _sheet.rows.append(
                QVector<QString>(block.cells.begin() + begin, block.cells.begin() + end));
            int styled = end;
            // Trailing unstyled cells are trimmed, and a row with no styled cell adds nothing to
            // style_rows.
            while (styled > begin && block.cell_styles.at(styled - 1) == 0)
                --styled;
            if (styled > begin) {
                _sheet.style_rows.resize(row);
                _sheet.style_rows.append(QVector<int>(block.cell_styles.begin() + begin,
                                                      block.cell_styles.begin() + styled));
            }
        }
    }

private:
    int _style(const QString &format)
    {
        // Runs of cells share a format: a column of dates.
        if (format == _last_format)
            return _last_style;
        _last_format = format;
        _last_style = _find_style(format);
        return _last_style;
    }

    int _find_style(const QString &format)
    {
        auto found = _style_of.constFind(format);
        if (found == _style_of.constEnd()) {
            CellStyles styles = CellStyles::defaults();
            styles.set(CellStyles::number_format_key, format);
            _sheet.styles.append(styles);
            // The size after the append is the new style's index plus 1, which matches the
            // cell_styles rule that 0 means none.
            found = _style_of.insert(format, _sheet.styles.size());
        }
        return *found;
    }

    SheetData &_sheet;
    CsvValueReader _reader;
    const int _skip;
    const CsvTokenizer &_tokenizer;
    QHash<QString, int> _style_of;
    QString _last_format;
    int _last_style = 0;
    // The records read and not yet handed on, one after another: record i holds the cells from
    // _starts[i] up to _starts[i + 1]; the cells after the last start belong to the record still
    // being read.
    QVector<QString> _cells;
    QVector<int> _cell_styles;
    QVector<int> _starts = {0};
    int _column = 0;
    std::int64_t _record = 0;
    int _row = 0;
    // The sheet row of the first record held.
    int _first_row = 0;
    std::int64_t _held = 0;
    std::int64_t _text = 0;
};

// Keeps the records' fields as they are.
class PreviewSink : public CsvTokenizer::Sink
{
public:
    PreviewSink(int skip, int records)
        : _skip(skip)
        , _records(records)
    {}
    void field(const QChar *text, int size, bool) override
    {
        // Fields are kept only for records past the skipped ones, and only until `records` rows
        // have been collected.
        if (_seen >= _skip && rows.size() < _records)
            _current.append(QString(text, size));
    }
    void record_end() override
    {
        // _seen counts every record, kept or skipped, so the skip covers only the first records of
        // the head.
        if (_seen++ >= _skip && rows.size() < _records)
            rows.append(_current);
        _current.clear();
    }
    bool has_partial() const { return !_current.isEmpty(); }
    QVector<QStringList> rows;

private:
    int _skip;
    int _records;
    int _seen = 0;
    QStringList _current;
};

// Decodes bytes piece by piece into the tokenizer; the decoder keeps a character split between
// pieces.
class Feeder
{
public:
    Feeder(const CsvFormat &format, CsvTokenizer &tokenizer, CsvTokenizer::Sink &sink)
        : _decoder(CsvFormat::codec(format.encoding)->makeDecoder(QTextCodec::IgnoreHeader))
        , _tokenizer(tokenizer)
        , _sink(sink)
    {}

    void feed(const char *bytes, int size)
    {
        QString text = _decoder->toUnicode(bytes, size);
        const QChar *start = text.constData();
        int length = text.size();
        // A byte order mark says how the file is written; it is no part of the first field.
        if (_first && length > 0) {
            _first = false;
            if (start->unicode() == 0xFEFF) {
                ++start;
                --length;
            }
        }
        _tokenizer.feed(start, length, _sink);
    }

    void finish() { _tokenizer.finish(_sink); }

private:
    std::unique_ptr<QTextDecoder> _decoder;
    CsvTokenizer &_tokenizer;
    CsvTokenizer::Sink &_sink;
    bool _first = true;
};

WorkbookData one_sheet(const QString &name)
{
    WorkbookData workbook;
    workbook.sheets.append(SheetData());
    workbook.sheets.last().name = name;
    return workbook;
}

} // namespace

QString CsvReader::sheet_name(const QString &path)
{
    QString name = QFileInfo(path).completeBaseName();
    // Removes square brackets, colon, asterisk, question mark, both slashes and control
    // characters. completeBaseName drops only the last suffix, so a.b.csv gives a.b.
    name.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\\\x{0}-\\x{1F}]")));
    // Leading apostrophes are removed before the cut to 31 characters and trailing ones after it,
    // so the cut cannot leave an apostrophe at the end.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    name.truncate(31);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    name = name.trimmed();
    // A name that ends up empty, as for a file named [].csv, falls back to the default sheet name.
    return name.isEmpty() ? QStringLiteral("Лист1") : name;
}

QByteArray CsvReader::head(const QString &path, int size)
{
    const QFileInfo info(path);
    if (info.isDir())
        XlsxMessages::folder(path);
    QFile file(path);
    if (!file.exists())
        XlsxMessages::missing_file();
    if (!file.open(QIODevice::ReadOnly))
        XlsxMessages::unreadable_file(file.errorString());
    // A file shorter than `size` gives all of its bytes.
    return file.read(size);
}

namespace {

// Reads the file piece by piece; `piece_read` is told the bytes read so far after each piece and
// stops the read by answering false.
template <typename PieceRead>
WorkbookData read_file(const QString &path, const CsvFormat &format, PieceRead &&piece_read)
{
    if (QFileInfo(path).isDir())
        XlsxMessages::folder(path);
    QFile file(path);
    if (!file.exists())
        XlsxMessages::missing_file();
    if (!file.open(QIODevice::ReadOnly))
        XlsxMessages::unreadable_file(file.errorString());
    WorkbookData workbook = one_sheet(CsvReader::sheet_name(path));
    CsvTokenizer tokenizer(format.separator, format.quote, XlsxLimits::max_cell_text);
    SheetSink sink(workbook.sheets.first(), format, tokenizer);
    Feeder feeder(format, tokenizer, sink);
    // The size is used only for progress; the loop reads until read returns 0, whatever the size
    // said.
    const std::int64_t total = file.size();
    std::int64_t done = 0;
    QByteArray chunk(chunk_size, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk_size);
        if (got < 0)
            XlsxMessages::unreadable_file(file.errorString());
        if (got == 0)
            break;
        // Each piece is fed before the callback, so the callback sees every record that the piece
        // completed.
        feeder.feed(chunk.constData(), int(got));
        done += got;
        if (!piece_read(sink, done, total))
            XlsxMessages::stopped();
    }
    // finish() flushes a last record that has no line break after it, and the callback runs once
    // more so that record is kept or handed on as well.
    feeder.finish();
    if (!piece_read(sink, done, total))
        XlsxMessages::stopped();
    return workbook;
}

} // namespace

WorkbookData CsvReader::read(const QString &path, const CsvFormat &format, const Progress &progress)
{
    return read_file(path, format,
                     [&progress](SheetSink &sink, std::int64_t done, std::int64_t total) {
                         // Rows move into the sheet after every piece even without a progress
                         // callback, so the queue holds about one piece's cells at most.
                         sink.keep_rows();
                         return !progress || progress(done, total);
                     });
}

WorkbookData
CsvReader::read_in_blocks(const QString &path, const CsvFormat &format, const Blocks &blocks)
{
    return read_file(path, format,
                     [&blocks](SheetSink &sink, std::int64_t done, std::int64_t total) {
                         // done and total are filled in here, since take_block leaves them at 0.
                         Block block = sink.take_block();
                         block.done = done;
                         block.total = total;
                         return blocks(std::move(block));
                     });
}

WorkbookData
CsvReader::read_bytes(const QByteArray &bytes, const CsvFormat &format, const QString &sheet_name)
{
    WorkbookData workbook = one_sheet(sheet_name);
    CsvTokenizer tokenizer(format.separator, format.quote, XlsxLimits::max_cell_text);
    SheetSink sink(workbook.sheets.first(), format, tokenizer);
    Feeder feeder(format, tokenizer, sink);
    // The bytes are fed in the same 1 MiB pieces as a file read, so characters and records split
    // across pieces go the same way.
    for (int at = 0; at < bytes.size(); at += chunk_size) {
        feeder.feed(bytes.constData() + at, std::min(chunk_size, bytes.size() - at));
        sink.keep_rows();
    }
    feeder.finish();
    sink.keep_rows();
    return workbook;
}

QVector<QStringList>
CsvReader::preview(const QByteArray &head, const CsvFormat &format, int records, bool whole)
{
    const QString text = CsvSniffer::decode(head, format.encoding);
    PreviewSink sink(std::max(format.first_row, 1) - 1, records);
    // The field bound is set just above the text's length, so no field of the head can exceed it.
    CsvTokenizer tokenizer(format.separator, format.quote, text.size() + 1);
    tokenizer.feed(text.constData(), text.size(), sink);
    // finish() flushes the record cut off by the head's end. It runs only for a whole file or when
    // no complete record came out.
    if (whole || sink.rows.isEmpty())
        tokenizer.finish(sink);
    return sink.rows;
}
