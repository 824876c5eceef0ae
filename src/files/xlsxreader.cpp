#include "files/xlsxreader.h"

#include "cells/celladdress.h"
#include "files/cellnumbertext.h"
#include "files/sharedformula.h"
#include "files/sheetxmlscanner.h"
#include "files/xlsxerror.h"
#include "files/xlsxlimits.h"
#include "files/zipentrydevice.h"

#include <QByteArrayMatcher>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include <zip.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace {
// Digits in groups of three, as the messages write them: 1 048 576.
QString number_text(std::int64_t value)
{
    QString digits = QString::number(value);
    for (int i = digits.size() - 3; i > (value < 0 ? 1 : 0); i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return digits;
}

QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

[[noreturn]] void fail(const QString &message)
{
    throw XlsxError(message);
}

[[noreturn]] void fail_too_large()
{
    fail(QStringLiteral("Файл слишком велик в распакованном виде: его части занимают больше %1 "
                        "байт (1 ГБ), а Gridora не распаковывает больше.")
             .arg(number_text(XlsxLimits::max_inflated_bytes)));
}

const char ole2_signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// A password-protected workbook is an OLE2 container holding an "EncryptedPackage" stream; its
// directory entry names the stream in UTF-16.
QByteArray encrypted_stream_name()
{
    const QString name = QStringLiteral("EncryptedPackage");
    return QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
}

[[noreturn]] void fail_ole2(bool encrypted)
{
    if (encrypted)
        fail(QStringLiteral("Книга защищена паролем (зашифрована). Gridora не открывает "
                            "зашифрованные книги: снимите пароль в программе, где книга создана, "
                            "и откройте её снова."));
    fail(QStringLiteral("Это файл старого формата Excel 97–2003 (.xls), а Gridora открывает только "
                        "книги .xlsx. Сохраните его в формате .xlsx в программе, где он создан, и "
                        "откройте снова."));
}

void check_signature(const QByteArray &head)
{
    if (head.isEmpty())
        fail(QStringLiteral("Файл пуст (0 байт): в нём нет книги."));
    if (head.startsWith(QByteArray(ole2_signature, 8)))
        return;
    if (!head.startsWith("PK\x03\x04") && !head.startsWith("PK\x05\x06"))
        fail(QStringLiteral("Файл не является книгой .xlsx: это не zip-архив."));
}

[[noreturn]] void fail_zip_open(int code, const QString &detail)
{
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
        fail(QStringLiteral("Файл повреждён или обрезан: оглавление zip-архива не читается (%1).")
                 .arg(detail));
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        fail(QStringLiteral("Файл не удаётся прочитать (%1).").arg(detail));
    case ZIP_ER_MEMORY:
        fail(QStringLiteral("Не хватает памяти, чтобы открыть zip-архив (%1).").arg(detail));
    default:
        fail(QStringLiteral("Файл не удаётся открыть как zip-архив (%1).").arg(detail));
    }
}

QString zip_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// (row, column) from 0 of a reference such as B3; false when the text is no reference at all.
// Positions beyond the format's grid come back as they are, for the caller to refuse.
bool parse_reference(const QStringRef &text, qint64 *row, qint64 *col)
{
    const int size = text.size();
    int i = 0;
    qint64 column = 0;
    while (i < size) {
        const ushort c = text.at(i).unicode();
        ushort upper = c;
        if (c >= 'a' && c <= 'z')
            upper = ushort(c - 'a' + 'A');
        if (upper < 'A' || upper > 'Z')
            break;
        column = column * 26 + (upper - 'A' + 1);
        if (column > (qint64(1) << 40))
            return false;
        ++i;
    }
    if (i == 0 || i == size)
        return false;
    qint64 number = 0;
    const int digits = i;
    while (i < size && is_digit(text.at(i))) {
        number = number * 10 + (text.at(i).unicode() - '0');
        if (number > (qint64(1) << 40))
            return false;
        ++i;
    }
    if (i != size || i == digits || number == 0)
        return false;
    *row = number - 1;
    *col = column - 1;
    return true;
}

// A row number attribute (from 1).
bool parse_row_number(const QStringRef &text, qint64 *row)
{
    if (text.isEmpty() || text.size() > 12)
        return false;
    qint64 number = 0;
    for (const QChar c : text) {
        if (!is_digit(c))
            return false;
        number = number * 10 + (c.unicode() - '0');
    }
    if (number == 0)
        return false;
    *row = number - 1;
    return true;
}

