/*
 * Tests the CSV path from raw bytes to a one-sheet workbook and back. CsvTokenizer splits text
 * into records and fields, and CsvValueReader turns one field into a number, date, time, percent
 * or text, each with a number format. CsvSniffer guesses the encoding, separator, decimal mark and
 * date order, CsvReader reads a file or bytes into WorkbookData, and CsvWriter writes records that
 * must read back unchanged. Most tests are data-driven: each *_data slot fills a table and its
 * partner slot runs once per row. Fixture files are checked cell by cell against an .expected.tsv
 * file stored beside each of them.
 */
#include "files/csvformat.h"
#include "files/csvreader.h"
#include "files/csvsniffer.h"
#include "files/csvtokenizer.h"
#include "files/csvvaluereader.h"
#include "files/csvwriter.h"
#include "files/xlsxerror.h"
#include "support/testfiles.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cmath>

namespace {

using Encoding = CsvFormat::Encoding;

// Records joined for comparison: fields between '|', records between '/'.
class Joiner : public CsvTokenizer::Sink
{
public:
    // Copies each field's characters into a QString and ignores the third argument, so quoted and
    // plain fields compare alike.
    void field(const QChar *text, int size, bool) override { _fields.append(QString(text, size)); }
    // Clearing after the join makes each record start empty; a record that got no fields joins to
    // an empty string, which is how a blank line shows as "//" in the expected text.
    void record_end() override
    {
        records.append(_fields.join(QLatin1Char('|')));
        _fields.clear();
    }
    QStringList records;

private:
    QStringList _fields;
};

// Feeds the text to the tokenizer in pieces of at most piece characters, so tokenizer state must
// carry across calls; e.g. 7 characters with piece 3 go in as 3, 3 and 1, the last cut by
// std::min.
QString split(const QString &text, QChar separator, int piece)
{
    Joiner joiner;
    CsvTokenizer tokenizer(separator, QLatin1Char('"'), 1000);
    for (int at = 0; at < text.size(); at += piece)
        tokenizer.feed(text.constData() + at, std::min(piece, text.size() - at), joiner);
    // finish() must follow the last feed so that a final record without a line end is still
    // delivered, as in the "no line end at the end" row.
    tokenizer.finish(joiner);
    return joiner.records.join(QLatin1Char('/'));
}

// Expected files hold one cell per line with tab-separated parts, so line breaks and tabs in cell
// texts are written as backslash escapes; this turns \n, \r and \t back into characters, keeps any
// other escaped character as itself (a doubled backslash gives one), and keeps a lone trailing
// backslash.
QString unescaped(QString text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // The bounds check leaves a backslash at the very end unchanged instead of reading past
        // the text.
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                       : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                       : next == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                                                  : next);
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

} // namespace

class TestCsvReader : public QObject
{
    Q_OBJECT

private slots:
    void splits_records_and_fields_data();
    void splits_records_and_fields();
    void reads_values_data();
    void reads_values();
    void guesses_encoding_data();
    void guesses_encoding();
    void guesses_encoding_of_real_sentences();
    void guesses_separator_and_conventions_data();
    void guesses_separator_and_conventions();
    void fixtures_read_as_libreoffice_reads_them_data();
    void fixtures_read_as_libreoffice_reads_them();
    void skips_rows_and_keeps_texts();
    void repeated_values_share_their_text();
    void refuses_a_field_too_long_naming_its_line();
    void writes_what_reads_back_data();
    void writes_what_reads_back();
};

