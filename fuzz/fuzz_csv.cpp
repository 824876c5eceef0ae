/*
 * Fuzzes CSV reading end to end. The first two input bytes pick a format and a piece size. The
 * sniffer guesses a format and previews with it. The reader then reads with the picked format, and
 * its sheet is checked against the row, column and cell-text limits. Finally the tokenizer splits
 * the decoded text once whole and once in pieces, and both splits must give identical records. A
 * broken property aborts so the fuzzer keeps the input, while an XlsxError counts as an accepted
 * refusal.
 */
#include "files/csvformat.h"
#include "files/csvreader.h"
#include "files/csvsniffer.h"
#include "files/csvtokenizer.h"
#include "files/xlsxerror.h"
#include "files/xlsxlimits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The records as one text, each field's length first so that no content can fake a boundary.
class Recorder : public CsvTokenizer::Sink
{
public:
    void field(const QChar *text, int size, bool quoted) override
    {
        // A quoted two-character field ab becomes "2qab" and a plain one "2pab": the length is
        // read before the text, so separators, digits or newlines inside a field cannot be
        // mistaken for structure.
        records += QString::number(size) + (quoted ? QLatin1Char('q') : QLatin1Char('p'));
        records.append(text, size);
    }
    void record_end() override { records += QLatin1Char('\n'); }
    QString records;
};

QString split(const QString &text, QChar separator, QChar quote, int piece)
{
    Recorder recorder;
    CsvTokenizer tokenizer(separator, quote, XlsxLimits::max_cell_text);
    // Feeds the text in slices of at most piece characters, the last one cut short: ten characters
    // with piece 4 arrive as 4, 4 and 2.
    for (int at = 0; at < text.size(); at += piece)
        tokenizer.feed(text.constData() + at, std::min(piece, text.size() - at), recorder);
    // Flushes whatever field and record are still open when the text ends.
    tokenizer.finish(recorder);
    return recorder.records;
}

} // namespace

// The first two bytes choose the format and the size of the pieces the text arrives in; the rest
// is the file. Reading never crashes, keeps within the cell bounds, and splits the same text into
// the same records however it arrives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || size > 200000)
        return 0;
    const std::uint8_t options = data[0];
    // Piece sizes run from 1 to 17 characters.
    const int piece = 1 + data[1] % 17;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), int(size - 2));

    CsvFormat format;
    const char separators[] = {';', ',', '\t', '|'};
    // Bits 0–1 pick the separator, bit 2 turns quoting off, bit 3 picks the decimal mark, and the
    // bits from 4 up feed the thousands style, the text-columns flag and the date order.
    format.separator = QLatin1Char(separators[options & 3]);
    format.quote = options & 4 ? QChar() : QChar(QLatin1Char('"'));
    format.decimal = options & 8 ? QLatin1Char('.') : QLatin1Char(',');
    format.thousands = CsvFormat::Thousands((options >> 4) % 3);
    format.date_order = CsvFormat::DateOrder((options >> 6) % 3);
    format.columns_as_text = (options >> 5) & 1;
    // Guessed once here so that reading and the later decoding use the same encoding.
    format.encoding = CsvSniffer::guess_encoding(bytes);

    const CsvFormat guessed = CsvSniffer::guess(bytes);
    // Only has to finish without crashing; the preview itself is discarded.
    CsvReader::preview(bytes, guessed, 100, true);

    try {
        const WorkbookData workbook = CsvReader::read_bytes(bytes, format);
        const SheetData &sheet = workbook.sheets.first();
        if (sheet.rows.size() > sheet.row_count || sheet.row_count > XlsxLimits::max_rows
            || sheet.column_count > XlsxLimits::max_columns)
            std::abort();
        for (const QVector<QString> &row : sheet.rows) {
            if (row.size() > sheet.column_count)
                std::abort();
            for (const QString &value : row) {
                if (value.size() > XlsxLimits::max_cell_text)
                    std::abort();
            }
        }
        for (const QVector<int> &row : sheet.style_rows) {
            for (const int style : row) {
                if (style < 0 || style > sheet.styles.size())
                    std::abort();
            }
        }
    } catch (const XlsxError &) {
    }

    try {
        const QString text = CsvSniffer::decode(bytes, format.encoding);
        // A piece of text.size() + 1 hands over the whole text in one feed. That is the reference
        // the piecewise split must equal.
        if (split(text, format.separator, format.quote, text.size() + 1)
            != split(text, format.separator, format.quote, piece))
            std::abort();
    } catch (const XlsxError &) {
    }
    return 0;
}