// Texts of the format escape characters that XML cannot carry as _xHHHH_.
QString decode_escapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    const int size = text.size();
    int i = 0;
    while (i < size) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < size && text.at(i + 1) == QLatin1Char('x')
            && text.at(i + 6) == QLatin1Char('_')) {
            bool hex = true;
            for (int k = i + 2; k < i + 6; ++k) {
                const QChar digit = text.at(k);
                hex = hex
                      && (is_digit(digit)
                          || (digit >= QLatin1Char('a') && digit <= QLatin1Char('f'))
                          || (digit >= QLatin1Char('A') && digit <= QLatin1Char('F')));
            }
            const uint code = hex ? text.midRef(i + 2, 4).toUInt(nullptr, 16) : 0;
            if (hex) {
                out += QChar(ushort(code));
                i += 7;
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

enum DateKind : char { not_a_date = 0, date_only = 1, time_only = 2, date_and_time = 3 };

DateKind kind_of_builtin_format(int id)
{
    if (id >= 14 && id <= 17)
        return date_only;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return time_only;
    if (id == 22)
        return date_and_time;
    return not_a_date;
}

// Whether a number format shows dates or times: d, m, y, h, s outside quoted text, escapes and
// brackets ([h] and [mm] of elapsed time count as time).
DateKind kind_of_format_code(const QString &code)
{
    bool date = false;
    bool time = false;
    bool month_or_minute = false;
    const int size = code.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const int close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? size : close;
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inner = code.mid(i + 1, (close < 0 ? size : close) - i - 1).toLower();
            if (!inner.isEmpty()
                && (inner.count(QLatin1Char('h')) == inner.size()
                    || inner.count(QLatin1Char('m')) == inner.size()
                    || inner.count(QLatin1Char('s')) == inner.size()))
                time = true;
            i = close < 0 ? size : close;
            continue;
        }
        if (code.midRef(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            i += 4;
            continue;
        }
        if (code.midRef(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            i += 2;
            continue;
        }
        const ushort lower = c.toLower().unicode();
        if (lower == 'd' || lower == 'y')
            date = true;
        else if (lower == 'h' || lower == 's')
            time = true;
        else if (lower == 'm')
            month_or_minute = true;
    }
    if (month_or_minute && !time)
        date = true;
    if (date && time)
        return date_and_time;
    return date ? date_only : time ? time_only : not_a_date;
}

// A serial date number as ISO 8601 text by the kind of its format; empty when the number lies
// outside the dates the format knows, so that it shows as a number.
QString date_text(double serial, DateKind kind, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return QString();
    const qint64 total_seconds = std::llround(serial * 86400.0);
    const qint64 days = total_seconds / 86400;
    const int seconds = int(total_seconds % 86400);
    const QString clock = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
    if (kind == time_only && days == 0)
        return clock;
    QString day;
    if (date1904) {
        day = QDate(1904, 1, 1).addDays(days).toString(Qt::ISODate);
    } else if (days == 60) {
        // The format's calendar holds a 29 February 1900 that never was.
        day = QStringLiteral("1900-02-29");
    } else {
        const QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        day = base.addDays(days).toString(Qt::ISODate);
    }
    if (kind == date_only && seconds == 0)
        return day;
    return day + QLatin1Char(' ') + clock;
}

QString iso_date_value(const QString &text)
{
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? day.toString(Qt::ISODate) : text;
    }
    const QTime clock = when.time();
    if (clock == QTime(0, 0))
        return when.date().toString(Qt::ISODate);
    return when.date().toString(Qt::ISODate) + QLatin1Char(' ')
           + clock.toString(QStringLiteral("HH:mm:ss"));
}

// A number read from a sheet as the editor shows it; the plain digits a file usually holds are
// kept as they are.
QString number_value(const QString &text)
{
    const int size = text.size();
    if (size > 0 && size <= 15) {
        int i = text.at(0) == QLatin1Char('-') ? 1 : 0;
        bool plain = i < size && (text.at(i) != QLatin1Char('0') || i + 1 == size);
        for (; plain && i < size; ++i)
            plain = is_digit(text.at(i));
        if (plain && text != QLatin1String("-0"))
            return text;
    }
    double value = 0;
    if (!CellNumberText::parse_file_number(text.trimmed(), &value))
        return text;
    return CellNumberText::from_double(value);
}

// The same for a number's text as the file holds it, in ASCII.
QString number_value(const char *text, int size)
{
    if (size > 0 && size <= 15) {
        int i = text[0] == '-' ? 1 : 0;
        bool plain = i < size && (text[i] != '0' || i + 1 == size);
        for (; plain && i < size; ++i)
            plain = text[i] >= '0' && text[i] <= '9';
        if (plain && !(size == 2 && text[0] == '-' && text[1] == '0'))
            return QString::fromLatin1(text, size);
    }
    double value = 0;
    if (!CellNumberText::parse_file_number(text, size, &value))
        return QString::fromLatin1(text, size);
    return CellNumberText::from_double(value);
}

enum class CellType { number, shared_string, boolean, date, other };

CellType cell_type(const QStringRef &text)
{
    if (text.isEmpty() || text == QLatin1String("n"))
        return CellType::number;
    if (text == QLatin1String("s"))
        return CellType::shared_string;
    if (text == QLatin1String("b"))
        return CellType::boolean;
    if (text == QLatin1String("d"))
        return CellType::date;
    return CellType::other;
}

// The byte forms of the attribute readers above, for the plain sheets the fast reader takes; they
// agree with those on every text they accept.
bool parse_reference(std::string_view text, qint64 *row, qint64 *col)
{
    if (text.size() > 64)
        return false;
    const QString wide = QString::fromLatin1(text.data(), int(text.size()));
    return parse_reference(QStringRef(&wide), row, col);
}

bool plain_digits(std::string_view text, int max_length)
{
    if (text.empty() || int(text.size()) > max_length)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

qint64 digits_value(std::string_view text)
{
    qint64 value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

CellType cell_type(std::string_view text)
{
    if (text.empty() || text == "n")
        return CellType::number;
    if (text == "s")
        return CellType::shared_string;
    if (text == "b")
        return CellType::boolean;
    if (text == "d")
        return CellType::date;
    return CellType::other;
}

const SheetXmlScanner::Attribute *find_attribute(const SheetXmlScanner &scanner,
                                                 std::string_view name)
{
    for (const SheetXmlScanner::Attribute &attribute : scanner.attributes())
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

// The text of an element that holds text only; false for anything else.
bool element_text(SheetXmlScanner &scanner, std::string *scratch, std::string_view *text)
{
    SheetXmlScanner::Token token = scanner.next();
    if (token == SheetXmlScanner::Token::end_element) {
        *text = std::string_view();
        return true;
    }
    if (token != SheetXmlScanner::Token::text
        || !SheetXmlScanner::decode_text(scanner.raw_text(), scratch, text))
        return false;
    return scanner.next() == SheetXmlScanner::Token::end_element;
}

QString utf8_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Sheet parts up to this size are read whole for the fast reader; larger ones stream.
constexpr std::int64_t fast_part_limit = std::int64_t(256) << 20;

struct Relationship
{
    QString type;
    QString target;
};

struct SharedMaster
{
    QString text;
    int row = 0;
    int col = 0;
};

bool name_is(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name);
}

QString attribute(const QXmlStreamReader &xml, const char *name)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == QLatin1String(name))
            return a.value().toString();
    return QString();
}

class Reader
{
public:
    Reader(zip *archive, XlsxReader::SheetReading reading)
        : _zip(archive)
        , _reading(reading)
    {
        _budget.remaining = XlsxLimits::max_inflated_bytes;
    }

    WorkbookData run();
    std::int64_t inflate_ns() const { return _budget.inflate_ns; }
    int plain_sheets() const { return _plain_sheets; }

private:
    std::int64_t locate(const QString &part) const
    {
        if (part.isEmpty())
            return -1;
        return zip_name_locate(_zip, part.toUtf8().constData(), ZIP_FL_NOCASE);
    }

    // Streams one part through the parser; handle() walks the tokens with next().
    template <typename Handle> bool parse_part(const QString &part, bool required, Handle &&handle);
    bool next(QXmlStreamReader &xml, const QString &part);

    QHash<QString, Relationship> read_relationships(const QString &part);
    void read_shared_strings(const QString &part);
    void read_styles(const QString &part);
    void read_sheet(const QString &part, SheetData *sheet);
    void read_cell(QXmlStreamReader &xml,
                   const QString &part,
                   SheetData *sheet,
                   int *current_row,
                   int *next_col,
                   QHash<int, SharedMaster> *masters);
    void store(SheetData *sheet, int row, int col, const QString &value);

    // What one cell's element held, gathered the same way by both readers of a sheet part.
    struct CellParts
    {
        CellType type = CellType::number;
        int style = 0;
        QString value;
        QString formula;
        bool has_value = false;
    };
    void place_cell(SheetData *sheet, qint64 row, qint64 col, int *current_row, int *next_col);
    void take_formula(const QString &kind,
                      const QString &index,
                      QString text,
                      int row,
                      int col,
                      QHash<int, SharedMaster> *masters,
                      CellParts *cell);
    void finish_cell(SheetData *sheet, int row, int col, CellParts &cell);
    bool read_sheet_fast(const QString &part, SheetData *sheet);
    bool read_plain_cell(SheetXmlScanner &scanner,
                         SheetData *sheet,
                         int *current_row,
                         int *next_col,
                         QHash<int, SharedMaster> *masters);

    zip *_zip;
    XlsxReader::SheetReading _reading;
    int _plain_sheets = 0;
    ZipEntryDevice::Budget _budget;
    QVector<QString> _shared_strings;
    QVector<DateKind> _xf_kinds;
    bool _date1904 = false;
    std::int64_t _cells_before = 0;
    std::string _scratch;
    std::string _value_scratch;
};

QString relationships_part_of(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1)
           + QStringLiteral(".rels");
}