void TestCsvReader::splits_records_and_fields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("records");

    // CR LF, a lone LF and a lone CR each end one record, so all three line-end rows expect the
    // same result.
    QTest::newRow("LF") << "a;b\nc;d\n"
                        << "a|b/c|d";
    QTest::newRow("CR LF") << "a;b\r\nc;d\r\n"
                           << "a|b/c|d";
    QTest::newRow("CR") << "a;b\rc;d\r"
                        << "a|b/c|d";
    QTest::newRow("no line end at the end") << "a;b\nc"
                                            << "a|b/c";
    QTest::newRow("ragged and empty fields") << "a\n;b;\n;;;\n"
                                             << "a/|b|/|||";
    // "\r\n" after "a\n" is one blank record, not two, so the result has exactly one empty record
    // between a and b.
    QTest::newRow("blank line is a record without fields") << "a\n\r\nb\n"
                                                           << "a//b";
    // LF, CR and CR each end an empty record here, giving three empty records before b|c.
    QTest::newRow("blank lines in a row") << "\n\r\rb;c"
                                          << "///b|c";
    QTest::newRow("separator, quote and line breaks in quotes")
        << "\"x;y\";\"say \"\"hi\"\"\";\"one\r\ntwo\"\n"
        << "x;y|say \"hi\"|one\r\ntwo";
    QTest::newRow("quote inside a plain field is text") << "ab\"c;d\n"
                                                        << "ab\"c|d";
    // After a closing quote, the following characters are appended to the same field, so "ab" then
    // c reads as abc.
    QTest::newRow("text after a closing quote stays") << "\"ab\"c;d\n"
                                                      << "abc|d";
    // The first two quotes form an empty quoted part and y follows as plain text; the trailing
    // doubled quote after that is kept as two literal characters, not as one escaped quote.
    QTest::newRow("quotes after a closing quote stay") << "\"\"y\"\";d\n"
                                                       << "y\"\"|d";
    // Without a closing quote the separator and the line break stay inside the field up to the end
    // of the text, and no second record appears.
    QTest::newRow("unclosed quote runs to the end") << "\"ab;c\nd"
                                                    << "ab;c\nd";
    QTest::newRow("empty quoted field") << "\"\";x\n"
                                        << "|x";
}

void TestCsvReader::splits_records_and_fields()
{
    QFETCH(QString, text);
    QFETCH(QString, records);
    // Pieces of every size: a quote, CR LF or doubled quote split between two pieces reads the
    // same as one in a piece.
    for (int piece : {1000, 1, 2, 3})
        QCOMPARE(split(text, QLatin1Char(';'), piece), records);
}

