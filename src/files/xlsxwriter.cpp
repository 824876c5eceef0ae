/*
 * Saves a workbook through libxlsxwriter into the write path of an AtomicSaveFile, then finishes
 * in close(). The calls go in order: add_sheet for each sheet, then set_layout and the cell
 * writers for that sheet, set_defined_names at any time, and close once; _sheet, _layouts.back()
 * and _exact_numbers.back() always mean the sheet added last. What the library cannot write is
 * recorded during the writes (exact numbers, marked formula values, layout elements, very hidden
 * sheets, defined names, long number codes, the default font). close() then rewrites the finished
 * archive with libzip, checks that every part is whole, and only then commits the file. Every
 * failure throws XlsxError with a message for the user.
 */
#include "files/xlsxwriter.h"

#include "cells/celladdress.h"
#include "cells/cellstyles.h"
#include "cells/definedname.h"
#include "cells/numberdigits.h"
#include "cells/sheetlimits.h"
#include "cells/tracing.h"
#include "files/atomicsavefile.h"
#include "files/cellnumbertext.h"
#include "files/numberformats.h"
#include "files/xlsxcellformats.h"
#include "files/xlsxerror.h"
#include "files/xlsxlayoutwriter.h"
#include "files/xlsxlimits.h"
#include "files/xlsxtablewriter.h"
#include "files/xlsxtextcodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {
// Wraps a name in guillemets for the messages, e.g. «Лист1».
QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

QByteArray file_text(const QString &text)
{
    return XlsxTextCodec::encode(text).toUtf8();
}

// The library's own limit on a cell's text; longer texts are refused or cut to this length.
constexpr int max_text_length = SheetLimits::max_cell_text;

// The library caches a formula's value only as a number or a text. A boolean or an error goes in
// as a text behind this mark (characters of the private use area no formula produces) and its
// cell's type is put right once the file is closed.
const char value_mark[] = "\xEE\x80\x80\xEE\x80\x81";
// The mark's length in bytes, without the array's terminating null.
constexpr int value_mark_length = sizeof value_mark - 1;

// Turns every marked text value of a sheet part into a boolean or an error cell.
// The styles part with each long code in place of its stand-in.
QByteArray with_long_codes(QByteArray xml, const QVector<QByteArray> &codes)
{
    // For each long code at its index, the attribute holding XlsxCellFormats::stand_in(index) is
    // given the code itself. The ampersand is escaped first, so the entities added after it are
    // not escaped twice.
    for (int index = 0; index < codes.size(); ++index) {
        QByteArray code = codes.at(index);
        code.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
        xml.replace("formatCode=\"" + XlsxCellFormats::stand_in(index) + '"',
                    "formatCode=\"" + code + '"');
    }
    return xml;
}

// The styles part with its first font, which cells without a format show, made the workbook's
// default font. The library always writes that font as its own.
QByteArray with_default_font(QByteArray xml, const QString &name, double size)
{
    // Finds the first bare "<font>" after "<fonts". If any of the three searches fails, the part
    // stays as it is.
    const int fonts = xml.indexOf("<fonts");
    const int start = fonts < 0 ? -1 : xml.indexOf("<font>", fonts);
    const int end = start < 0 ? -1 : xml.indexOf("</font>", start);
    if (end < 0)
        return xml;
    QByteArray escaped = name.toUtf8();
    escaped.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    // No scheme: a font of the theme's scheme is shown as the theme's font whatever its name.
    const QByteArray font = "<font><sz val=\"" + QByteArray::number(size, 'g', 15)
                            + "\"/><color theme=\"1\"/><name val=\"" + escaped
                            + "\"/><family val=\"2\"/></font>";
    // end + 7 covers the closing "</font>", so the whole first font element is replaced.
    xml.replace(start, end + 7 - start, font);
    return xml;
}

