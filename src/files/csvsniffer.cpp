#include "files/csvsniffer.h"

#include "files/csvtokenizer.h"
#include "files/csvvaluereader.h"
#include "files/xlsxerror.h"

#include <QMap>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextDecoder>
#include <QVector>

#include <memory>

namespace {

// Lines that the separator and the conventions are guessed from.
constexpr int sample_records = 50;

bool valid_utf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        int follow = 0;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        else
            return false;
        ++p;
        for (int i = 0; i < follow; ++i, ++p) {
            // The head may stop inside a character.
            if (p == end)
                return true;
            if ((*p & 0xC0) != 0x80)
                return false;
        }
    }
    return true;
}

// How often each letter а…я comes in Russian text, in tenths of a percent (ё as е).
const int letter_frequency[32] = {80, 16, 45, 17, 30, 85, 9, 17, 74, 12, 35, 44, 32, 67, 110, 28,
                                  47, 55, 63, 26, 3,  10, 5, 14, 7,  4,  0,  19, 17, 3,  6,   20};

// How much a decoded text reads like Russian: common letters score high, and a capital letter
// straight after a small one (which the wrong one of two encodings that swap the cases makes of
// most words) costs.
long russian_score(const QString &text)
{
    long score = 0;
    bool previous_small = false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool capital = u >= 0x0410 && u <= 0x042F;
        const bool small = u >= 0x0430 && u <= 0x044F;
        if (capital || small)
            score += letter_frequency[u - (capital ? 0x0410 : 0x0430)];
        if (capital && previous_small)
            score -= 60;
        previous_small = small;
    }
    return score;
}

// Counts the fields of each record.
class FieldCounter : public CsvTokenizer::Sink
{
public:
    void field(const QChar *, int, bool) override { ++_fields; }
    void record_end() override
    {
        if (counts.size() < sample_records)
            counts.append(_fields);
        _fields = 0;
    }
    QVector<int> counts;

private:
    int _fields = 0;
};

// Keeps the fields of the first records.
class FieldKeeper : public CsvTokenizer::Sink
{
public:
    void field(const QChar *text, int size, bool) override
    {
        if (records < sample_records)
            fields.append(QString(text, size));
    }
    void record_end() override { ++records; }
    QStringList fields;
    int records = 0;
};

QVector<int> field_counts(const QString &text, QChar separator, QChar quote)
{
    FieldCounter counter;
    CsvTokenizer tokenizer(separator, quote, text.size() + 1);
    tokenizer.feed(text.constData(), text.size(), counter);
    // The head stops anywhere; a last record without its line break may be cut.
    const bool cut = !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r'));
    if (!cut || counter.counts.isEmpty())
        tokenizer.finish(counter);
    return counter.counts;
}

} // namespace

int CsvSniffer::byte_order_mark(const QByteArray &bytes, CsvFormat::Encoding encoding)
{
    switch (encoding) {
    case CsvFormat::Encoding::utf8:
        return bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    case CsvFormat::Encoding::utf16le:
        return bytes.startsWith("\xFF\xFE") ? 2 : 0;
    case CsvFormat::Encoding::utf16be:
        return bytes.startsWith("\xFE\xFF") ? 2 : 0;
    default:
        return 0;
    }
}

CsvFormat::Encoding CsvSniffer::guess_encoding(const QByteArray &head)
{
    using Encoding = CsvFormat::Encoding;
    if (head.startsWith("\xEF\xBB\xBF"))
        return Encoding::utf8;
    if (head.startsWith("\xFF\xFE"))
        return Encoding::utf16le;
    if (head.startsWith("\xFE\xFF"))
        return Encoding::utf16be;
    if (valid_utf8(head))
        return Encoding::utf8;
    const long windows = russian_score(decode(head, Encoding::cp1251));
    const long koi8 = russian_score(decode(head, Encoding::koi8r));
    return koi8 > windows ? Encoding::koi8r : Encoding::cp1251;
}

QString CsvSniffer::decode(const QByteArray &head, CsvFormat::Encoding encoding)
{
    const int mark = byte_order_mark(head, encoding);
    std::unique_ptr<QTextDecoder> decoder(
        CsvFormat::codec(encoding)->makeDecoder(QTextCodec::IgnoreHeader));
    return decoder->toUnicode(head.constData() + mark, head.size() - mark);
}

QChar CsvSniffer::guess_separator(const QString &text, QChar quote, const QString &suffix)
{
    const QChar tab(QLatin1Char('\t'));
    const QChar candidates[] = {QLatin1Char(';'), QLatin1Char(','), tab, QLatin1Char('|')};
    QChar best = suffix.compare(QLatin1String("tsv"), Qt::CaseInsensitive) == 0
                     ? tab
                     : QChar(QLatin1Char(';'));
    long best_score = 0;
    for (const QChar separator : candidates) {
        const QVector<int> counts = field_counts(text, separator, quote);
        // The column count most records share, among those that split at all.
        QMap<int, int> records_with;
        for (const int count : counts) {
            if (count > 1)
                ++records_with[count];
        }
        int steady = 0;
        int columns = 0;
        for (auto it = records_with.constBegin(); it != records_with.constEnd(); ++it) {
            if (it.value() >= steady) {
                steady = it.value();
                columns = it.key();
            }
        }
        // Records that agree count most; among equally steady splits, more columns win.
        const long score = long(steady) * 1000 + columns;
        if (score > best_score) {
            best_score = score;
            best = separator;
        }
    }
    return best;
}

CsvFormat CsvSniffer::guess(const QByteArray &head, const QString &suffix)
{
    CsvFormat format;
    format.encoding = guess_encoding(head);
    const QString text = decode(head, format.encoding);
    format.separator = guess_separator(text, format.quote, suffix);

    FieldKeeper keeper;
    try {
        CsvTokenizer tokenizer(format.separator, format.quote, text.size() + 1);
        tokenizer.feed(text.constData(), text.size(), keeper);
    } catch (const XlsxError &) {
    }
    // A decimal comma unless the numbers say otherwise; with commas between fields it cannot be.
    int comma_numbers = 0;
    int point_numbers = 0;
    int month_first = 0;
    static const QRegularExpression point_number(
        QStringLiteral("^\\s*[-+]?\\d{1,15}\\.\\d+\\s*%?\\s*$"));
    static const QRegularExpression comma_number(
        QStringLiteral("^\\s*[-+]?\\d{1,3}([ \\x{A0}\\x{202F}]?\\d{3})*,\\d+\\s*%?\\s*$"));
    static const QRegularExpression slashed_date(
        QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-]\\d{2,4}( |$)"));
    for (const QString &field : qAsConst(keeper.fields)) {
        if (field.size() > 40)
            continue;
        if (point_number.match(field).hasMatch())
            ++point_numbers;
        else if (comma_number.match(field).hasMatch())
            ++comma_numbers;
        const auto date = slashed_date.match(field);
        if (date.hasMatch() && date.captured(2).toInt() > 12 && date.captured(1).toInt() <= 12)
            ++month_first;
    }
    if (format.separator == QLatin1Char(',') || point_numbers > comma_numbers)
        format.decimal = QLatin1Char('.');
    if (month_first > 0)
        format.date_order = CsvFormat::DateOrder::month_day_year;
    return format;
}