void TestCsvReader::reads_values_data()
{
    // format is the number format expected with the value; an empty string means the value needs
    // none and "@" marks a field kept as text.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QChar>("decimal");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");

    const QChar comma(QLatin1Char(','));
    const QChar point(QLatin1Char('.'));
    // Date orders pass through the table as ints and are cast back in reads_values.
    const int dmy = int(CsvFormat::DateOrder::day_month_year);
    const int mdy = int(CsvFormat::DateOrder::month_day_year);
    const int ymd = int(CsvFormat::DateOrder::year_month_day);
    QTest::newRow("space thousands, decimal comma")
        << "-1 250,50" << comma << dmy << "-1250.5" << QString();
    QTest::newRow("no-break space thousands")
        << QString::fromUtf8("1\u00a0000\u00a0000,25") << comma << dmy << "1000000.25" << QString();
    QTest::newRow("narrow no-break space thousands")
        << QString::fromUtf8("12\u202f345") << comma << dmy << "12345" << QString();
    QTest::newRow("blanks around") << "  42 " << comma << dmy << "42" << QString();
    QTest::newRow("minus sign") << QString::fromUtf8("\u22127,5") << comma << dmy << "-7.5"
                                << QString();
    QTest::newRow("zeros after the decimal comma")
        << "10,500" << comma << dmy << "10.5" << QString();
    QTest::newRow("decimal comma without digits") << "-5," << comma << dmy << "-5" << QString();
    // The expected text is QString::number style output, so very small values come out in exponent
    // form.
    QTest::newRow("small fraction") << "0,00001" << comma << dmy << "1e-05" << QString();
    QTest::newRow("exponent") << "1,5E+3" << comma << dmy << "1500" << QString();
    QTest::newRow("decimal point") << "1234.5" << point << dmy << "1234.5" << QString();
    // Of the rows kept as text, some expect "@" and others an empty format; the table fixes which
    // fields get which.
    QTest::newRow("point under comma stays text") << "1.5" << comma << dmy << "1.5"
                                                  << "@";
    QTest::newRow("comma under point stays text") << "1,5" << point << dmy << "1,5" << QString();
    QTest::newRow("bad groups stay text") << "12 34" << comma << dmy << "12 34" << QString();
    QTest::newRow("leading zeros stay text") << "0012345" << comma << dmy << "0012345"
                                             << "@";
    QTest::newRow("zero and a fraction") << "0,5" << comma << dmy << "0.5" << QString();
    QTest::newRow("fifteen digits")
        << "123456789012345" << comma << dmy << "123456789012345" << QString();
    // Fifteen digits read as a number but sixteen stay text with "@".
    QTest::newRow("sixteen digits stay text")
        << "1234567890123456" << comma << dmy << "1234567890123456"
        << "@";
    QTest::newRow("percent") << "15%" << comma << dmy << "0.15"
                             << "0%";
    // Percent values are divided by 100, and the format takes as many decimals as the field shows:
    // one digit after the comma gives "0.0%".
    QTest::newRow("percent with decimals") << "2,5 %" << comma << dmy << "0.025"
                                           << "0.0%";
    // Dates become day numbers: 16.12.2025 is 46007, so 31.12.2025 in the next rows is 15 days on
    // at 46022, and 31.01.2025 is 319 days before at 45688, showing a two-digit 25 read as 2025.
    QTest::newRow("date") << "16.12.2025" << comma << dmy << "46007"
                          << "dd.mm.yyyy";
    QTest::newRow("two-digit year") << "31.01.25" << comma << dmy << "45688"
                                    << "dd.mm.yyyy";
    QTest::newRow("month first") << "12/31/2025" << point << mdy << "46022"
                                 << "dd.mm.yyyy";
    QTest::newRow("year first order") << "25.12.31" << comma << ymd << "46022"
                                      << "dd.mm.yyyy";
    // A year-first dash date expects the same day number under the month-first order, so this form
    // does not depend on the date order.
    QTest::newRow("ISO date in any order") << "2025-12-16" << comma << mdy << "46007"
                                           << "dd.mm.yyyy";
    // The time adds a fraction of a day: 14:30 is 870 of 1440 minutes, 0.6041666…, on top of
    // 46007.
    QTest::newRow("date and time") << "2025-12-16 14:30" << comma << dmy << "46007.604166666664"
                                   << "dd.mm.yyyy hh:mm";
    QTest::newRow("no 31st of February")
        << "31.02.2025" << comma << dmy << "31.02.2025" << QString();
    // 09:15 is 555 of 1440 minutes, 0.385416…; 23:59:59 below is 86399 of 86400 seconds.
    QTest::newRow("time") << "09:15" << comma << dmy << "0.3854166666666667"
                          << "hh:mm";
    QTest::newRow("time with seconds") << "23:59:59" << comma << dmy << "0.999988425925926"
                                       << "hh:mm:ss";
    QTest::newRow("no 25th hour") << "25:00" << comma << dmy << "25:00" << QString();
    QTest::newRow("words") << QString::fromUtf8("Молоко 3,2%") << comma << dmy
                           << QString::fromUtf8("Молоко 3,2%") << QString();
    QTest::newRow("truth value stays text") << "TRUE" << comma << dmy << "TRUE"
                                            << "@";
}