// Copies the part, rewriting each cell whose cached value starts with the mark. Example: <c r="A1"
// t="str"><f>A2=1</f><v>(mark)b1</v> becomes <c r="A1" t="b"><f>A2=1</f><v>1</v>. A "b" after the
// mark gives a boolean cell and anything else an error cell. The mark and the kind letter are
// dropped, and only t="str" inside the cell's tags is changed.
QByteArray unmark_values(const QByteArray &xml)
{
    QByteArray out;
    out.reserve(xml.size());
    const QByteArray open_mark = QByteArray("<v>") + value_mark;
    int last = 0;
    for (int at = xml.indexOf(open_mark); at >= 0; at = xml.indexOf(open_mark, last)) {
        const int cell = xml.lastIndexOf("<c ", at);
        const int value_start = at + 3 + value_mark_length;
        const int value_end = xml.indexOf("</v>", value_start);
        // The cell must start after the text already copied and its value must end; otherwise the
        // walk stops and the rest is copied unchanged.
        if (cell < last || value_end < 0 || value_start >= value_end)
            break;
        const char kind = xml.at(value_start);
        // Everything from "<c " up to the value, the formula included, so the type attribute is
        // found wherever the library put it.
        QByteArray tag = xml.mid(cell, at - cell);
        tag.replace(" t=\"str\"", kind == 'b' ? " t=\"b\"" : " t=\"e\"");
        out += xml.mid(last, cell - last);
        out += tag;
        out += "<v>";
        out += xml.mid(value_start + 1, value_end - value_start - 1);
        // The closing "</v>" is copied with the next stretch.
        last = value_end;
    }
    out += xml.mid(last);
    return out;
}

// Whether every part of a written file is whole. The library writes each part to a temporary
// file first and does not notice when that write fails (a full /tmp): the archive then closes
// cleanly around cut-off parts. Each XML part must end with its root element's closing tag.
bool parts_are_whole(const QByteArray &path)
{
    // Reads every entry whole, so a broken compressed stream is caught by zip_fread. Only the
    // first 512 bytes and the last 256 are kept, to find the root element's name and check the
    // ending. An archive with no entries counts as broken. An entry with no '<' in its first 512
    // bytes is not XML and is not checked.
    int code = 0;
    zip_t *archive = zip_open(path.constData(), ZIP_RDONLY, &code);
    if (!archive)
        return false;
    bool whole = zip_get_num_entries(archive, 0) > 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (zip_int64_t index = 0; whole && index < zip_get_num_entries(archive, 0); ++index) {
        zip_file_t *part = zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (!part) {
            whole = false;
            break;
        }
        QByteArray head;
        QByteArray tail;
        for (;;) {
            const zip_int64_t got = zip_fread(part, buffer.data(), zip_uint64_t(buffer.size()));
            if (got < 0)
                whole = false;
            if (got <= 0)
                break;
            if (head.size() < 512)
                head += buffer.left(int(std::min<zip_int64_t>(got, 512)));
            // The tail is carried across chunks, so a closing tag split over two reads is still
            // seen whole.
            tail = (tail + buffer.left(int(got))).right(256);
        }
        zip_fclose(part);
        // The root element is the first tag that is no declaration.
        int open = head.indexOf('<');
        // Skips the XML declaration and any "<!" tag, so the first real tag is taken as the root.
        while (open >= 0 && open + 1 < head.size()
               && (head.at(open + 1) == '?' || head.at(open + 1) == '!'))
            open = head.indexOf('<', open + 1);
        if (open < 0)
            continue;
        int end = open + 1;
        // The name ends at whitespace, a slash or '>', so "<worksheet xmlns=...>" gives
        // "worksheet" and the tail must end with "</worksheet>".
        while (end < head.size() && !QByteArray(" \t\r\n/>").contains(head.at(end)))
            ++end;
        const QByteArray root = head.mid(open + 1, end - open - 1);
        whole = whole && tail.trimmed().endsWith("</" + root + ">");
    }
    zip_discard(archive);
    return whole;
}
} // namespace

XlsxWriter::XlsxWriter(const QString &path, const QStringList &sheet_names)
    : _file(std::make_unique<AtomicSaveFile>(path))
    , _sheet_names(sheet_names)
{
    // With constant memory off, the library keeps the whole sheet in memory, so cells need not be
    // written row by row.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    // Cleared so that a failure reports the library's errno; when the library sets none, the
    // failure is described as running out of memory.
    errno = 0;
    _workbook = workbook_new_opt(_file->write_path().constData(), &options);
    if (!_workbook)
        throw XlsxError(AtomicSaveFile::describe_failure(errno ? errno : ENOMEM, path));
    _formats = std::make_unique<XlsxCellFormats>(_workbook);
}

void XlsxWriter::set_default_font(const QString &name, double size)
{
    _formats->set_default_font(name, size);
}

// close() sets _workbook to null once the library has closed and freed it; only a writer never
// closed frees it here.
XlsxWriter::~XlsxWriter()
{
    if (_workbook)
        lxw_workbook_free(_workbook);
}