QString resolve_target(const QString &source_part, const QString &raw_target)
{
    const QString target = QUrl::fromPercentEncoding(raw_target.toUtf8());
    QString path;
    if (target.startsWith(QLatin1Char('/')))
        path = target.mid(1);
    else
        path = source_part.left(source_part.lastIndexOf(QLatin1Char('/')) + 1) + target;
    QStringList out;
    for (const QString &piece : path.split(QLatin1Char('/'))) {
        if (piece.isEmpty() || piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(piece);
    }
    return out.join(QLatin1Char('/'));
}

template <typename Handle>
bool Reader::parse_part(const QString &part, bool required, Handle &&handle)
{
    const std::int64_t index = locate(part);
    if (index < 0) {
        if (required)
            fail(QStringLiteral("В файле нет части %1, без которой книгу не прочитать.")
                     .arg(quoted(part)));
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(_zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0
        && (stat.valid & ZIP_STAT_SIZE) && static_cast<std::int64_t>(stat.size) > _budget.remaining)
        fail_too_large();
    ZipEntryDevice device(_zip, index, &_budget);
    if (!device.isOpen())
        fail(QStringLiteral("Часть %1 не удаётся распаковать (%2).")
                 .arg(quoted(part), device.failure()));
    QXmlStreamReader xml(&device);
    handle(xml);
    if (device.budget_exceeded())
        fail_too_large();
    if (!device.failure().isEmpty())
        fail(QStringLiteral("Файл повреждён: часть %1 не распаковывается (%2).")
                 .arg(quoted(part), device.failure()));
    if (xml.hasError())
        fail(QStringLiteral("Часть %1 повреждена: её XML-разметка неверна (строка %2, столбец %3: "
                            "%4).")
                 .arg(quoted(part))
                 .arg(xml.lineNumber())
                 .arg(xml.columnNumber())
                 .arg(xml.errorString()));
    return true;
}

bool Reader::next(QXmlStreamReader &xml, const QString &part)
{
    if (xml.readNext() == QXmlStreamReader::DTD)
        // Entity declarations can make a few kilobytes expand to gigabytes; no part of a workbook
        // needs a DTD.
        fail(QStringLiteral("Часть %1 содержит объявление DTD. Такие файлы не открываются: через "
                            "DTD небольшой файл может раздуться до гигабайт.")
                 .arg(quoted(part)));
    return !xml.atEnd() && !xml.hasError();
}

QHash<QString, Relationship> Reader::read_relationships(const QString &part)
{
    QHash<QString, Relationship> relationships;
    const QString source = part.left(part.indexOf(QLatin1String("_rels/")))
                           + part.mid(part.lastIndexOf(QLatin1Char('/')) + 1).chopped(5);
    parse_part(part, false, [&](QXmlStreamReader &xml) {
        while (next(xml, part)) {
            if (!xml.isStartElement() || !name_is(xml, "Relationship"))
                continue;
            if (attribute(xml, "TargetMode") == QLatin1String("External"))
                continue;
            Relationship relationship;
            relationship.type = attribute(xml, "Type");
            relationship.target = resolve_target(source, attribute(xml, "Target"));
            relationships.insert(attribute(xml, "Id"), relationship);
        }
    });
    return relationships;
}

void Reader::read_shared_strings(const QString &part)
{
    parse_part(part, false, [&](QXmlStreamReader &xml) {
        QString text;
        bool in_item = false;
        while (next(xml, part)) {
            if (xml.isStartElement()) {
                if (name_is(xml, "si")) {
                    in_item = true;
                    text.clear();
                } else if (in_item && name_is(xml, "t")) {
                    text += xml.readElementText();
                } else if (name_is(xml, "rPh")) {
                    // Phonetic hints are no part of the text.
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement() && name_is(xml, "si")) {
                in_item = false;
                if (_shared_strings.size() >= XlsxLimits::max_shared_strings)
                    fail(QStringLiteral("В книге больше %1 общих строк; столько Gridora не "
                                        "читает.")
                             .arg(number_text(XlsxLimits::max_shared_strings)));
                _shared_strings.append(decode_escapes(text));
            }
        }
    });
}

void Reader::read_styles(const QString &part)
{
    QHash<int, QString> codes;
    QVector<int> xf_formats;
    parse_part(part, false, [&](QXmlStreamReader &xml) {
        bool in_formats = false;
        bool in_cell_xfs = false;
        while (next(xml, part)) {
            if (xml.isStartElement()) {
                if (name_is(xml, "numFmts"))
                    in_formats = true;
                else if (name_is(xml, "cellXfs"))
                    in_cell_xfs = true;
                else if (in_formats && name_is(xml, "numFmt"))
                    codes.insert(attribute(xml, "numFmtId").toInt(), attribute(xml, "formatCode"));
                else if (in_cell_xfs && name_is(xml, "xf")) {
                    xf_formats.append(attribute(xml, "numFmtId").toInt());
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement()) {
                if (name_is(xml, "numFmts"))
                    in_formats = false;
                else if (name_is(xml, "cellXfs"))
                    in_cell_xfs = false;
            }
        }
    });
    _xf_kinds.reserve(xf_formats.size());
    for (const int id : xf_formats) {
        const auto code = codes.constFind(id);
        _xf_kinds.append(code != codes.constEnd() ? kind_of_format_code(*code)
                                                  : kind_of_builtin_format(id));
    }
}

WorkbookData Reader::run()
{
    const zip_int64_t entries = zip_get_num_entries(_zip, 0);
    if (entries > XlsxLimits::max_archive_entries)
        fail(QStringLiteral("В zip-архиве слишком много частей (%1); Gridora читает книги не "
                            "больше чем из %2 частей.")
                 .arg(number_text(entries), number_text(XlsxLimits::max_archive_entries)));

    QString main_part;
    for (const Relationship &relationship : read_relationships(QStringLiteral("_rels/.rels")))
        if (relationship.type.endsWith(QLatin1String("/officeDocument")))
            main_part = relationship.target;
    if (main_part.isEmpty() && locate(QStringLiteral("xl/workbook.xml")) >= 0)
        main_part = QStringLiteral("xl/workbook.xml");
    if (main_part.isEmpty())
        fail(QStringLiteral("В файле нет описания книги (части workbook.xml): это zip-архив, но не "
                            "книга .xlsx."));

    struct SheetEntry
    {
        QString name;
        QString id;
    };
    QVector<SheetEntry> entries_in_order;
    parse_part(main_part, true, [&](QXmlStreamReader &xml) {
        while (next(xml, main_part)) {
            if (!xml.isStartElement())
                continue;
            if (name_is(xml, "workbookPr")) {
                const QString flag = attribute(xml, "date1904");
                _date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
            } else if (name_is(xml, "sheet")) {
                if (entries_in_order.size() >= XlsxLimits::max_sheets)
                    fail(QStringLiteral("В книге больше %1 листов; столько Gridora не открывает.")
                             .arg(XlsxLimits::max_sheets));
                entries_in_order.append({attribute(xml, "name"), attribute(xml, "id")});
            }
        }
    });
    if (entries_in_order.isEmpty())
        fail(QStringLiteral("В книге нет ни одного листа."));

    const QHash<QString, Relationship> parts = read_relationships(relationships_part_of(main_part));
    for (const Relationship &relationship : parts) {
        if (relationship.type.endsWith(QLatin1String("/sharedStrings")))
            read_shared_strings(relationship.target);
        else if (relationship.type.endsWith(QLatin1String("/styles")))
            read_styles(relationship.target);
    }

    WorkbookData workbook;
    workbook.sheets.reserve(entries_in_order.size());
    for (const SheetEntry &entry : entries_in_order) {
        if (entry.name.isEmpty())
            fail(QStringLiteral("В книге есть лист без имени."));
        for (const SheetData &earlier : workbook.sheets)
            if (earlier.name.compare(entry.name, Qt::CaseInsensitive) == 0)
                fail(QStringLiteral("В книге два листа с именем %1.").arg(quoted(entry.name)));
        SheetData sheet;
        sheet.name = entry.name;
        const auto relationship = parts.constFind(entry.id);
        if (relationship == parts.constEnd())
            fail(QStringLiteral("Для листа %1 в книге не указана его часть.")
                     .arg(quoted(entry.name)));
        read_sheet(relationship->target, &sheet);
        _cells_before += std::int64_t(std::max(sheet.row_count, XlsxLimits::min_sheet_rows))
                         * std::max(sheet.column_count, XlsxLimits::min_sheet_columns);
        workbook.sheets.append(std::move(sheet));
    }
    return workbook;
}

void Reader::store(SheetData *sheet, int row, int col, const QString &value)
{
    if (row >= sheet->row_count || col >= sheet->column_count) {
        const int rows = std::max(sheet->row_count, row + 1);
        const int cols = std::max(sheet->column_count, col + 1);
        const std::int64_t cells = std::int64_t(std::max(rows, XlsxLimits::min_sheet_rows))
                                   * std::max(cols, XlsxLimits::min_sheet_columns);
        if (_cells_before + cells > XlsxLimits::max_workbook_cells)
            fail(QStringLiteral("Лист %1 слишком велик: его данные занимают не меньше %2 строк × "
                                "%3 столбцов (%4 ячеек), а Gridora открывает книги не больше чем "
                                "из %5 ячеек на всех листах вместе.")
                     .arg(quoted(sheet->name), number_text(rows), number_text(cols),
                          number_text(cells), number_text(XlsxLimits::max_workbook_cells)));
        sheet->row_count = rows;
        sheet->column_count = cols;
        if (sheet->rows.size() < rows)
            sheet->rows.resize(rows);
    }
    QVector<QString> &line = sheet->rows[row];
    if (line.size() <= col)
        line.resize(col + 1);
    line[col] = value;
}

void Reader::read_sheet(const QString &part, SheetData *sheet)
{
    if (_reading == XlsxReader::SheetReading::plain_short_way && read_sheet_fast(part, sheet)) {
        ++_plain_sheets;
        return;
    }
    QHash<int, SharedMaster> masters;
    int current_row = -1;
    int next_col = 0;
    parse_part(part, true, [&](QXmlStreamReader &xml) {
        bool in_data = false;
        while (next(xml, part)) {
            if (xml.isStartElement()) {
                if (!in_data) {
                    in_data = name_is(xml, "sheetData");
                } else if (name_is(xml, "c")) {
                    read_cell(xml, part, sheet, &current_row, &next_col, &masters);
                } else if (name_is(xml, "row")) {
                    const QString number = attribute(xml, "r");
                    qint64 row = current_row + 1;
                    if (!number.isNull() && !parse_row_number(QStringRef(&number), &row))
                        fail(QStringLiteral("На листе %1 строка с номером %2: такого номера не "
                                            "бывает.")
                                 .arg(quoted(sheet->name), quoted(number)));
                    if (row >= XlsxLimits::max_rows)
                        fail(QStringLiteral("Строка %1 на листе %2 лежит за пределами формата "
                                            ".xlsx (не больше 1 048 576 строк).")
                                 .arg(number_text(row + 1), quoted(sheet->name)));
                    current_row = int(row);
                    next_col = 0;
                }
            } else if (xml.isEndElement() && name_is(xml, "sheetData")) {
                in_data = false;
            }
        }
    });
}

void Reader::place_cell(SheetData *sheet, qint64 row, qint64 col, int *current_row, int *next_col)
{
    if (row >= XlsxLimits::max_rows || col >= XlsxLimits::max_columns)
        fail(QStringLiteral("Ячейка %1 на листе %2 лежит за пределами формата .xlsx (не больше "
                            "1 048 576 строк и 16 384 столбцов).")
                 .arg(quoted(CellAddress::name(int(std::min<qint64>(row, INT_MAX - 1)),
                                               int(std::min<qint64>(col, INT_MAX - 1)))),
                      quoted(sheet->name)));
    *current_row = int(row);
    *next_col = int(col) + 1;
}

void Reader::take_formula(const QString &kind,
                          const QString &index,
                          QString text,
                          int row,
                          int col,
                          QHash<int, SharedMaster> *masters,
                          CellParts *cell)
{
    const bool shared = kind == QLatin1String("shared");
    const int shared_index = index.toInt();
    cell->formula = std::move(text);
    if (shared && !cell->formula.isEmpty()) {
        masters->insert(shared_index, {cell->formula, row, col});
    } else if (shared) {
        const auto master = masters->constFind(shared_index);
        if (master != masters->constEnd())
            cell->formula
                = SharedFormula::shift(master->text, row - master->row, col - master->col);
    } else if (kind == QLatin1String("dataTable")) {
        cell->formula.clear();
    }
}

void Reader::read_cell(QXmlStreamReader &xml,
                       const QString &part,
                       SheetData *sheet,
                       int *current_row,
                       int *next_col,
                       QHash<int, SharedMaster> *masters)
{
    CellParts cell;
    qint64 row = std::max(*current_row, 0);
    qint64 col = *next_col;
    {
        // The attributes' texts live in the parser's buffers: everything is taken from them here.
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute &a : attributes) {
            const QStringRef name = a.name();
            if (name == QLatin1String("r")) {
                if (!parse_reference(a.value(), &row, &col))
                    fail(QStringLiteral("На листе %1 ячейка с адресом %2: такого адреса не бывает.")
                             .arg(quoted(sheet->name), quoted(a.value().toString())));
            } else if (name == QLatin1String("t")) {
                cell.type = cell_type(a.value());
            } else if (name == QLatin1String("s")) {
                cell.style = a.value().toInt();
            }
        }
    }
    place_cell(sheet, row, col, current_row, next_col);

    while (next(xml, part)) {
        if (xml.isEndElement() && name_is(xml, "c"))
            break;
        if (!xml.isStartElement())
            continue;
        if (name_is(xml, "v")) {
            cell.value = xml.readElementText();
            cell.has_value = true;
        } else if (name_is(xml, "f")) {
            const QString kind = attribute(xml, "t");
            const QString index = attribute(xml, "si");
            take_formula(kind, index, xml.readElementText(), int(row), int(col), masters, &cell);
        } else if (name_is(xml, "is")) {
            while (next(xml, part)) {
                if (xml.isEndElement() && name_is(xml, "is"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (name_is(xml, "t"))
                    cell.value += xml.readElementText();
                else if (name_is(xml, "rPh"))
                    xml.skipCurrentElement();
            }
            cell.value = decode_escapes(cell.value);
            cell.has_value = true;
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        return;
    finish_cell(sheet, int(row), int(col), cell);
}

void Reader::finish_cell(SheetData *sheet, int row, int col, CellParts &cell)
{
    if (!cell.formula.isEmpty()) {
        store(sheet, row, col, QLatin1Char('=') + cell.formula);
        return;
    }
    if (!cell.has_value)
        return;
    QString &value = cell.value;
    if (cell.type == CellType::shared_string) {
        bool ok = false;
        const qint64 index = value.trimmed().toLongLong(&ok);
        if (!ok || index < 0 || index >= _shared_strings.size())
            fail(QStringLiteral("Ячейка %1 на листе %2 ссылается на общую строку № %3, а в книге "
                                "их всего %4: файл повреждён.")
                     .arg(CellAddress::name(row, col), quoted(sheet->name), quoted(value),
                          number_text(_shared_strings.size())));
        value = _shared_strings.at(int(index));
    } else if (cell.type == CellType::boolean) {
        const QString flag = value.trimmed();
        if (flag == QLatin1String("1") || flag == QLatin1String("true"))
            value = QStringLiteral("TRUE");
        else if (flag == QLatin1String("0") || flag == QLatin1String("false"))
            value = QStringLiteral("FALSE");
    } else if (cell.type == CellType::date) {
        value = iso_date_value(value.trimmed());
    } else if (cell.type == CellType::number) {
        const DateKind kind = cell.style >= 0 && cell.style < _xf_kinds.size()
                                  ? _xf_kinds.at(cell.style)
                                  : not_a_date;
        double serial = 0;
        QString as_date;
        if (kind != not_a_date && CellNumberText::parse_file_number(value.trimmed(), &serial))
            as_date = date_text(serial, kind, _date1904);
        value = as_date.isEmpty() ? number_value(value) : as_date;
    }
    if (!value.isEmpty())
        store(sheet, row, col, value);
}

bool Reader::read_sheet_fast(const QString &part, SheetData *sheet)
{
    const std::int64_t index = locate(part);
    if (index < 0)
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(_zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0
        || !(stat.valid & ZIP_STAT_SIZE) || static_cast<std::int64_t>(stat.size) > fast_part_limit
        || static_cast<std::int64_t>(stat.size) > _budget.remaining)
        return false;
    // Whatever the fast reader does not take, the streaming reader reads again from the start,
    // with the same budget and an empty sheet.
    const std::int64_t budget_before = _budget.remaining;
    auto give_up = [&]() {
        _budget.remaining = budget_before;
        SheetData empty;
        empty.name = sheet->name;
        *sheet = std::move(empty);
        return false;
    };
    QByteArray bytes(int(stat.size), Qt::Uninitialized);
    {
        ZipEntryDevice device(_zip, index, &_budget);
        if (!device.isOpen())
            return give_up();
        qint64 got = 0;
        while (got < bytes.size()) {
            const qint64 read = device.read(bytes.data() + got, bytes.size() - got);
            if (read <= 0)
                break;
            got += read;
        }
        char probe;
        if (got != bytes.size() || device.read(&probe, 1) != 0 || !device.failure().isEmpty())
            return give_up();
    }

    try {
        SheetXmlScanner scanner(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        QHash<int, SharedMaster> masters;
        int current_row = -1;
        int next_col = 0;
        std::string scratch;
        using Token = SheetXmlScanner::Token;
        for (;;) {
            Token token = scanner.next();
            if (token == Token::end_document)
                return true;
            if (token == Token::unsupported)
                return give_up();
            if (token != Token::start_element || scanner.name() != "sheetData")
                continue;
            for (;;) {
                token = scanner.next();
                if (token == Token::text && SheetXmlScanner::is_whitespace(scanner.raw_text()))
                    continue;
                if (token == Token::end_element)
                    break;
                if (token != Token::start_element || scanner.name() != "row")
                    return give_up();
                qint64 row = current_row + 1;
                if (const auto *number = find_attribute(scanner, "r")) {
                    std::string_view text;
                    if (!SheetXmlScanner::decode_attribute(number->raw_value, &scratch, &text)
                        || !plain_digits(text, 12) || digits_value(text) == 0)
                        return give_up();
                    row = digits_value(text) - 1;
                }
                if (row >= XlsxLimits::max_rows)
                    return give_up();
                current_row = int(row);
                next_col = 0;
                for (;;) {
                    token = scanner.next();
                    if (token == Token::text && SheetXmlScanner::is_whitespace(scanner.raw_text()))
                        continue;
                    if (token == Token::end_element)
                        break;
                    if (token != Token::start_element || scanner.name() != "c"
                        || !read_plain_cell(scanner, sheet, &current_row, &next_col, &masters))
                        return give_up();
                }
            }
        }
    } catch (const XlsxError &) {
        // The streaming reader finds the same fault and says where it lies.
        return give_up();
    }
}

bool Reader::read_plain_cell(SheetXmlScanner &scanner,
                             SheetData *sheet,
                             int *current_row,
                             int *next_col,
                             QHash<int, SharedMaster> *masters)
{
    using Token = SheetXmlScanner::Token;
    CellParts cell;
    qint64 row = std::max(*current_row, 0);
    qint64 col = *next_col;
    std::string_view text;
    for (const SheetXmlScanner::Attribute &attribute : scanner.attributes()) {
        if (attribute.name != "r" && attribute.name != "t" && attribute.name != "s")
            continue;
        if (!SheetXmlScanner::decode_attribute(attribute.raw_value, &_scratch, &text))
            return false;
        if (attribute.name == "r") {
            if (!parse_reference(text, &row, &col))
                return false;
        } else if (attribute.name == "t") {
            cell.type = cell_type(text);
        } else {
            cell.style = plain_digits(text, 9) ? int(digits_value(text)) : utf8_text(text).toInt();
        }
    }
    place_cell(sheet, row, col, current_row, next_col);

    // The value stays in bytes while it may still take the short ways below.
    std::string_view value_bytes;
    bool value_in_bytes = false;
    for (;;) {
        const Token token = scanner.next();
        if (token == Token::text && SheetXmlScanner::is_whitespace(scanner.raw_text()))
            continue;
        if (token == Token::end_element)
            break;
        if (token != Token::start_element)
            return false;
        if (scanner.name() == "v") {
            if (!element_text(scanner, &_value_scratch, &value_bytes))
                return false;
            value_in_bytes = true;
            cell.has_value = true;
        } else if (scanner.name() == "f") {
            QString kind;
            QString index;
            if (const auto *attribute = find_attribute(scanner, "t")) {
                if (!SheetXmlScanner::decode_attribute(attribute->raw_value, &_scratch, &text))
                    return false;
                kind = utf8_text(text);
            }
            if (const auto *attribute = find_attribute(scanner, "si")) {
                if (!SheetXmlScanner::decode_attribute(attribute->raw_value, &_scratch, &text))
                    return false;
                index = utf8_text(text);
            }
            if (!element_text(scanner, &_scratch, &text))
                return false;
            take_formula(kind, index, utf8_text(text), int(row), int(col), masters, &cell);
        } else if (scanner.name() == "is") {
            if (value_in_bytes)
                cell.value = utf8_text(value_bytes);
            value_in_bytes = false;
            for (;;) {
                const Token inner = scanner.next();
                if (inner == Token::text && SheetXmlScanner::is_whitespace(scanner.raw_text()))
                    continue;
                if (inner == Token::end_element)
                    break;
                if (inner != Token::start_element || scanner.name() != "t"
                    || !element_text(scanner, &_scratch, &text))
                    return false;
                cell.value += utf8_text(text);
            }
            cell.value = decode_escapes(cell.value);
            cell.has_value = true;
        } else {
            return false;
        }
    }

    if (value_in_bytes && cell.formula.isEmpty()) {
        if (cell.type == CellType::shared_string && plain_digits(value_bytes, 9)) {
            const qint64 index = digits_value(value_bytes);
            if (index >= _shared_strings.size())
                return false;
            const QString &shared = _shared_strings.at(int(index));
            if (!shared.isEmpty())
                store(sheet, int(row), int(col), shared);
            return true;
        }
        const DateKind kind = cell.style >= 0 && cell.style < _xf_kinds.size()
                                  ? _xf_kinds.at(cell.style)
                                  : not_a_date;
        if (cell.type == CellType::number && kind == not_a_date && !value_bytes.empty()
            && value_bytes.size() <= 40
            && value_bytes.find_first_not_of("0123456789.eE+-") == std::string_view::npos) {
            store(sheet, int(row), int(col),
                  number_value(value_bytes.data(), int(value_bytes.size())));
            return true;
        }
    }
    if (value_in_bytes)
        cell.value = utf8_text(value_bytes);
    finish_cell(sheet, int(row), int(col), cell);
    return true;
}

WorkbookData read_archive(zip *archive,
                          XlsxReader::Timings *timings,
                          XlsxReader::SheetReading reading,
                          const QElapsedTimer &clock)
{
    struct Closer
    {
        zip *archive;
        ~Closer() { zip_discard(archive); }
    } closer{archive};
    Reader reader(archive, reading);
    WorkbookData workbook = reader.run();
    if (timings) {
        timings->inflate_ns = reader.inflate_ns();
        timings->plain_sheets = reader.plain_sheets();
        timings->total_ns = clock.nsecsElapsed();
    }
    return workbook;
}
} // namespace

WorkbookData XlsxReader::read(const QString &path, Timings *timings, SheetReading reading)
{
    QElapsedTimer clock;
    clock.start();
    const QFileInfo info(path);
    if (info.isDir())
        fail(QStringLiteral("%1 — это папка, а не файл книги.").arg(quoted(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(info.exists()
                 ? QStringLiteral("Файл не удаётся прочитать (%1).").arg(file.errorString())
                 : QStringLiteral("Файл не найден."));
    const QByteArray head = file.read(8);
    check_signature(head);
    if (head.startsWith(QByteArray(ole2_signature, 8))) {
        const QByteArrayMatcher matcher(encrypted_stream_name());
        const int overlap = matcher.pattern().size();
        QByteArray window;
        bool encrypted = false;
        while (!encrypted && !file.atEnd()) {
            window = window.right(overlap) + file.read(1 << 20);
            encrypted = matcher.indexIn(window) >= 0;
        }
        fail_ole2(encrypted);
    }
    file.close();

    int code = 0;
    zip *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        fail_zip_open(code, zip_error_text(code));
    return read_archive(archive, timings, reading, clock);
}

WorkbookData XlsxReader::read_bytes(const QByteArray &bytes, Timings *timings, SheetReading reading)
{
    QElapsedTimer clock;
    clock.start();
    check_signature(bytes.left(8));
    if (bytes.startsWith(QByteArray(ole2_signature, 8)))
        fail_ole2(bytes.contains(encrypted_stream_name()));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(
        bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    zip *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source)
            zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        fail_zip_open(code, detail);
    }
    zip_error_fini(&error);
    return read_archive(archive, timings, reading, clock);
}