void TestCsvReader::reads_values()
{
    QFETCH(QString, field);
    QFETCH(QChar, decimal);
    QFETCH(int, order);
    QFETCH(QString, text);
    QFETCH(QString, format);
    // Only decimal and date_order are set; every other option keeps its default from CsvFormat.
    CsvFormat options;
    options.decimal = decimal;
    options.date_order = CsvFormat::DateOrder(order);
    // read() returns both the stored text and the number format, and both are compared.
    const CsvValueReader::Value value = CsvValueReader(options).read(field);
    QCOMPARE(value.text, text);
    QCOMPARE(value.format, format);

    // Columns as text keep every field as written.
    options.columns_as_text = true;
    // With columns_as_text set, even fields that parse as numbers or dates come back exactly as
    // written.
    QCOMPARE(CsvValueReader(options).read(field).text, field);
}

void TestCsvReader::guesses_encoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");

    // Three kinds of Russian text, all small letters, capitalised words and all capitals, test the
    // single-byte guess on different letter-case patterns.
    const QString lower = QString::fromUtf8("дата;сумма;назначение платежа\nпятница;100;оплата\n");
    const QString mixed = QString::fromUtf8("Город;Население\nМосква;13010112\nКазань;1300000\n");
    const QString capitals = QString::fromUtf8("ООО РОМАШКА;ИНН\nЗАО ВАСИЛЕК;ОГРН\n");
    QTextCodec *windows = QTextCodec::codecForName("windows-1251");
    QTextCodec *koi8 = QTextCodec::codecForName("KOI8-R");
    const QList<std::pair<const char *, QString>> texts
        = {{"small letters", lower}, {"capitalised words", mixed}, {"capitals", capitals}};
    for (const auto &text : texts) {
        // Each text is encoded with both Cyrillic single-byte codecs, so every text gives two rows
        // that differ only in encoding.
        QTest::newRow(qPrintable(QStringLiteral("cp1251 ") + text.first))
            << windows->fromUnicode(text.second) << int(Encoding::cp1251);
        QTest::newRow(qPrintable(QStringLiteral("KOI8-R ") + text.first))
            << koi8->fromUnicode(text.second) << int(Encoding::koi8r);
    }
    QTest::newRow("UTF-8 without a mark") << lower.toUtf8() << int(Encoding::utf8);
    // Each Cyrillic letter takes two bytes in UTF-8, so the first five bytes end halfway through
    // the third letter; the guess must still be UTF-8.
    QTest::newRow("UTF-8 cut inside a character") << lower.toUtf8().left(5) << int(Encoding::utf8);
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF"
                                              "a;b")
                                << int(Encoding::utf8);
    // The explicit size keeps the zero bytes that a plain C string would stop at.
    QTest::newRow("UTF-16LE mark") << QByteArray("\xFF\xFE"
                                                 "a\0;\0",
                                                 6)
                                   << int(Encoding::utf16le);
    QTest::newRow("UTF-16BE mark") << QByteArray("\xFE\xFF\0a\0;", 6) << int(Encoding::utf16be);
}

void TestCsvReader::guesses_encoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    // Encodings are compared as ints, matching how the data table stores them.
    QCOMPARE(int(CsvSniffer::guess_encoding(bytes)), encoding);
}