// Each check throws before anything is added, so a refused name leaves the workbook as it was.
// Earlier names are compared case-insensitively: "Итоги" after "итоги" is refused.
void XlsxWriter::add_sheet(const QString &name)
{
    if (name.isEmpty())
        throw XlsxError(QStringLiteral("Лист без имени нельзя сохранить в формате .xlsx."));
    for (const QString &earlier : _added)
        if (earlier.compare(name, Qt::CaseInsensitive) == 0)
            throw XlsxError(QStringLiteral("Имена листов %1 и %2 различаются только регистром "
                                           "букв, а формат .xlsx их не различает.")
                                .arg(quoted(earlier), quoted(name)));
    const QByteArray utf8 = name.toUtf8();
    switch (workbook_validate_sheet_name(_workbook, utf8.constData())) {
    case LXW_NO_ERROR:
        break;
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
        throw XlsxError(QStringLiteral("Имя листа %1 длиннее 31 знака, а формат .xlsx длиннее не "
                                       "допускает.")
                            .arg(quoted(name)));
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        throw XlsxError(QStringLiteral("В имени листа %1 есть знак, который формат .xlsx не "
                                       "допускает: [ ] : * ? / \\.")
                            .arg(quoted(name)));
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        throw XlsxError(QStringLiteral("Имя листа %1 начинается или кончается апострофом, а формат "
                                       ".xlsx этого не допускает.")
                            .arg(quoted(name)));
    default:
        throw XlsxError(
            QStringLiteral("Имя листа %1 формат .xlsx не допускает.").arg(quoted(name)));
    }
    // Sheets get one entry in _exact_numbers and one in _layouts each, in the order they are
    // added. The i-th entry later matches the archive part sheet{i+1}.xml.
    _sheet = workbook_add_worksheet(_workbook, utf8.constData());
    if (!_sheet)
        throw XlsxError(QStringLiteral("Лист %1 не удаётся добавить в книгу.").arg(quoted(name)));
    _sheet_name = name;
    _added.append(name);
    _exact_numbers.emplace_back();
    _layouts.emplace_back();
}

// Call after add_sheet and before the sheet's cells: the tables write their own header and totals
// cells, which the cells written later overwrite. The layout writer collects its conditional rules
// into the kept copy, and only the fields needed in close() are kept. A table the library refuses
// is left out silently. The flags only ever turn on, so one sheet with layout elements or a very
// hidden state makes close() rewrite the archive.
void XlsxWriter::set_layout(const SheetLayout &layout)
{
    SheetLayout &kept = _layouts.back();
    kept.conditional_rules.clear();
    XlsxLayoutWriter::write(_workbook, _sheet, layout, &kept.conditional_rules);
    XlsxTableWriter::write(_sheet, layout.tables);
    kept.columns = layout.columns;
    kept.default_column_width = layout.default_column_width;
    kept.base_column_width = layout.base_column_width;
    kept.default_row_height = layout.default_row_height;
    kept.validations = layout.validations;
    kept.visibility = layout.visibility;
    _has_very_hidden
        = _has_very_hidden || layout.visibility == SheetLayout::Visibility::very_hidden;
    _has_layout_elements = _has_layout_elements || !XlsxLayoutWriter::cols_element(kept).isEmpty()
                           || !XlsxLayoutWriter::format_element(kept).isEmpty()
                           || !kept.validations.isEmpty() || !kept.conditional_rules.isEmpty();
}

// Pairs the i-th <sheet element with the i-th kept layout. Only a state="hidden" inside that
// element's tag, before its '>', becomes veryHidden; 15 is the length of that attribute text. A
// sheet that is not very hidden is passed over as it is.
QByteArray XlsxWriter::_with_very_hidden_sheets(const QByteArray &xml) const
{
    // The library hides a sheet only one way; the sheets of the workbook part are in the order
    // the sheets were added.
    QByteArray out = xml;
    int at = 0;
    for (const SheetLayout &layout : _layouts) {
        at = out.indexOf("<sheet ", at);
        if (at < 0)
            break;
        const int end = out.indexOf('>', at);
        if (layout.visibility == SheetLayout::Visibility::very_hidden) {
            const int state = out.indexOf(" state=\"hidden\"", at);
            if (state >= 0 && state < end)
                out.replace(state, 15, " state=\"veryHidden\"");
        }
        at = out.indexOf('>', at);
    }
    return out;
}

void XlsxWriter::activate_sheet()
{
    worksheet_activate(_sheet);
}

