/*
 * Reads a legacy workbook stream record by record into WorkbookData. It reads the globals first
 * (codepage, styles, sheet list, shared strings, external books, defined names), then each
 * worksheet from the offset its BOUNDSHEET gave. Reader::run sets the order: read_globals fills
 * _workbook, which the XlsFormulaDecoder holds by reference, so names and formulas are decoded
 * only after the globals are done. Within a sheet a FORMULA record waits in _pending until later
 * records show whether a STRING result or shared, array or table tokens (kept in _kept by their
 * anchor cell) belong to it. Cells go into a SheetBuilder that shares tables, cell positions and a
 * text budget across sheets.
 */
#include "files/xlsreader.h"

#include "cells/tracing.h"
#include "files/biffcursor.h"
#include "files/biffrecordreader.h"
#include "files/cellnumbertext.h"
#include "files/sheetbuilder.h"
#include "files/xlscontainer.h"
#include "files/xlsformuladecoder.h"
#include "files/xlsmessages.h"
#include "files/xlssheetobjects.h"
#include "files/xlsstyles.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace {
namespace record {
constexpr std::uint16_t formula = 0x0006;
constexpr std::uint16_t eof = 0x000A;
constexpr std::uint16_t externsheet = 0x0017;
constexpr std::uint16_t name = 0x0018;
constexpr std::uint16_t datemode = 0x0022;
constexpr std::uint16_t externname = 0x0023;
constexpr std::uint16_t filepass = 0x002F;
constexpr std::uint16_t font = 0x0031;
constexpr std::uint16_t pane = 0x0041;
constexpr std::uint16_t codepage = 0x0042;
constexpr std::uint16_t defcolwidth = 0x0055;
constexpr std::uint16_t colinfo = 0x007D;
constexpr std::uint16_t boundsheet = 0x0085;
constexpr std::uint16_t palette = 0x0092;
constexpr std::uint16_t mulrk = 0x00BD;
constexpr std::uint16_t mulblank = 0x00BE;
constexpr std::uint16_t rstring = 0x00D6;
constexpr std::uint16_t xf = 0x00E0;
constexpr std::uint16_t mergedcells = 0x00E5;
constexpr std::uint16_t sst = 0x00FC;
constexpr std::uint16_t labelsst = 0x00FD;
constexpr std::uint16_t supbook = 0x01AE;
constexpr std::uint16_t blank = 0x0201;
constexpr std::uint16_t number = 0x0203;
constexpr std::uint16_t label = 0x0204;
constexpr std::uint16_t boolerr = 0x0205;
constexpr std::uint16_t string = 0x0207;
constexpr std::uint16_t row = 0x0208;
constexpr std::uint16_t array = 0x0221;
constexpr std::uint16_t table = 0x0236;
constexpr std::uint16_t window2 = 0x023E;
constexpr std::uint16_t rk = 0x027E;
constexpr std::uint16_t format = 0x041E;
constexpr std::uint16_t shrfmla = 0x04BC;
constexpr std::uint16_t bof = 0x0809;
} // namespace record

// Names of the built-in defined names, by the code their NAME record gives.
const char *const built_in_names[] = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",         "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",        "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase",
};