void TestCsvReader::guesses_encoding_of_real_sentences()
{
    // The editor's own Russian messages, each alone as a file would hold it: the measure of the
    // single-byte guess on text nobody wrote for it.
    QStringList sentences;
    // Captures the text between the quotes of each QStringLiteral in the listed sources; the
    // capture stops at the first quote character inside the literal.
    static const QRegularExpression literal(QStringLiteral("QStringLiteral\\(\"([^\"]*)\"\\)"));
    // The range covers the basic Cyrillic capitals and small letters, so letters outside it do not
    // count toward the 12.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0410}-\\x{044F}]"));
    for (const char *file : {"src/files/xlsxmessages.cpp", "src/app/advancedgridoraapp.cpp",
                             "src/app/commandline.cpp", "src/app/namebox.cpp"}) {
        const QString text = QString::fromUtf8(
            test_support::file_bytes(test_support::source_file(QLatin1String(file))));
        auto matches = literal.globalMatch(text);
        while (matches.hasNext()) {
            const QString sentence = matches.next().captured(1);
            // Only sentences with at least 12 such letters are kept, so very short labels do not
            // take part in the measure.
            if (sentence.count(cyrillic) >= 12)
                sentences.append(sentence);
        }
    }
    // Requires more than 50 sentences so that the percentage below rests on enough samples.
    QVERIFY(sentences.size() > 50);
    QTextCodec *windows = QTextCodec::codecForName("windows-1251");
    QTextCodec *koi8 = QTextCodec::codecForName("KOI8-R");
    QStringList wrong;
    // Each sentence is tried four ways: as written and in capitals, in each of the two single-byte
    // encodings.
    for (const QString &sentence : qAsConst(sentences)) {
        if (CsvSniffer::guess_encoding(windows->fromUnicode(sentence)) != Encoding::cp1251)
            wrong.append(QStringLiteral("cp1251: ") + sentence);
        if (CsvSniffer::guess_encoding(koi8->fromUnicode(sentence)) != Encoding::koi8r)
            wrong.append(QStringLiteral("KOI8-R: ") + sentence);
        const QString capitals = sentence.toUpper();
        if (CsvSniffer::guess_encoding(windows->fromUnicode(capitals)) != Encoding::cp1251)
            wrong.append(QStringLiteral("cp1251: ") + capitals);
        if (CsvSniffer::guess_encoding(koi8->fromUnicode(capitals)) != Encoding::koi8r)
            wrong.append(QStringLiteral("KOI8-R: ") + capitals);
    }
    const qlonglong tries = qlonglong(sentences.size()) * 4;
    qInfo("%lld texts of 12 or more letters, in two encodings and two cases: %lld of %lld guessed "
          "wrong",
          qlonglong(sentences.size()), qlonglong(wrong.size()), tries);
    // Measured: one of 232 (a short line of capitals alone, in KOI8-R); a file holds far more.
    QVERIFY2(wrong.size() * 100 <= tries, qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestCsvReader::guesses_separator_and_conventions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QChar>("decimal");
    QTest::addColumn<int>("order");

    const int dmy = int(CsvFormat::DateOrder::day_month_year);
    QTest::newRow("semicolons with decimal commas") << "a;b;c\n1,5;2,5;3\n4;5,25;6\n"
                                                    << "csv" << QChar(';') << QChar(',') << dmy;
    QTest::newRow("commas with decimal points") << "a,b,c\n1.5,2.5,3\n4,5.25,6\n"
                                                << "csv" << QChar(',') << QChar('.') << dmy;
    // Each comma here is followed by a space inside a field, while tabs split every line, so the
    // tab must win.
    QTest::newRow("tabs beat commas inside fields") << "a, b\tc\nd, e\tf\ng\th\n"
                                                    << "txt" << QChar('\t') << QChar(',') << dmy;
    // Rows without decimal numbers or dates expect a decimal comma and day-month-year.
    QTest::newRow("pipes") << "a|b|c\n1|2|3\n"
                           << "txt" << QChar('|') << QChar(',') << dmy;
    // Each line has one comma outside quotes and one semicolon inside them; only the comma may
    // count.
    QTest::newRow("quoted separators do not count") << "\"a;b\",c\n\"d;e\",f\n\"g;h\",i\n"
                                                    << "csv" << QChar(',') << QChar('.') << dmy;
    // With no separator in the text at all, the .tsv suffix alone must make the guess a tab.
    QTest::newRow("one column of a .tsv") << "a\nb\n"
                                          << "tsv" << QChar('\t') << QChar(',') << dmy;
    QTest::newRow("month first dates")
        << "d;n\n12/31/2025;1\n01/15/2025;2\n"
        << "csv" << QChar(';') << QChar(',') << int(CsvFormat::DateOrder::month_day_year);
}

void TestCsvReader::guesses_separator_and_conventions()
{
    QFETCH(QString, text);
    QFETCH(QString, suffix);
    QFETCH(QChar, separator);
    QFETCH(QChar, decimal);
    QFETCH(int, order);
    // The guess works on bytes plus the file suffix, so the same text may be guessed differently
    // under another suffix.
    const CsvFormat format = CsvSniffer::guess(text.toUtf8(), suffix);
    QCOMPARE(format.separator, separator);
    QCOMPARE(format.decimal, decimal);
    QCOMPARE(int(format.date_order), order);
}

void TestCsvReader::fixtures_read_as_libreoffice_reads_them_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("encoding");
    // Cells where the editor deliberately reads otherwise: codes with leading zeros and digit
    // strings longer than a double holds stay texts (row, column, text).
    QTest::addColumn<QStringList>("kept_as_text");

    // Each kept_as_text entry is row, column and text joined by tabs; it replaces the expected
    // line for that cell.
    QTest::newRow("bank statement in cp1251")
        << "bank_cp1251.csv" << int(Encoding::cp1251)
        << QStringList{"1\t1\t40817810099910004312", "2\t1\t0012345", "3\t1\t00000",
                       "5\t1\t1234567890123456"};
    QTest::newRow("shop export in UTF-8 with a mark")
        << "shop_utf8_bom.csv" << int(Encoding::utf8) << QStringList();
    QTest::newRow("KOI8-R with tabs and CR")
        << "cities_koi8r.txt" << int(Encoding::koi8r) << QStringList();
    QTest::newRow("UTF-16 with tabs")
        << "report_utf16.tsv" << int(Encoding::utf16le) << QStringList();
    QTest::newRow("commas and points from Python")
        << "python_comma.csv" << int(Encoding::utf8) << QStringList();
}