// Rows and columns are zero-based, so a row equal to XlsxLimits::max_rows is already outside the
// sheet.
void XlsxWriter::check_position(int row, int col) const
{
    if (row >= XlsxLimits::max_rows || col >= XlsxLimits::max_columns)
        throw XlsxError(QStringLiteral("Лист %1 больше, чем допускает формат .xlsx (1 048 576 "
                                       "строк и 16 384 столбца): ячейка %2 не помещается.")
                            .arg(quoted(_sheet_name), CellAddress::name(row, col)));
}

// Always throws. An over-long text gets its own message; any other error is quoted as the library
// words it.
void XlsxWriter::fail_cell(int row, int col, int error) const
{
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw XlsxError(QStringLiteral("Текст ячейки %1 на листе %2 длиннее %3 знаков, а формат "
                                       ".xlsx длиннее не допускает.")
                            .arg(CellAddress::name(row, col), quoted(_sheet_name))
                            .arg(max_text_length));
    throw XlsxError(QStringLiteral("Ячейку %1 на листе %2 не удаётся записать (%3).")
                        .arg(CellAddress::name(row, col), quoted(_sheet_name),
                             QString::fromUtf8(lxw_strerror(lxw_error(error)))));
}

// Prints the value with 16 significant digits and reads it back. If that does not give the same
// double, the cell is queued so close() can write the digits that do. Example: 0.1 + 0.2 is
// 0.30000000000000004, which at 16 digits prints as "0.3" and reads back as 0.3, so it is kept;
// 0.5 reads back equal and is not.
void XlsxWriter::_keep_exact(int row, int col, double value)
{
    char digits[64];
    const char *end
        = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16).ptr;
    double written = 0;
    std::from_chars(digits, end, written);
    if (written != value)
        _exact_numbers.back().push_back({row, col, value});
}

// A number is queued for exact rewriting only if the library wrote the cell.
int XlsxWriter::_write_number(int row, int col, double value, lxw_format *format)
{
    const lxw_error error
        = worksheet_write_number(_sheet, lxw_row_t(row), lxw_col_t(col), value, format);
    if (error == LXW_NO_ERROR)
        _keep_exact(row, col, value);
    return error;
}

void XlsxWriter::write_text(int row, int col, const QString &text)
{
    write_text(row, col, text, CellStyles());
}

// An empty text writes a blank cell only when the styles give a format; otherwise nothing is
// written and no cell exists. A non-empty text becomes a number if it reads as one, a boolean if
// it is exactly TRUE or FALSE in capitals, and otherwise a string. The text format suppresses the
// first two, so "12" under it stays text.
void XlsxWriter::write_text(int row, int col, const QString &text, const CellStyles &styles)
{
    const lxw_row_t at_row = lxw_row_t(row);
    const lxw_col_t at_col = lxw_col_t(col);
    if (text.isEmpty()) {
        if (lxw_format *format = _formats->format(styles)) {
            check_position(row, col);
            const lxw_error error = worksheet_write_blank(_sheet, at_row, at_col, format);
            if (error != LXW_NO_ERROR)
                fail_cell(row, col, error);
        }
        return;
    }
    check_position(row, col);
    double number = 0;
    lxw_error error;
    // A cell of the text format holds text, whatever it reads as.
    bool text_format = false;
    lxw_format *format = _formats->format(styles, &text_format);
    if (!text_format && CellNumberText::is_number_cell(text, &number)) {
        error = lxw_error(_write_number(row, col, number, format));
    } else if (!text_format && (text == QLatin1String("TRUE") || text == QLatin1String("FALSE"))) {
        // As other spreadsheet programs store a typed TRUE: a value formulas can compute with.
        error = worksheet_write_boolean(_sheet, at_row, at_col, text.at(0) == QLatin1Char('T'),
                                        format);
    } else {
        // The limit applies to the text's own length, before encode() lengthens it with _xHHHH_
        // forms.
        if (text.size() > max_text_length)
            fail_cell(row, col, LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED);
        error = worksheet_write_string(_sheet, at_row, at_col, file_text(text).constData(), format);
    }
    if (error != LXW_NO_ERROR)
        fail_cell(row, col, error);
}