// RK packs a number in 32 bits. With bit 1 set, the top 30 bits are a signed integer; with it
// clear, they are the top 30 bits of a double whose other bits are zero. Bit 0 set divides the
// result by 100. For example 0x00000192 gives 0x192 >> 2 = 100, 0x00000193 gives 100 / 100 = 1,
// and 0x3FF00000 gives the double 1.0.
double rk_value(std::uint32_t rk)
{
    double value = 0;
    if (rk & 0x02) {
        value = double(std::int32_t(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
}

// Maps a CODEPAGE number to a Qt codec for the byte strings of the Excel 5.0/95 format. Pages 1250
// to 1258 try "windows-N", then any page tries "CPN" and "IBMN", and the last resort is
// windows-1252. For example 866 misses the switch and the windows range and is looked up as
// "CP866".
const QTextCodec *codec_for(int page)
{
    QTextCodec *codec = nullptr;
    switch (page) {
    case 367:
        return QTextCodec::codecForName("ISO-8859-1");
    case 932:
        return QTextCodec::codecForName("Shift_JIS");
    case 936:
        return QTextCodec::codecForName("GBK");
    case 949:
        return QTextCodec::codecForName("CP949");
    case 950:
        return QTextCodec::codecForName("Big5");
    case 10000:
    case 32768:
        return QTextCodec::codecForName("Apple Roman");
    case 10007:
        // Unlike the other cases this one only breaks, so if Qt lacks this codec the lookup goes
        // on through the CP, IBM and windows-1252 tries.
        codec = QTextCodec::codecForName("x-mac-cyrillic");
        break;
    case 32769:
        return QTextCodec::codecForName("windows-1252");
    default:
        break;
    }
    if (!codec && page >= 1250 && page <= 1258)
        codec = QTextCodec::codecForName("windows-" + QByteArray::number(page));
    if (!codec && page > 0)
        codec = QTextCodec::codecForName("CP" + QByteArray::number(page));
    if (!codec && page > 0)
        codec = QTextCodec::codecForName("IBM" + QByteArray::number(page));
    return codec ? codec : QTextCodec::codecForName("windows-1252");
}

// One BOUNDSHEET record: the sheet's name, the stream offset of its BOF record, and whether its
// type byte marks a worksheet.
struct SheetEntry
{
    QString name;
    std::int64_t offset = 0;
    bool worksheet = true;
};

// A formula record waiting for what may follow it: the shared or array formula it points to and
// the STRING record of its text result.
struct PendingFormula
{
    // Set only once a whole FORMULA record was read; finish_formula clears it, so each formula
    // cell is stored once.
    bool active = false;
    int row = 0;
    int column = 0;
    int xf = 0;
    // The result saved with the formula, stored in its place when the tokens cannot be decoded; a
    // text result comes from the STRING record that follows.
    enum class Cached { number, text, boolean, error, empty } cached = Cached::number;
    double number = 0;
    int code = 0;
    QString text;
    QByteArray tokens;
    QByteArray extra;
};

// The tokens of a SHRFMLA or ARRAY record, or only the kind for a TABLE record, keyed in _kept by
// the first row and column of their range.
struct Kept
{
    enum class Kind { shared, array, table } kind = Kind::shared;
    QByteArray tokens;
    QByteArray extra;
};

class Reader
{
public:
    // _decoder takes a reference to _workbook; members are built in declaration order and
    // _workbook is declared before _decoder, so the reference names a constructed object.
    Reader(const QByteArray &stream, XlsExtras *extras)
        : _records(stream)
        , _extras(extras)
        , _decoder(_workbook)
    {}

    WorkbookData run();

private:
    void read_globals();
    void read_shared_strings(const BiffRecordReader::Record &sst);
    void read_sheet(const SheetEntry &entry, SheetData *sheet, XlsSheetExtras *extras);
    // The look and names the window shows, in the plain form the .xlsx reader gives them.
    static SheetLayout sheet_layout(const XlsSheetExtras &extras);
    QVector<DefinedName> defined_names(const WorkbookData &workbook);
    void read_cell_record(const BiffRecordReader::Record &rec,
                          SheetBuilder &builder,
                          XlsSheetExtras *extras,
                          bool *window_frozen);
    void take_formula(const BiffRecordReader::Record &rec);
    void finish_formula(SheetBuilder &builder);
    void store_number(SheetBuilder &builder, int row, int column, int xf, double value);
    void place(SheetBuilder &builder, int row, int column, int xf);
    QString read_text(BiffCursor &data, int count_bytes);

    BiffRecordReader _records;
    XlsExtras *_extras;
    int _version = 8;
    const QTextCodec *_codec = nullptr;
    // Filled by read_globals and read by the decoder through its reference, so what is set here is
    // seen by every later decode.
    XlsFormulaDecoder::Workbook _workbook;
    XlsFormulaDecoder _decoder;
    XlsStyles _styles;
    QVector<SheetEntry> _entries;
    struct RawName
    {
        // Zero-based sheet the name is local to, or -1 for a workbook-wide name, since the record
        // stores the index plus one and 0 for none.
        int sheet = -1;
        bool built_in = false;
        bool hidden = false;
        QByteArray tokens;
        QByteArray extra;
    };
    // Kept parallel to _workbook.names, index for index, which run and defined_names rely on.
    QVector<RawName> _raw_names;
    SheetBuilder::Tables _tables;
    SheetBuilder::WorkbookCells _cells;
    SheetBuilder::TextBudget _text;
    PendingFormula _pending;
    QHash<QPair<int, int>, Kept> _kept;
    QString _sheet_name;
};

// In the later format strings carry their own Unicode flags; in the earlier one they are bytes in
// the codepage's codec. count_bytes is the width of the length prefix, 1 or 2.
QString Reader::read_text(BiffCursor &data, int count_bytes)
{
    return _version >= 8 ? data.unicode_string(count_bytes) : data.byte_string(count_bytes, _codec);
}

void Reader::read_globals()
{
    BiffRecordReader::Record rec;
    if (!_records.next(&rec) || rec.type != record::bof) {
        // The BOF of Excel 2.x to 4.0 files, which hold a single sheet in a stream of their own.
        if (rec.type == 0x0009 || rec.type == 0x0209 || rec.type == 0x0409)
            XlsMessages::unknown_version(rec.type);
        // not_opened is [[noreturn]], so past this block rec holds a BOF.
        XlsMessages::not_opened(QStringLiteral("поток книги не начинается с записи BOF"));
    }
    {
        BiffCursor data(rec.data);
        // The first BOF word is the format version: 0x0600 selects 8, 0x0500 selects 5, and any
        // other value stops reading.
        const int version = data.u16();
        if (version == 0x0600)
            _version = 8;
        else if (version == 0x0500)
            _version = 5;
        else
            XlsMessages::unknown_version(version);
    }
    _workbook.version = _version;
    // Excel 97-2003 strings are Unicode and need no codec; older files use windows-1252 until a
    // CODEPAGE record names another.
    _codec = _version >= 8 ? nullptr : codec_for(1252);
    while (_records.next(&rec)) {
        BiffCursor data(rec.data, rec.continues);
        switch (rec.type) {
        case record::eof:
            return;
        case record::filepass:
            XlsxMessages::legacy_or_encrypted(true);
        case record::codepage: {
            const int page = data.u16();
            // Files of the later format keep the null codec even when they carry CODEPAGE.
            if (data.ok() && _version < 8)
                _codec = codec_for(page);
            break;
        }
        case record::datemode:
            // Only the value 1 turns on the 1904 date system; any other value leaves it off.
            _tables.date1904 = data.u16() == 1;
            break;
        case record::font:
            _styles.read_font(data, _version, _codec);
            break;
        case record::format:
            _styles.read_format(data, _version, _codec);
            break;
        case record::xf:
            _styles.read_xf(data, _version);
            break;
        case record::palette:
            _styles.read_palette(data);
            break;
        case record::boundsheet: {
            SheetEntry entry;
            // The record holds a 4-byte offset of the sheet's BOF, a skipped byte, a type byte
            // where 0 marks a worksheet, then the name with a one-byte length.
            entry.offset = data.u32();
            data.u8();
            entry.worksheet = data.u8() == 0;
            entry.name = read_text(data, 1);
            // A cut-short BOUNDSHEET adds no sheet, so _entries and _workbook.sheets stay the same
            // length.
            if (!data.ok())
                break;
            if (_entries.size() >= XlsxLimits::max_sheets)
                XlsxMessages::too_many_sheets();
            _entries.append(entry);
            _workbook.sheets.append(entry.name);
            break;
        }
        case record::sst:
            read_shared_strings(rec);
            break;
        case record::supbook: {
            XlsFormulaDecoder::Book book;
            data.u16();
            const int marker = data.u16();
            // The second word decides the kind: 0x0401 is the workbook itself, 0x3A01 add-in
            // functions, and anything else an external book.
            book.kind = marker == 0x0401   ? XlsFormulaDecoder::Book::Kind::self
                        : marker == 0x3A01 ? XlsFormulaDecoder::Book::Kind::add_ins
                                           : XlsFormulaDecoder::Book::Kind::external;
            if (_workbook.books.size() < 65536)
                _workbook.books.append(book);
            break;
        }
        case record::externname: {
            // An EXTERNNAME belongs to the SUPBOOK before it, so it goes to the last book; without
            // a book, or in the earlier format, it is ignored.
            if (_version < 8 || _workbook.books.isEmpty())
                break;
            data.skip(6);
            QString name = data.unicode_string(1);
            // "_xlfn.IFERROR" is stored as "IFERROR", the name formula text uses.
            if (name.startsWith(QLatin1String("_xlfn."), Qt::CaseInsensitive))
                name = name.mid(6);
            QStringList &names = _workbook.books.last().names;
            if (names.size() < 65536)
                names.append(data.ok() ? name : QString());
            break;
        }
        case record::externsheet: {
            if (_version < 8)
                break;
            // A count, then six-byte entries (book, first sheet, last sheet); a cut-short record
            // keeps the spans read before the cut.
            const int count = data.u16();
            for (int i = 0; i < count && data.ok(); ++i) {
                XlsFormulaDecoder::SheetSpan span;
                span.book = data.u16();
                span.first = data.u16();
                span.last = data.u16();
                if (data.ok())
                    _workbook.spans.append(span);
            }
            break;
        }
        case record::name: {
            // Header: flags, a skipped byte, the name's length in characters, the token size, a
            // skipped word, the one-based sheet and four skipped bytes. The name, the tokens and
            // any extra data follow.
            const int flags = data.u16();
            data.u8();
            const int length = data.u8();
            const int size = data.u16();
            data.u16();
            const int sheet = data.u16();
            data.skip(4);
            RawName raw;
            // Flag 0x20 marks a built-in name, whose text is one character holding its code; flag
            // 0x01 hides the name.
            raw.built_in = flags & 0x20;
            raw.hidden = flags & 0x01;
            raw.sheet = sheet - 1;
            QString text = _version >= 8 ? data.unicode_characters(length)
                                         : data.bytes_as_text(length, _codec);
            // Code 6, for example, becomes "Print_Area"; a code past the table gives an empty
            // name, which defined_names later drops.
            if (raw.built_in && text.size() == 1) {
                const int code = text.at(0).unicode();
                text = code < int(std::size(built_in_names))
                           ? QString::fromLatin1(built_in_names[code])
                           : QString();
            }
            // Tokens are taken only when they fit in the record; otherwise tokens and extra stay
            // empty.
            if (data.ok() && size <= data.remaining()) {
                raw.tokens = QByteArray(data.here(), size);
                data.skip(size);
                raw.extra = QByteArray(data.here(), data.remaining());
            }
            // Both lists grow together or not at all, so an index valid in one is valid in the
            // other.
            if (_raw_names.size() < 65536) {
                _raw_names.append(raw);
                _workbook.names.append(data.ok() ? text : QString());
            }
            break;
        }
        default:
            break;
        }
    }
}

// The first count of the header is skipped; the second says how many strings follow. Reading stops
// early when the record and its CONTINUE parts run out or a string is cut.
void Reader::read_shared_strings(const BiffRecordReader::Record &sst)
{
    BiffCursor data(sst.data, sst.continues);
    data.u32();
    const std::uint32_t count = data.u32();
    for (std::uint32_t i = 0; i < count && data.remaining() > 0; ++i) {
        // Crossing the limit throws rather than keeping a partial table.
        if (i >= std::uint32_t(XlsxLimits::max_shared_strings))
            XlsxMessages::too_many_shared_strings();
        const QString text = read_text(data, 2);
        if (!data.ok())
            break;
        if (text.size() > XlsxLimits::max_cell_text)
            XlsxMessages::long_shared_string(std::int64_t(i) + 1);
        // Every shared string is charged to the text budget that all sheets share.
        _text.count(text.size());
        _tables.shared_strings.append(text);
    }
}

// Positions the cell and takes its style; every store in this file follows a call to place.
void Reader::place(SheetBuilder &builder, int row, int column, int xf)
{
    builder.place_cell(row, column);
    builder.take_style(xf);
}

void Reader::store_number(SheetBuilder &builder, int row, int column, int xf, double value)
{
    place(builder, row, column, xf);
    // When the builder reports that this style needs it, the number is moved by
    // NumberFormats::days_1904 before it is stored.
    if (builder.shifts_number(xf))
        value += NumberFormats::days_1904;
    builder.store_value(CellNumberText::from_double(value), true);
}

void Reader::take_formula(const BiffRecordReader::Record &rec)
{
    // FORMULA layout: row, column, style, an 8-byte result, 2 flag bytes and 4 more bytes skipped,
    // the token size, the tokens, then extra data.
    BiffCursor data(rec.data, rec.continues);
    PendingFormula pending;
    pending.row = data.u16();
    pending.column = data.u16();
    pending.xf = data.u16();
    const char *result = data.here();
    data.skip(8);
    data.skip(2 + 4);
    const int size = data.u16();
    // A record whose tokens do not fit leaves _pending inactive, because the caller already
    // finished the previous formula; no cell is stored for it.
    if (!data.ok() || size > data.remaining())
        return;
    const auto *bytes = reinterpret_cast<const uchar *>(result);
    // A result whose last two bytes are 0xFFFF is not a number: byte 0 gives its kind and byte 2
    // the boolean or error code. Kinds other than 0, 1 and 2 leave the cell empty. Any other 8
    // bytes are the double itself.
    if (bytes[6] == 0xFF && bytes[7] == 0xFF) {
        switch (bytes[0]) {
        case 0:
            // The text itself comes in the STRING record after this one.
            pending.cached = PendingFormula::Cached::text;
            break;
        case 1:
            pending.cached = PendingFormula::Cached::boolean;
            pending.code = bytes[2];
            break;
        case 2:
            pending.cached = PendingFormula::Cached::error;
            pending.code = bytes[2];
            break;
        default:
            pending.cached = PendingFormula::Cached::empty;
            break;
        }
    } else {
        std::memcpy(&pending.number, result, sizeof pending.number);
    }
    pending.tokens = QByteArray(data.here(), size);
    data.skip(size);
    pending.extra = QByteArray(data.here(), data.remaining());
    pending.active = true;
    _pending = std::move(pending);
}

// Stores the pending formula, or its cached result when the tokens cannot be decoded, and counts
// the failure unless the cell belongs to a data table or is a non-first cell of an array formula.
void Reader::finish_formula(SheetBuilder &builder)
{
    if (!_pending.active)
        return;
    // _pending is cleared before decoding, so no later call can store this cell a second time.
    PendingFormula pending = std::move(_pending);
    _pending = PendingFormula();
    QString text;
    QString problem;
    XlsFormulaDecoder::Pointer pointer;
    bool decoded = _decoder.decode(pending.tokens, pending.extra, pending.row, pending.column,
                                   &text, &problem, &pointer);
    bool report = !decoded;
    // A lone tExp or tTbl makes decode fail and name the anchor cell, and what is kept there
    // decides the outcome. A pointer to a cell with nothing kept stays reported as unread.
    if (!decoded && pointer.kind != XlsFormulaDecoder::Pointer::Kind::none) {
        const auto kept = _kept.constFind(qMakePair(pointer.row, pointer.column));
        if (pointer.kind == XlsFormulaDecoder::Pointer::Kind::table
            || (kept != _kept.constEnd() && kept->kind == Kept::Kind::table)) {
            // The cells of a data table hold values the table computed: they stay values.
            report = false;
        } else if (kept != _kept.constEnd() && kept->kind == Kept::Kind::array) {
            // The array formula goes to its first cell; the others show their part of its result.
            report = false;
            if (pointer.row == pending.row && pointer.column == pending.column) {
                decoded = _decoder.decode(kept->tokens, kept->extra, pending.row, pending.column,
                                          &text, &problem);
                report = !decoded;
            }
        } else if (kept != _kept.constEnd()) {
            // Shared tokens are decoded with this cell as the base, so relative forms count from
            // here: a tRefN one row up gives B1 when read for B2 and B3 when read for B4.
            decoded = _decoder.decode(kept->tokens, kept->extra, pending.row, pending.column, &text,
                                      &problem);
            report = !decoded;
        }
    }
    // The cell is placed and styled before either the formula or the fallback value is stored.
    place(builder, pending.row, pending.column, pending.xf);
    if (decoded) {
        // The decoder leaves off the leading "=", so it is added here.
        builder.store(QLatin1Char('=') + text);
        return;
    }
    if (report && _extras) {
        // The list of places stops at 1000 entries while the count goes on, which lets
        // unread_formulas say there are more.
        if (_extras->unread_formulas.size() < 1000)
            _extras->unread_formulas.append({_sheet_name, pending.row, pending.column, problem});
        ++_extras->unread_formula_count;
    }
    // The fallback stores what a plain cell record would: numbers through store_number, booleans
    // as TRUE or FALSE, and errors as their text.
    switch (pending.cached) {
    case PendingFormula::Cached::number:
        store_number(builder, pending.row, pending.column, pending.xf, pending.number);
        break;
    case PendingFormula::Cached::text:
        builder.store_text(pending.text);
        break;
    case PendingFormula::Cached::boolean:
        builder.store_value(pending.code ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        break;
    case PendingFormula::Cached::error:
        builder.store_text(XlsFormulaDecoder::error_text(pending.code));
        break;
    case PendingFormula::Cached::empty:
        break;
    }
}

// Handles every sheet record other than formulas and their tokens: values and blanks go to the
// builder, and layout records go to extras when it is given. Each case reads all its fields first
// and acts only when the cursor reports them all read.
void Reader::read_cell_record(const BiffRecordReader::Record &rec,
                              SheetBuilder &builder,
                              XlsSheetExtras *extras,
                              bool *window_frozen)
{
    BiffCursor data(rec.data, rec.continues);
    switch (rec.type) {
    case record::labelsst: {
        const int row = data.u16();
        const int column = data.u16();
        const int xf = data.u16();
        const std::uint32_t index = data.u32();
        if (!data.ok())
            return;
        place(builder, row, column, xf);
        // An index beyond the table is an empty cell to other spreadsheet programs.
        if (index < std::uint32_t(_tables.shared_strings.size()))
            builder.store_text(_tables.shared_strings.at(int(index)), true);
        return;
    }
    case record::label:
    case record::rstring: {
        const int row = data.u16();
        const int column = data.u16();
        const int xf = data.u16();
        // LABEL and RSTRING share a layout; the formatting runs after an RSTRING's text are not
        // read.
        const QString text = read_text(data, 2);
        if (!data.ok())
            return;
        place(builder, row, column, xf);
        builder.store_text(text);
        return;
    }
    case record::number: {
        const int row = data.u16();
        const int column = data.u16();
        const int xf = data.u16();
        const double value = data.f64();
        if (data.ok())
            store_number(builder, row, column, xf, value);
        return;
    }
    case record::rk: {
        const int row = data.u16();
        const int column = data.u16();
        const int xf = data.u16();
        const std::uint32_t rk = data.u32();
        if (data.ok())
            store_number(builder, row, column, xf, rk_value(rk));
        return;
    }
    case record::mulrk: {
        const int row = data.u16();
        int column = data.u16();
        // Six bytes a cell, and the last column after them.
        const int count = (data.remaining() - 2) / 6;
        // With three cells, 20 bytes follow the row and first column: (20 - 2) / 6 = 3.
        for (int i = 0; i < count && data.ok(); ++i, ++column) {
            const int xf = data.u16();
            const std::uint32_t rk = data.u32();
            if (data.ok())
                store_number(builder, row, column, xf, rk_value(rk));
        }
        return;
    }
    case record::boolerr: {
        const int row = data.u16();
        const int column = data.u16();
        const int xf = data.u16();
        const int value = data.u8();
        const bool error = data.u8();
        if (!data.ok())
            return;
        place(builder, row, column, xf);
        if (error)
            builder.store_text(XlsFormulaDecoder::error_text(value));
        else
            builder.store_value(value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return;
    }
    case record::blank: {
        const int row = data.u16();
        const int column = data.u16();
        const int xf = data.u16();
        if (data.ok())
            place(builder, row, column, xf);
        return;
    }
    case record::mulblank: {
        const int row = data.u16();
        int column = data.u16();
        // Two bytes of style per cell plus the last column: 8 bytes after the row and first column
        // give 3 cells.
        const int count = (data.remaining() - 2) / 2;
        for (int i = 0; i < count && data.ok(); ++i, ++column) {
            const int xf = data.u16();
            if (data.ok())
                place(builder, row, column, xf);
        }
        return;
    }
    case record::mergedcells: {
        const int count = data.u16();
        // Merges are read only when extras is given; without it the ranges are skipped.
        for (int i = 0; i < count && data.ok() && extras; ++i) {
            XlsSheetExtras::Range range;
            range.top = data.u16();
            range.bottom = data.u16();
            range.left = data.u16();
            range.right = data.u16();
            if (data.ok() && extras->merges.size() < 65536)
                extras->merges.append(range);
        }
        return;
    }
    case record::colinfo: {
        XlsSheetExtras::Columns columns;
        columns.first = data.u16();
        columns.last = data.u16();
        // Widths come in 1/256 of a character, so 2560 becomes 10.0; the next word is skipped and
        // bit 0 of the options hides the columns.
        columns.width = data.u16() / 256.0;
        data.u16();
        columns.hidden = data.u16() & 0x01;
        if (data.ok() && extras && extras->columns.size() < 65536)
            extras->columns.append(columns);
        return;
    }
    case record::row: {
        XlsSheetExtras::Row line;
        line.row = data.u16();
        data.skip(4);
        const int height = data.u16();
        data.skip(4);
        const int flags = data.u16();
        // Heights are in twentieths of a point with the top bit masked off, so 300 gives 15.0.
        // Flag 0x20 hides the row and 0x40 marks a set height.
        line.height = (height & 0x7FFF) / 20.0;
        line.hidden = flags & 0x20;
        line.custom = flags & 0x40;
        // Rows that are neither hidden nor given a height keep the default look and are not
        // stored.
        if (data.ok() && extras && (line.hidden || line.custom) && extras->rows.size() < 65536)
            extras->rows.append(line);
        return;
    }
    case record::defcolwidth: {
        const int width = data.u16();
        if (data.ok() && extras)
            extras->default_column_width = width;
        return;
    }
    case record::window2:
        *window_frozen = data.u16() & 0x0008;
        return;
    case record::pane: {
        const int columns = data.u16();
        const int rows = data.u16();
        // PANE's first two words become the frozen column and row counts, and only after a WINDOW2
        // that marked the panes frozen.
        if (data.ok() && extras && *window_frozen) {
            extras->frozen_columns = columns;
            extras->frozen_rows = rows;
        }
        return;
    }
    default:
        return;
    }
}

void Reader::read_sheet(const SheetEntry &entry, SheetData *sheet, XlsSheetExtras *extras)
{
    SheetBuilder builder(sheet, _tables, &_cells, &_text);
    _sheet_name = entry.name;
    // Kept tokens and any pending formula belong to one sheet; clearing them keeps a formula from
    // finding another sheet's tokens.
    _kept.clear();
    _pending = PendingFormula();
    BiffRecordReader::Record rec;
    // BOF records of charts and other objects embedded in the sheet, each with its own EOF.
    int depth = 0;
    bool window_frozen = false;
    bool first = true;
    // Notes and conditional formats are records of the later format only.
    XlsSheetObjects objects(_styles, _decoder);
    while (_records.next(&rec)) {
        // run seeks to the sheet's BOF, so the first record read is that BOF; skipping it keeps it
        // from counting as an embedded object.
        if (first) {
            first = false;
            continue;
        }
        if (rec.type == record::bof) {
            // A pending formula is stored before an embedded object starts, since records up to
            // its EOF are skipped.
            finish_formula(builder);
            ++depth;
            continue;
        }
        if (rec.type == record::eof) {
            // The EOF at depth 0 ends the sheet; any other EOF closes an embedded object.
            if (depth-- == 0)
                break;
            continue;
        }
        if (depth > 0)
            continue;
        // Records the objects reader takes (notes, conditional formats) do not reach the switch
        // below.
        if (_version == 8 && objects.take(rec))
            continue;
        switch (rec.type) {
        case record::formula:
            finish_formula(builder);
            // The previous formula is stored first, because this record replaces _pending.
            take_formula(rec);
            continue;
        case record::string:
            // A STRING record with no pending formula gives no text.
            if (_pending.active) {
                BiffCursor data(rec.data, rec.continues);
                _pending.text = read_text(data, 2);
            }
            finish_formula(builder);
            continue;
        case record::shrfmla:
        case record::array:
        case record::table: {
            // Fields are first row, last row, first column and last column (one byte each for the
            // columns). Unlike other records these do not finish the pending formula: the FORMULA
            // of the range's first cell may come before them, and staying pending lets its tExp
            // find the tokens stored here.
            BiffCursor data(rec.data, rec.continues);
            const int row = data.u16();
            data.u16();
            const int column = data.u8();
            data.u8();
            Kept kept;
            kept.kind = rec.type == record::shrfmla ? Kept::Kind::shared
                        : rec.type == record::array ? Kept::Kind::array
                                                    : Kept::Kind::table;
            // SHRFMLA has 2 more bytes before its token size and ARRAY 6; TABLE has no tokens and
            // is kept only for its kind.
            if (rec.type == record::shrfmla)
                data.skip(2);
            else if (rec.type == record::array)
                data.skip(2 + 4);
            if (rec.type != record::table) {
                const int size = data.u16();
                if (!data.ok() || size > data.remaining())
                    continue;
                kept.tokens = QByteArray(data.here(), size);
                data.skip(size);
                kept.extra = QByteArray(data.here(), data.remaining());
            }
            if (data.ok() && _kept.size() < 65536)
                _kept.insert(qMakePair(row, column), kept);
            continue;
        }
        default:
            // Any other record ends the wait for a STRING, so the pending formula is stored before
            // it.
            finish_formula(builder);
            read_cell_record(rec, builder, extras, &window_frozen);
        }
    }
    // A formula among the last records of the sheet is stored here.
    finish_formula(builder);
    if (extras) {
        extras->notes = objects.notes();
        extras->conditional_rules = objects.rules();
    }
}

WorkbookData Reader::run()
{
    read_globals();
    // Styles are finished before their tables are copied into _tables, which every SheetBuilder
    // reads.
    _styles.finish();
    _tables.date_kinds = _styles.date_kinds();
    _tables.style_indexes = _styles.style_indexes();
    _tables.styles = _styles.styles();
    // The codec is final only after all globals, CODEPAGE included; the decoder sees it through
    // its reference.
    _workbook.codec = _codec;

    if (_entries.isEmpty())
        XlsxMessages::no_sheets();
    if (_extras) {
        for (int i = 0; i < _raw_names.size(); ++i) {
            const RawName &raw = _raw_names.at(i);
            XlsExtras::Name name;
            name.name = _workbook.names.at(i);
            name.sheet = raw.sheet;
            name.built_in = raw.built_in;
            QString problem;
            // Names are decoded with (0, 0) as the base cell; a name that fails keeps its name
            // with an empty formula.
            if (!_decoder.decode(raw.tokens, raw.extra, 0, 0, &name.formula, &problem))
                name.formula.clear();
            _extras->names.append(name);
        }
    }

    WorkbookData workbook;
    for (int index = 0; index < _entries.size(); ++index) {
        const SheetEntry &entry = _entries.at(index);
        // Sheets are checked in order, so the first empty or repeated name stops reading; names
        // are compared without case, so "Data" repeats "DATA".
        if (entry.name.isEmpty())
            XlsxMessages::unnamed_sheet();
        for (int earlier = 0; earlier < index; ++earlier)
            if (_entries.at(earlier).name.compare(entry.name, Qt::CaseInsensitive) == 0)
                XlsxMessages::duplicate_sheet(entry.name);
        BiffRecordReader::Record rec;
        // A non-worksheet entry, an offset that fails, or a BOF of another kind only lists the
        // sheet as skipped.
        bool readable = entry.worksheet && _records.seek(entry.offset) && _records.next(&rec)
                        && rec.type == record::bof;
        if (readable) {
            BiffCursor data(rec.data);
            data.u16();
            const int kind = data.u16();
            // Worksheets (and the dialog sheets of Excel 5.0, which share the kind).
            readable = data.ok() && kind == 0x0010;
        }
        if (!readable) {
            workbook.skipped_sheets.append(entry.name);
            continue;
        }
        // The check above consumed the BOF; seeking back puts it first again, where read_sheet
        // skips it.
        _records.seek(entry.offset);
        SheetData sheet;
        sheet.name = entry.name;
        sheet.styles = _tables.styles;
        XlsSheetExtras extras;
        read_sheet(entry, &sheet, &extras);
        // Adds each read sheet's size, at least min_sheet_rows by min_sheet_columns, to
        // positions_before, which later sheets' builders share through _cells.
        _cells.positions_before
            += std::int64_t(std::max(sheet.row_count, XlsxLimits::min_sheet_rows))
               * std::max(sheet.column_count, XlsxLimits::min_sheet_columns);
        sheet.layout = sheet_layout(extras);
        workbook.sheets.append(std::move(sheet));
        if (_extras)
            _extras->sheets.append(extras);
    }
    // A workbook whose sheets were all skipped fails with their names.
    if (workbook.sheets.isEmpty())
        XlsxMessages::no_readable_sheets(workbook.skipped_sheets);
    workbook.defined_names = defined_names(workbook);
    return workbook;
}

SheetLayout Reader::sheet_layout(const XlsSheetExtras &extras)
{
    SheetLayout layout;
    // Merges that overlap one taken already, cover one cell or reach past the grid are left
    // out, as the .xlsx reader leaves them.
    for (const XlsSheetExtras::Range &range : extras.merges) {
        SheetLayout::Range merge{range.top, range.left, range.bottom, range.right};
        if (merge.top < 0 || merge.left < 0 || merge.bottom < merge.top || merge.right < merge.left
            || merge.bottom >= XlsxLimits::max_rows || merge.right >= XlsxLimits::max_columns
            || (merge.top == merge.bottom && merge.left == merge.right))
            continue;
        bool overlaps = false;
        // Each merge is compared with all kept before it, so of two overlapping merges the earlier
        // one wins.
        for (const SheetLayout::Range &taken : qAsConst(layout.merges))
            overlaps = overlaps
                       || !(merge.bottom < taken.top || merge.top > taken.bottom
                            || merge.right < taken.left || merge.left > taken.right);
        if (!overlaps)
            layout.merges.append(merge);
    }
    for (const XlsSheetExtras::Columns &range : extras.columns) {
        if (range.first < 0 || range.last < range.first || range.first >= XlsxLimits::max_columns)
            continue;
        SheetLayout::Columns columns;
        columns.first = range.first;
        // A column span reaching past the grid is cut at its last column rather than dropped; its
        // width is clamped to the range 0 to max_column_width.
        columns.last = std::min(range.last, XlsxLimits::max_columns - 1);
        columns.width = std::clamp(range.width, 0.0, SheetLayout::max_column_width);
        columns.hidden = range.hidden;
        layout.columns.append(columns);
    }
    for (const XlsSheetExtras::Row &line : extras.rows) {
        if (line.row < 0 || line.row >= XlsxLimits::max_rows)
            continue;
        SheetLayout::Row row;
        row.row = line.row;
        // Rows that are only hidden get -1 here instead of their stored height.
        row.height = line.custom ? std::clamp(line.height, 0.0, SheetLayout::max_row_height) : -1;
        row.hidden = line.hidden;
        layout.rows.append(row);
    }
    // The legacy default width counts characters without the cell's margins.
    if (extras.default_column_width >= 0)
        layout.base_column_width
            = std::min(double(extras.default_column_width), SheetLayout::max_column_width);
    layout.frozen_rows = std::clamp(extras.frozen_rows, 0, XlsxLimits::max_rows - 1);
    layout.frozen_columns = std::clamp(extras.frozen_columns, 0, XlsxLimits::max_columns - 1);
    // The view starts at the first unfrozen row and column, so 2 frozen rows start the scroll at
    // row 2.
    layout.scrolled_top = layout.frozen_rows;
    layout.scrolled_left = layout.frozen_columns;
    layout.notes = extras.notes;
    layout.conditional_rules = extras.conditional_rules;
    return layout;
}

QVector<DefinedName> Reader::defined_names(const WorkbookData &workbook)
{
    QVector<DefinedName> names;
    for (int i = 0; i < _raw_names.size() && i < _workbook.names.size(); ++i) {
        const RawName &raw = _raw_names.at(i);
        DefinedName name;
        name.name = _workbook.names.at(i);
        // Legacy files name the functions newer than their format as hidden names of their own
        // ("_xlfn.IFERROR"); those are the reader's business, not the workbook's names.
        if (name.name.isEmpty()
            || name.name.startsWith(QLatin1String("_xlfn."), Qt::CaseInsensitive))
            continue;
        // A built-in name with code 6 comes out as "_xlnm.Print_Area".
        if (raw.built_in)
            name.name.prepend(QLatin1String("_xlnm."));
        QString problem;
        // Names whose tokens fail or give no text are left out here, though run still lists them
        // in extras with an empty formula.
        if (!_decoder.decode(raw.tokens, raw.extra, 0, 0, &name.formula, &problem)
            || name.formula.isEmpty())
            continue;
        // A name local to a sheet takes that sheet's name as its scope, found through the same
        // index into _entries.
        if (raw.sheet >= 0) {
            // A sheet's own name goes with its sheet when that sheet is left out.
            if (raw.sheet >= _entries.size()
                || workbook.skipped_sheets.contains(_entries.at(raw.sheet).name))
                continue;
            name.scope = _entries.at(raw.sheet).name;
        }
        name.hidden = raw.hidden;
        // Names past max_defined_names are dropped without a message.
        if (names.size() < XlsxLimits::max_defined_names)
            names.append(name);
    }
    return names;
}

// Clears extras first so it holds only this workbook's data, then records the time of the whole
// read under "open.read".
WorkbookData read_records(const QByteArray &stream, XlsExtras *extras)
{
    QElapsedTimer clock;
    clock.start();
    if (extras)
        *extras = XlsExtras();
    Reader reader(stream, extras);
    WorkbookData workbook = reader.run();
    Tracing::record("open.read", clock.nsecsElapsed());
    return workbook;
}
} // namespace

bool XlsReader::is_xls(const QByteArray &head)
{
    return XlsContainer::is_compound(head);
}

WorkbookData XlsReader::read(const QString &path, XlsExtras *extras)
{
    const QFileInfo info(path);
    if (info.isDir())
        XlsxMessages::folder(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (info.exists())
            XlsxMessages::unreadable_file(file.errorString());
        XlsxMessages::missing_file();
    }
    // The size is checked before readAll, so too large a file throws before it is loaded.
    if (file.size() > XlsxLimits::max_inflated_bytes)
        XlsMessages::too_large(file.size());
    const QByteArray bytes = file.readAll();
    // A read that returns fewer bytes than the file's size is reported as an unreadable file.
    if (bytes.size() != file.size())
        XlsxMessages::unreadable_file(file.errorString());
    return read_bytes(bytes, extras);
}

WorkbookData XlsReader::read_bytes(const QByteArray &bytes, XlsExtras *extras)
{
    // An empty file is reported before the container is parsed.
    if (bytes.isEmpty())
        XlsxMessages::empty_file();
    return read_records(XlsContainer::workbook_stream(bytes), extras);
}

WorkbookData XlsReader::read_stream(const QByteArray &stream, XlsExtras *extras)
{
    // Takes a workbook stream already extracted from its container and reads it directly.
    return read_records(stream, extras);
}