void TestCsvReader::fixtures_read_as_libreoffice_reads_them()
{
    QFETCH(QString, name);
    QFETCH(int, encoding);
    QFETCH(QStringList, kept_as_text);
    const QString path = test_support::source_file(QStringLiteral("tests/data/csv/") + name);
    const CsvFormat format
        = CsvSniffer::guess(CsvReader::head(path, CsvSniffer::head_size), QFileInfo(path).suffix());
    QCOMPARE(int(format.encoding), encoding);
    const WorkbookData workbook = CsvReader::read(path, format);
    QCOMPARE(workbook.sheets.size(), 1);
    const SheetData &sheet = workbook.sheets.first();
    // The one sheet is named after the file name without its suffixes.
    QCOMPARE(sheet.name, QFileInfo(path).completeBaseName());

    // Each line of the expected file holds row, column, type and value, separated by tabs; empty
    // lines are dropped.
    const QStringList expected = QString::fromUtf8(test_support::file_bytes(path + ".expected.tsv"))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!expected.isEmpty());
    int cells = 0;
    for (const QString &line : expected) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        QCOMPARE(parts.size(), 4);
        const int row = parts.at(0).toInt();
        const int col = parts.at(1).toInt();
        const QString ours = sheet.value(row, col);
        // Counted before the kept check, so kept cells also count toward the final total.
        ++cells;
        const QString where = QStringLiteral("%1:%2 %3").arg(row).arg(col).arg(ours);
        bool kept = false;
        for (const QString &text : kept_as_text) {
            // The trailing tab in the prefix stops row 1 column 1 from also matching entries for
            // columns like 10 or 11.
            if (text.startsWith(QStringLiteral("%1\t%2\t").arg(row).arg(col))) {
                // section(…, 2) takes everything after the second tab, so a kept text may itself
                // contain tabs.
                QCOMPARE(ours, text.section(QLatin1Char('\t'), 2));
                kept = true;
            }
        }
        if (kept)
            continue;
        if (parts.at(2) == QLatin1String("number")) {
            bool ok = false;
            const double value = ours.toDouble(&ok);
            QVERIFY2(ok, qPrintable(where));
            const double theirs = parts.at(3).toDouble();
            // The allowed error scales with the size of the expected value: 1e-9 for values up to
            // 1, and 1e-6 for 1000.
            QVERIFY2(std::abs(value - theirs) <= 1e-9 * std::max(1.0, std::abs(theirs)),
                     qPrintable(where));
        } else {
            // Cells of every type other than number are compared as text after undoing the
            // escapes.
            QCOMPARE(ours, unescaped(parts.at(3)));
        }
    }
    // Nothing more than LibreOffice finds.
    int ours = 0;
    for (const QVector<QString> &row : sheet.rows)
        for (const QString &value : row)
            ours += value.isNull() ? 0 : 1;
    // Counts every non-null cell in the sheet; if it exceeds the expected line count, the reader
    // found cells that the expected file lacks.
    QCOMPARE(ours, cells);
}