// The formula body goes to the library as UTF-8, as it stands, and the result becomes the cached
// value. A text result is cut to the text limit instead of failing. A boolean is cached as the
// mark plus "b1" or "b0", and an error as the mark plus "e" and its Latin-1 text (e.g. "#DIV/0!").
// Either one sets _has_marked_values, so close() gives the cell its true type.
void XlsxWriter::write_formula(
    int row, int col, const QString &body, const FormulaResult &result, const CellStyles &styles)
{
    lxw_format *format = _formats->format(styles);
    check_position(row, col);
    const QByteArray text = body.toUtf8();
    lxw_error error = LXW_NO_ERROR;
    switch (result.kind) {
    case FormulaResult::Kind::Number:
        error = worksheet_write_formula_num(_sheet, lxw_row_t(row), lxw_col_t(col),
                                            text.constData(), format, result.number);
        if (error == LXW_NO_ERROR)
            _keep_exact(row, col, result.number);
        break;
    case FormulaResult::Kind::Text:
        error = worksheet_write_formula_str(
            _sheet, lxw_row_t(row), lxw_col_t(col), text.constData(), format,
            file_text(result.text.left(max_text_length)).constData());
        break;
    case FormulaResult::Kind::Boolean:
    case FormulaResult::Kind::Error: {
        const QByteArray marked = QByteArray(value_mark)
                                  + (result.kind == FormulaResult::Kind::Boolean
                                         ? QByteArray(result.number != 0 ? "b1" : "b0")
                                         : QByteArray("e") + result.text.toLatin1());
        error = worksheet_write_formula_str(_sheet, lxw_row_t(row), lxw_col_t(col),
                                            text.constData(), format, marked.constData());
        _has_marked_values = true;
        break;
    }
    }
    if (error != LXW_NO_ERROR)
        fail_cell(row, col, error);
}

void XlsxWriter::write_array_formula(int row,
                                     int col,
                                     int last_row,
                                     int last_col,
                                     const QString &body,
                                     const FormulaResult &result,
                                     const CellStyles &styles)
{
    lxw_format *format = _formats->format(styles);
    check_position(row, col);
    check_position(last_row, last_col);
    // The library takes a leading "{" and a trailing "}" for the braces around an array formula
    // and drops them: given the braces, it drops those and leaves an array constant at either
    // end ({1,2}*A1, A1*{1,2}) whole.
    const QByteArray text = "{=" + body.toUtf8() + '}';
    // Only a number can be cached for an array formula; any other result is cached as 0.
    const double number = result.kind == FormulaResult::Kind::Number ? result.number : 0.0;
    const lxw_error error = worksheet_write_array_formula_num(
        _sheet, lxw_row_t(row), lxw_col_t(col), lxw_row_t(last_row), lxw_col_t(last_col),
        text.constData(), format, number);
    if (error != LXW_NO_ERROR)
        fail_cell(row, col, error);
    // Zero always prints back exactly, so only another number can need the exact rewrite.
    if (number != 0)
        _keep_exact(row, col, number);
}

// Writes a computed value without its formula. An error is stored as a plain string of its text,
// an empty text or error as a blank cell that keeps its format, and a long text is cut to the
// limit rather than refused.
void XlsxWriter::write_value(int row, int col, const FormulaResult &value, const CellStyles &styles)
{
    lxw_format *format = _formats->format(styles);
    check_position(row, col);
    lxw_error error = LXW_NO_ERROR;
    switch (value.kind) {
    case FormulaResult::Kind::Number:
        error = lxw_error(_write_number(row, col, value.number, format));
        break;
    case FormulaResult::Kind::Boolean:
        error = worksheet_write_boolean(_sheet, lxw_row_t(row), lxw_col_t(col), value.number != 0,
                                        format);
        break;
    case FormulaResult::Kind::Text:
    case FormulaResult::Kind::Error:
        if (value.text.isEmpty()) {
            error = worksheet_write_blank(_sheet, lxw_row_t(row), lxw_col_t(col), format);
            break;
        }
        error = worksheet_write_string(_sheet, lxw_row_t(row), lxw_col_t(col),
                                       file_text(value.text.left(max_text_length)).constData(),
                                       format);
        break;
    }
    if (error != LXW_NO_ERROR)
        fail_cell(row, col, error);
}

// Replaces the value of each queued cell with digits that read back as the exact double. The
// search for each cell starts where the previous one ended, so the queue must follow the order of
// the cells in the part. The attribute is matched with its closing quote, so A1 never matches A10.
// A cell that is not found, has no value or carries a type makes the whole part fail (false).
bool XlsxWriter::_write_exact_numbers(const QByteArray &xml,
                                      const std::vector<ExactNumber> &exact,
                                      QByteArray *out)
{
    out->clear();
    // Each rewritten value is assumed to grow by a couple of bytes on average.
    out->reserve(xml.size() + int(exact.size()) * 2);
    int last = 0;
    char digits[NumberDigits::max_length];
    for (const ExactNumber &number : exact) {
        const QByteArray cell
            = "<c r=\"" + CellAddress::name(number.row, number.col).toLatin1() + '"';
        const int at = xml.indexOf(cell, last);
        const int tag_end = at < 0 ? -1 : xml.indexOf('>', at);
        const int value = tag_end < 0 ? -1 : xml.indexOf("<v>", tag_end);
        const int value_end = value < 0 ? -1 : xml.indexOf("</v>", value);
        // A typed cell (a text, a boolean) holds no number of ours.
        if (value_end < 0 || xml.mid(at, tag_end - at).contains(" t=\""))
            return false;
        // Copies everything up to and including "<v>", then the new digits; copying resumes at
        // "</v>".
        out->append(xml.constData() + last, value + 3 - last);
        out->append(digits, CellNumberText::file_text(number.value, digits));
        last = value_end;
    }
    out->append(xml.constData() + last, xml.size() - last);
    return true;
}