// A million cells of a few distinct values must not hold a million copies of them; values that
// never repeat must not stop a later run of repeats from sharing.
void TestCsvReader::repeated_values_share_their_text()
{
    QByteArray bytes;
    const int unique_rows = 30000;
    const int repeated_rows = 40000;
    for (int row = 0; row < unique_rows; ++row)
        bytes += "code-" + QByteArray::number(row) + ";Москва;16.12.2025\n";
    for (int row = 0; row < repeated_rows; ++row)
        bytes += "Тверь;Москва;" + QByteArray::number(row % 28 + 1) + ".12.2025\n";
    CsvFormat format;
    const SheetData sheet = CsvReader::read_bytes(bytes, format).sheets.first();
    // Every line becomes a row; none is taken as a header.
    QCOMPARE(sheet.row_count, unique_rows + repeated_rows);

    QCOMPARE(sheet.value(0, 0), QStringLiteral("code-0"));
    QCOMPARE(sheet.value(unique_rows - 1, 0), QStringLiteral("code-%1").arg(unique_rows - 1));
    QCOMPARE(sheet.value(unique_rows, 0), QStringLiteral("Тверь"));
    // 16.12.2025 as the day number cells hold, and 28.12.2025 twelve days on.
    QCOMPARE(sheet.value(1, 2), QStringLiteral("46007"));
    // Repeated row k = 27 has day 28, and 28.12.2025 is 46019.
    QCOMPARE(sheet.value(unique_rows + 27, 2), QStringLiteral("46019"));
    const auto shares = [&sheet](int row, int other_row, int col) {
        // Equal constData pointers mean both cells use one shared string buffer, not just equal
        // texts.
        return sheet.rows.at(row).at(col).constData()
               == sheet.rows.at(other_row).at(col).constData();
    };
    QVERIFY(shares(0, unique_rows - 1, 1));
    QVERIFY(shares(0, unique_rows - 1, 2));
    // Distinct codes must not share a buffer.
    QVERIFY(!shares(0, 1, 0));
    // The first column looks again a while after its codes stopped it.
    QVERIFY(shares(unique_rows + repeated_rows - 2000, unique_rows + repeated_rows - 1, 0));
    // Repeated rows 28 and 4984 both have day 1, since 28 % 28 and 4984 % 28 are both 0, so both
    // hold the same date text.
    QVERIFY(shares(unique_rows + 28, unique_rows + 4984, 2));
}

void TestCsvReader::skips_rows_and_keeps_texts()
{
    CsvFormat format;
    // With first_row 2 reading starts at the second line, so "title" is skipped and 007;1,5
    // becomes row 0.
    format.first_row = 2;
    format.columns_as_text = true;
    const WorkbookData workbook
        = CsvReader::read_bytes("title\n007;1,5\n\n;x\n", format, QStringLiteral("S"));
    const SheetData &sheet = workbook.sheets.first();
    // The blank line is kept as an empty row, giving three rows from the last three lines.
    QCOMPARE(sheet.row_count, 3);
    QCOMPARE(sheet.column_count, 2);
    QCOMPARE(sheet.value(0, 0), QStringLiteral("007"));
    QCOMPARE(sheet.value(0, 1), QStringLiteral("1,5"));
    // Empty fields are stored as null strings, not empty ones, in the blank row and before the
    // separator in ;x.
    QVERIFY(sheet.value(1, 0).isNull());
    QVERIFY(sheet.value(2, 0).isNull());
    QCOMPARE(sheet.value(2, 1), QStringLiteral("x"));
    // A text that would read as a number keeps the text format; the others need none.
    QCOMPARE(sheet.style_rows.value(0).value(0), 1);
    QCOMPARE(sheet.styles.at(0).number_format(), QStringLiteral("@"));
    QCOMPARE(sheet.style_rows.value(0).value(1), 0);
}

void TestCsvReader::refuses_a_field_too_long_naming_its_line()
{
    // 32767 characters is the longest field accepted; the first read proves it passes.
    const QByteArray longest(32767, 'x');
    CsvFormat format;
    QCOMPARE(CsvReader::read_bytes("a\n" + longest, format).sheets.first().value(1, 0).size(),
             32767);
    try {
        CsvReader::read_bytes("a\n\"b\nc\";\"" + longest + "y\"\n", format);
        // Reached only if read_bytes did not throw for a field one character over the limit.
        QFAIL("a field of 32,768 characters was read");
    } catch (const XlsxError &error) {
        // The line where the long field starts.
        QVERIFY2(error.message().contains(QStringLiteral("строке 3 ")),
                 qPrintable(error.message()));
    }
}

void TestCsvReader::writes_what_reads_back_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QByteArray>("start");

    // start is the mark for the encoding, if any, followed by the first letter of "Дата" in that
    // encoding.
    QTest::newRow("UTF-8 with a mark, semicolons")
        << int(Encoding::utf8) << QChar(';') << QByteArray("\xEF\xBB\xBF\xD0\x94");
    QTest::newRow("cp1251, tabs") << int(Encoding::cp1251) << QChar('\t') << QByteArray("\xC4");
    QTest::newRow("UTF-16LE, commas")
        << int(Encoding::utf16le) << QChar(',') << QByteArray("\xFF\xFE\x14\x04", 4);
}

void TestCsvReader::writes_what_reads_back()
{
    QFETCH(int, encoding);
    QFETCH(QChar, separator);
    QFETCH(QByteArray, start);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    CsvFormat format;
    format.encoding = Encoding(encoding);
    format.separator = separator;
    // Without this, "1,5" would read back as a number rather than the text that was written.
    format.columns_as_text = true;
    // The records hold every separator kind, a quote, a line break, padding blanks and an empty
    // field, and the last record is shorter than the others.
    const QList<QStringList> records
        = {{QString::fromUtf8("Дата"), QStringLiteral("a;b,c\td"), QStringLiteral("say \"hi\"")},
           {QStringLiteral(" padded "), QStringLiteral("two\nlines"), QString()},
           {QStringLiteral("1,5")}};
    {
        CsvWriter writer(path, format);
        for (const QStringList &record : records)
            writer.write_record(record);
        writer.close();
    }
    const QByteArray bytes = test_support::file_bytes(path);
    QVERIFY(bytes.startsWith(start));
    // The written bytes must be guessed back to the encoding they were written in.
    QCOMPARE(int(CsvSniffer::guess_encoding(bytes)), encoding);
    // Reading back uses the same format, separator included, that wrote the file.
    const SheetData sheet = CsvReader::read(path, format).sheets.first();
    for (int row = 0; row < records.size(); ++row)
        for (int col = 0; col < records.at(row).size(); ++col)
            QCOMPARE(sheet.value(row, col),
                     records.at(row).at(col).isEmpty() ? QString() : records.at(row).at(col));
}

QTEST_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