// Every part that may need a change is read whole and passed through each change that applies,
// each one taking the previous one's output. A changed part is added from a malloc'd copy; every
// other part is copied from the old archive. The new archive is closed into memory and read out.
// Any failure throws one message, and the file on disk is overwritten only after the whole new
// archive has been built.
void XlsxWriter::_rewrite_sheet_parts()
{
    // The file may be a descriptor's path, where no archive can be rewritten beside it: the new
    // archive is built in memory, copying every part but the changed ones as they are, and then
    // written over the old one.
    const QString failure
        = QStringLiteral("Файл книги не удаётся дописать. Прежний файл не изменён.");
    int code = 0;
    zip_t *in = zip_open(_file->write_path().constData(), ZIP_RDONLY, &code);
    if (!in)
        throw XlsxError(failure);
    zip_error_t error;
    zip_error_init(&error);
    // zip_source_keep holds the memory source alive past zip_close(out), so its bytes can still be
    // read afterwards; it is freed once they are.
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *out = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    bool ok = out != nullptr;
    if (!out && memory)
        zip_source_free(memory);
    if (ok)
        zip_source_keep(memory);
    const zip_int64_t entries = ok ? zip_get_num_entries(in, 0) : 0;
    for (zip_int64_t index = 0; ok && index < entries; ++index) {
        const char *name = zip_get_name(in, zip_uint64_t(index), 0);
        ok = name != nullptr;
        if (!ok)
            break;
        zip_source_t *source = nullptr;
        // The library names the sheet parts by the order the sheets were added in.
        const QByteArray part_name(name);
        bool numbered = false;
        // 19 is the length of "xl/worksheets/sheet" and 23 adds ".xml": "xl/worksheets/sheet3.xml"
        // gives "3", so sheet index 2. A name whose middle is no number, e.g. a .rels part, is not
        // numbered.
        const int sheet = part_name.startsWith("xl/worksheets/sheet") && part_name.endsWith(".xml")
                              ? part_name.mid(19, part_name.size() - 23).toInt(&numbered) - 1
                              : -1;
        const std::vector<ExactNumber> *exact
            = numbered && sheet >= 0 && sheet < int(_exact_numbers.size())
                      && !_exact_numbers[std::size_t(sheet)].empty()
                  ? &_exact_numbers[std::size_t(sheet)]
                  : nullptr;
        const bool styles_part
            = part_name == "xl/styles.xml"
              && (!_formats->long_codes().isEmpty() || !_formats->library_default_font());
        const bool names_part = part_name == "xl/workbook.xml" && !_defined_names.isEmpty();
        const bool workbook_part = part_name == "xl/workbook.xml" && _has_very_hidden;
        const SheetLayout *layout
            = numbered && sheet >= 0 && sheet < int(_layouts.size()) && _has_layout_elements
                  ? &_layouts[std::size_t(sheet)]
                  : nullptr;
        // Marked values can sit in any worksheet part, so each one is read when any formula value
        // was marked. The later contains() check decides whether it changes.
        if (exact || styles_part || layout || workbook_part || names_part
            || (_has_marked_values && part_name.startsWith("xl/worksheets/"))) {
            zip_stat_t stat;
            zip_file_t *part = zip_fopen_index(in, zip_uint64_t(index), 0);
            ok = part && zip_stat_index(in, zip_uint64_t(index), 0, &stat) == 0;
            QByteArray xml;
            if (ok) {
                xml.resize(int(stat.size));
                ok = zip_fread(part, xml.data(), stat.size) == zip_int64_t(stat.size);
            }
            if (part)
                zip_fclose(part);
            bool changed = false;
            if (ok && styles_part) {
                xml = with_long_codes(xml, _formats->long_codes());
                if (!_formats->library_default_font())
                    xml = with_default_font(xml, _formats->default_font_name(),
                                            _formats->default_font_size());
                changed = true;
            }
            if (ok && names_part) {
                xml = _with_defined_names(xml);
                changed = true;
            }
            if (ok && xml.contains(value_mark)) {
                xml = unmark_values(xml);
                changed = true;
            }
            if (ok && workbook_part) {
                xml = _with_very_hidden_sheets(xml);
                changed = true;
            }
            if (ok && layout) {
                xml = XlsxLayoutWriter::with_elements(xml, *layout);
                changed = true;
            }
            if (ok && exact) {
                QByteArray numbers;
                ok = _write_exact_numbers(xml, *exact, &numbers);
                xml = std::move(numbers);
                changed = true;
            }
            if (ok && changed) {
                const QByteArray &fixed = xml;
                // At least one byte is allocated, so an empty part still has a buffer. The archive
                // frees the copy once it takes it (the last argument 1), and it is freed here when
                // it does not.
                void *copy = std::malloc(size_t(std::max(1, int(fixed.size()))));
                ok = copy != nullptr;
                if (ok) {
                    std::memcpy(copy, fixed.constData(), size_t(fixed.size()));
                    source = zip_source_buffer(out, copy, zip_uint64_t(fixed.size()), 1);
                    if (!source)
                        std::free(copy);
                }
            }
        }
        const bool rewritten = source != nullptr;
        // An unchanged part, or one where no change applied, is copied from the old archive.
        if (ok && !source)
            source = zip_source_zip(out, in, zip_uint64_t(index), 0, 0, -1);
        const zip_int64_t added
            = ok && source ? zip_file_add(out, name, source, ZIP_FL_ENC_UTF_8) : -1;
        // The archive owns a source it took.
        if (added < 0 && source)
            zip_source_free(source);
        ok = added >= 0;
        // The archive library deflates at its slowest, best level unless told: a rewritten sheet
        // part of a million cells took longer than writing it had. zlib's default level is the
        // one the writing library packs every other part with.
        if (ok && rewritten)
            ok = zip_set_file_compression(out, zip_uint64_t(added), ZIP_CM_DEFLATE, 6) == 0;
    }
    // Closing writes the new archive into the memory source; after a failure it is discarded so
    // nothing half-built is read.
    if (out) {
        if (ok)
            ok = zip_close(out) == 0;
        else
            zip_discard(out);
    }
    QByteArray bytes;
    if (ok && zip_source_open(memory) == 0) {
        char buffer[1 << 16];
        zip_int64_t got;
        while ((got = zip_source_read(memory, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, int(got));
        ok = got == 0;
        zip_source_close(memory);
    } else {
        ok = false;
    }
    // The memory source exists to free here only when the new archive was opened; otherwise it was
    // freed above or never created.
    if (out)
        zip_source_free(memory);
    zip_discard(in);
    zip_error_fini(&error);
    if (!ok)
        throw XlsxError(failure);
    // The finished bytes are written over the library's file at the same write path, which the
    // later check and commit then use.
    QFile file(QString::fromLocal8Bit(_file->write_path()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw XlsxError(failure);
}

// Names without a name or a formula are dropped, and so are names scoped to a sheet not among the
// constructor's sheet names, compared case-insensitively. Each call replaces the names of the
// previous one.
void XlsxWriter::set_defined_names(const QVector<DefinedName> &names)
{
    _defined_names.clear();
    for (const DefinedName &name : names) {
        if (name.name.isEmpty() || name.formula.isEmpty())
            continue;
        if (!name.scope.isEmpty() && !_sheet_names.contains(name.scope, Qt::CaseInsensitive))
            continue;
        _defined_names.append(name);
    }
}

// Builds one definedNames block from the kept names, then adds the library's own names whose key
// ours do not already cover, and inserts the block right after "</sheets>". The key is the
// lowercased opening tag up to, not including, the hidden attribute. For example, our name "Total"
// scoped to the first sheet gives <definedname name="total" localsheetid="0", and a library entry
// with that key is dropped.
QByteArray XlsxWriter::_with_defined_names(const QByteArray &xml) const
{
    const auto escaped = [](const QString &text) {
        // A carriage return is written as a character reference, since a parser would read a
        // literal one back as a line feed.
        return text.toHtmlEscaped().replace(QLatin1Char('\r'), QLatin1String("&#13;")).toUtf8();
    };
    QByteArray names = "<definedNames>";
    QSet<QByteArray> written;
    for (const DefinedName &name : _defined_names) {
        QByteArray opening = "<definedName name=\"" + escaped(name.name) + '"';
        if (!name.scope.isEmpty()) {
            // localSheetId is the scope's index among the constructor's sheet names, found
            // case-insensitively.
            int sheet = 0;
            while (sheet < _sheet_names.size()
                   && _sheet_names.at(sheet).compare(name.scope, Qt::CaseInsensitive) != 0)
                ++sheet;
            opening += " localSheetId=\"" + QByteArray::number(sheet) + '"';
        }
        written.insert(opening.toLower());
        if (name.hidden)
            opening += " hidden=\"1\"";
        names += opening + '>' + escaped(name.formula) + "</definedName>";
    }
    // The library writes names of its own for a sheet's filter: those the workbook does not
    // hold already join its names in one block, since the format allows only one.
    QByteArray out = xml;
    const int block_start = out.indexOf("<definedNames>");
    const int block_end = out.indexOf("</definedNames>");
    if (block_start >= 0 && block_end > block_start) {
        const QByteArray block = out.mid(block_start, block_end - block_start);
        int at = 0;
        while ((at = block.indexOf("<definedName ", at)) >= 0) {
            const int end = block.indexOf("</definedName>", at);
            if (end < 0)
                break;
            const QByteArray entry = block.mid(at, end + int(qstrlen("</definedName>")) - at);
            const int hidden = entry.indexOf(" hidden=");
            const int key_end = hidden >= 0 ? hidden : entry.indexOf('>');
            if (!written.contains(entry.left(key_end).toLower()))
                names += entry;
            at = end;
        }
        // The library's own block is removed once its remaining names have been taken into ours.
        out.remove(block_start, block_end + int(qstrlen("</definedNames>")) - block_start);
    }
    names += "</definedNames>";
    // The format wants the names right after the sheets.
    const int sheets_end = out.indexOf("</sheets>");
    // Without a sheets element, the part is returned exactly as the library wrote it, its own
    // names included.
    if (sheets_end < 0)
        return xml;
    out.insert(sheets_end + int(qstrlen("</sheets>")), names);
    return out;
}

// Does nothing on a second call. The library's close writes the archive and frees the workbook, so
// _workbook is set to null before anything can throw. On any failure the save file is dropped
// without a commit before the error is thrown.
void XlsxWriter::close()
{
    if (!_workbook)
        return;
    QElapsedTimer clock;
    clock.start();
    errno = 0;
    const lxw_error error = workbook_close(_workbook);
    // Read right after the library's close, before the tracing call can change it.
    const int reason = errno;
    _workbook = nullptr;
    Tracing::record("save.close", clock.nsecsElapsed());
    if (error != LXW_NO_ERROR) {
        _file.reset();
        if (reason != 0)
            throw XlsxError(AtomicSaveFile::describe_failure(reason, QString()));
        throw XlsxError(QStringLiteral("Файл книги не удаётся дописать (%1). Прежний файл не "
                                       "изменён.")
                            .arg(QString::fromUtf8(lxw_strerror(error))));
    }
    bool exact_numbers = false;
    for (const std::vector<ExactNumber> &sheet : _exact_numbers)
        exact_numbers = exact_numbers || !sheet.empty();
    // The same conditions under which _rewrite_sheet_parts finds some part to change; otherwise
    // the archive is left as the library wrote it.
    if (_has_marked_values || exact_numbers || !_formats->long_codes().isEmpty()
        || !_defined_names.isEmpty() || _has_layout_elements || _has_very_hidden
        || !_formats->library_default_font()) {
        try {
            _rewrite_sheet_parts();
        } catch (...) {
            _file.reset();
            throw;
        }
    }
    // A file with a part cut short must never replace a good one.
    clock.restart();
    // Checked after any rewrite, so the archive checked is the one that is committed.
    const bool whole = parts_are_whole(_file->write_path());
    Tracing::record("save.verify", clock.nsecsElapsed());
    if (!whole) {
        _file.reset();
        throw XlsxError(QStringLiteral("Файл книги записан не полностью: вероятно, на диске или "
                                       "в папке временных файлов не хватило места. Прежний файл не "
                                       "изменён."));
    }
    clock.restart();
    // Reached only after the library's close, any rewrite and the check have all succeeded.
    _file->commit();
    Tracing::record("save.sync", clock.nsecsElapsed());
}
