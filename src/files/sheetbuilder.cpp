/*
 * Turns each cell that a sheet reader finds into the sheet's stored text and styles. place_cell or
 * start_row set the position, take_style and take_formula record what the element gave, and
 * finish_cell converts the value and hands it to store, store_text or store_value. Every store
 * goes through grow, which widens the sheet's extent and counts held cells against the workbook
 * bounds; text not yet counted is charged to the shared TextBudget. Styles sit in style_rows as
 * index plus one, so zero means none, and set_number_format derives each new sheet style once per
 * base style and code.
 */
#include "files/sheetbuilder.h"

#include "cells/celladdress.h"
#include "files/cellnumbertext.h"
#include "files/sharedformula.h"
#include "files/workbookdata.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"

#include <QStringBuilder>

#include <algorithm>

void SheetBuilder::TextBudget::count(std::int64_t characters)
{
    // The characters are added before the check, so the call that first passes the bound is the
    // one that fails.
    _used += characters;
    if (_used > XlsxLimits::max_text_characters)
        XlsxMessages::too_much_text();
}

SheetBuilder::SheetBuilder(SheetData *sheet,
                           const Tables &tables,
                           WorkbookCells *cells,
                           TextBudget *text)
    : _sheet(sheet)
    , _tables(tables)
    , _cells(cells)
    , _text(text)
    , _layout(&sheet->layout)
{
    // Whether each table style is the text format is worked out once, so take_style only looks it
    // up.
    _text_styles.reserve(tables.styles.size());
    for (const CellStyles &styles : tables.styles)
        _text_styles.append(NumberFormats::is_text_code(styles.number_format()));
}

const QString &SheetBuilder::sheet_name() const
{
    return _sheet->name;
}

void SheetBuilder::start_row(int row)
{
    _row = row;
    // A cell without a reference in the new row starts at the first column.
    _next_column = 0;
}

void SheetBuilder::place_cell(qint64 row, qint64 column)
{
    // The check comes before the narrowing to int, so a huge reference fails instead of wrapping.
    if (row >= XlsxLimits::max_rows || column >= XlsxLimits::max_columns)
        XlsxMessages::cell_beyond_format(_sheet->name, row, column);
    _row = _cell_row = int(row);
    _cell_column = int(column);
    // A following cell without a reference takes the next column.
    _next_column = _cell_column + 1;
}

void SheetBuilder::take_formula(
    const QString &kind, const QString &index, QString text, Cell *cell, const QString &ref)
{
    if (kind == QLatin1String("array") && !text.isEmpty()) {
        // A block given wrongly still holds the formula in its own cell.
        const QStringView whole(ref);
        const int colon = int(whole.indexOf(QLatin1Char(':')));
        // An unparsable or missing ref leaves a one-cell block at the current cell, and a single
        // reference such as "C3" also gives a one-cell block.
        qint64 top = _cell_row, left = _cell_column, bottom = _cell_row, right = _cell_column;
        if (!ref.isEmpty()
            && XlsxCellValue::parse_reference(colon < 0 ? whole : whole.left(colon), &top, &left)
            && (colon < 0
                || XlsxCellValue::parse_reference(whole.mid(colon + 1), &bottom, &right))) {
            if (colon < 0) {
                bottom = top;
                right = left;
            }
        } else {
            top = bottom = _cell_row;
            left = right = _cell_column;
        }
        // The block is kept only when it starts at the cell that holds the formula, is not
        // inverted and lies within the grid. A ref "B2:C4" given on a cell other than B2 is
        // dropped.
        if (top == _cell_row && left == _cell_column && bottom >= top && right >= left
            && bottom < XlsxLimits::max_rows && right < XlsxLimits::max_columns)
            _sheet->array_formulas.append({int(top), int(left), int(bottom), int(right)});
    }
    const bool shared = kind == QLatin1String("shared");
    // QString::toInt gives 0 for a missing or unreadable si, so such cells join group 0.
    const int shared_index = index.toInt();
    cell->formula = std::move(text);
    // Cleared so that a Cell reused for the next element keeps no earlier group.
    cell->shared.reset();
    if (shared && !cell->formula.isEmpty()) {
        // A later master with the same si replaces the earlier one for the cells that follow.
        _masters.insert(shared_index, {cell->formula, _cell_row, _cell_column, nullptr});
    } else if (shared) {
        const auto master = _masters.find(shared_index);
        if (master != _masters.end()) {
            if (!master->formula)
                master->formula = std::make_shared<const SharedFormula>(master->text);
            cell->shared = master->formula;
            // A master at row 2, column 1 and a cell at row 5, column 3 give offsets 3 and 2.
            cell->shared_rows = _cell_row - master->row;
            cell->shared_columns = _cell_column - master->column;
        }
    } else if (kind == QLatin1String("dataTable")) {
        cell->formula.clear();
    }
}

void SheetBuilder::finish_cell(Cell &cell)
{
    if (cell.shared) {
        // _shifted is one buffer reused for every dependent cell, so text that fails the length
        // check never gets its own QString.
        cell.shared->shift_into(cell.shared_rows, cell.shared_columns, QLatin1Char('='), &_shifted);
        // The same checks as store() makes, in the same order, before the text has a string of
        // its own.
        if (_shifted.size() > XlsxLimits::max_cell_text)
            XlsxMessages::long_cell_text(_sheet->name, CellAddress::name(_cell_row, _cell_column),
                                         _shifted, _shifted.size());
        _text->count(_shifted.size());
        store(QString(_shifted.constData(), _shifted.size()), true);
        // Looking for '[' is a cheap test before the fuller check of whether the formula names
        // another workbook.
        if (cell.has_value && _shifted.contains(QLatin1Char('['))
            && KeptValue::names_other_workbook(_shifted))
            _keep_cached_value(cell);
        return;
    }
    if (!cell.formula.isEmpty()) {
        // Made at its size: appending to "=" would round the allocation up to a power of two.
        store(QString(QLatin1Char('=') % cell.formula));
        if (cell.has_value && cell.formula.contains(QLatin1Char('['))
            && KeptValue::names_other_workbook(cell.formula))
            _keep_cached_value(cell);
        return;
    }
    // A cell with neither formula nor value stores nothing, though take_style may already have
    // given it a style.
    if (!cell.has_value)
        return;
    QString &value = cell.value;
    // A number is no text: it is not counted with the text the workbook makes.
    bool counted = false;
    // The format a date cell without one takes, given once the cell is held: a style first would
    // make it look held already, and the cell bound would not count it.
    QString date_code;
    if (cell.type == XlsxCellValue::Type::shared_string) {
        const QString trimmed = value.trimmed();
        bool ok = false;
        const qint64 index = trimmed.toLongLong(&ok);
        // For example, " 3 " reads as 3, while "abc" fails; an empty index reads as not ok but
        // does not fail.
        if (!ok && !trimmed.isEmpty())
            XlsxMessages::shared_string_index(_sheet->name,
                                              CellAddress::name(_cell_row, _cell_column), value,
                                              _tables.shared_strings.size());
        // An index left empty (as an accounting export writes it) or beyond the table, into one
        // that may be missing altogether, is an empty cell to other spreadsheet programs.
        if (!ok || index < 0 || index >= _tables.shared_strings.size())
            return;
        // A shared string was counted with its table.
        store_text(_tables.shared_strings.at(int(index)), true);
        return;
    } else if (cell.type == XlsxCellValue::Type::boolean) {
        const QString flag = value.trimmed();
        // Any other text is left as the file wrote it.
        if (flag == QLatin1String("1") || flag == QLatin1String("true"))
            value = QStringLiteral("TRUE");
        else if (flag == QLatin1String("0") || flag == QLatin1String("false"))
            value = QStringLiteral("FALSE");
    } else if (cell.type == XlsxCellValue::Type::date) {
        // A date cell holds its serial number, shown by a date format.
        double serial = 0;
        NumberFormats::DateKind kind = NumberFormats::DateKind::not_a_date;
        // When the text is not read as a date, the value is stored unchanged.
        if (NumberFormats::iso_serial(value, &serial, &kind)) {
            value = CellNumberText::from_double(serial);
            // A style that is already a date format keeps its own code.
            if (date_kind(cell.style) == NumberFormats::DateKind::not_a_date)
                date_code = NumberFormats::code_for(kind);
        }
    } else if (cell.type == XlsxCellValue::Type::number) {
        double serial = 0;
        if (shifts_number(cell.style)
            && CellNumberText::parse_file_number(value.trimmed(), &serial)) {
            // Under the 1904 calendar a date style's serial is moved by days_1904, and the result
            // counts as a number, not as text.
            value = CellNumberText::from_double(serial + NumberFormats::days_1904);
            counted = true;
        } else {
            const QByteArray bytes = value.toUtf8();
            value = XlsxCellValue::number(std::string_view(bytes.constData(), bytes.size()),
                                          &counted);
        }
    } else {
        store_text(value);
        return;
    }
    // A conversion that leaves nothing, such as an empty number, stores no cell.
    if (value.isEmpty())
        return;
    // store_value is not used for the date case, because under a text style it would clear the
    // date code just set.
    if (!date_code.isEmpty()) {
        store(value, counted);
        set_number_format(date_code);
    } else {
        store_value(value, counted);
    }
}

void SheetBuilder::_keep_cached_value(const Cell &cell)
{
    KeptValue kept;
    if (cell.type == XlsxCellValue::Type::number) {
        const QByteArray bytes = cell.value.trimmed().toUtf8();
        bool is_number = false;
        kept.text
            = XlsxCellValue::number(std::string_view(bytes.constData(), bytes.size()), &is_number);
        // A cached number that does not read as one is not kept.
        if (!is_number)
            return;
    } else if (cell.type == XlsxCellValue::Type::boolean) {
        const QString flag = cell.value.trimmed();
        kept.kind = KeptValue::Kind::boolean;
        // Any flag other than "1" or "true" is kept as FALSE.
        kept.text = flag == QLatin1String("1") || flag == QLatin1String("true")
                        ? QStringLiteral("TRUE")
                        : QStringLiteral("FALSE");
    } else {
        static const QStringList errors{QStringLiteral("#NULL!"),  QStringLiteral("#DIV/0!"),
                                        QStringLiteral("#VALUE!"), QStringLiteral("#REF!"),
                                        QStringLiteral("#NAME?"),  QStringLiteral("#NUM!"),
                                        QStringLiteral("#N/A"),    QStringLiteral("#GETTING_DATA")};
        // The error codes are matched exactly, untrimmed, and anything else is kept as text.
        kept.kind = errors.contains(cell.value) ? KeptValue::Kind::error : KeptValue::Kind::text;
        kept.text = XlsxCellValue::decode_escapes(cell.value);
    }
    _sheet->kept_values.append({_cell_row, _cell_column, kept});
}

void SheetBuilder::store_value(const QString &value, bool counted)
{
    store(value, counted);
    // An empty code drops the number format and keeps the cell's other styles.
    if (_text_style)
        set_number_format(QString());
}

bool SheetBuilder::held() const
{
    if (_cell_row < _sheet->rows.size() && _cell_column < _sheet->rows.at(_cell_row).size()
        && !_sheet->rows.at(_cell_row).at(_cell_column).isNull())
        return true;
    // A style index stored as index plus one makes zero mean no style.
    return _cell_row < _sheet->style_rows.size()
           && _cell_column < _sheet->style_rows.at(_cell_row).size()
           && _sheet->style_rows.at(_cell_row).at(_cell_column) != 0;
}

void SheetBuilder::store_text(const QString &value, bool counted)
{
    if (value.isEmpty())
        return;
    store(value, counted);
    // Only the first character is inspected here, and value is known to be non-empty at this
    // point.
    const ushort first = value.at(0).unicode();
    // Only a text that may read as a number or a boolean needs a look.
    if ((first > '9' && first != 'T' && first != 'F' && first != 'i' && first != 'I' && first != 'n'
         && first != 'N')
        || first == ' ')
        return;
    if (CellNumberText::is_number_cell(value) || value == QLatin1String("TRUE")
        || value == QLatin1String("FALSE"))
        set_number_format(QStringLiteral("@"));
}

void SheetBuilder::set_number_format(const QString &code)
{
    const QVector<int> *line
        = _cell_row < _sheet->style_rows.size() ? &_sheet->style_rows.at(_cell_row) : nullptr;
    // base is the cell's current sheet style index, or -1 when it has none.
    const int base = line && _cell_column < line->size() ? line->at(_cell_column) - 1 : -1;
    if (base >= 0 && _sheet->styles.at(base).number_format() == code)
        return;
    // Each pair of base style and code makes one new sheet style, reused by every later cell with
    // the same pair. For example, base 4 with "@" is appended once at styles.size(), and all later
    // such cells point to it.
    const QPair<int, QString> key(base, code);
    auto found = _formatted_styles.constFind(key);
    if (found == _formatted_styles.constEnd()) {
        CellStyles styles = base >= 0 ? _sheet->styles.at(base) : CellStyles::defaults();
        styles.set(CellStyles::number_format_key, code.isEmpty() ? QVariant() : QVariant(code));
        found = _formatted_styles.insert(key, _sheet->styles.size());
        _sheet->styles.append(styles);
    }
    if (_sheet->style_rows.size() <= _cell_row)
        _sheet->style_rows.resize(_cell_row + 1);
    QVector<int> &row = _sheet->style_rows[_cell_row];
    if (row.size() <= _cell_column)
        row.resize(_cell_column + 1);
    row[_cell_column] = *found + 1;
}

bool SheetBuilder::grow(bool may_fail)
{
    const int row = _cell_row;
    const int col = _cell_column;
    // Only a cell beyond the current extent widens it. The row vector grows here, while each row's
    // columns grow when a value is written.
    if (row >= _sheet->row_count || col >= _sheet->column_count) {
        const int rows = std::max(_sheet->row_count, row + 1);
        const int cols = std::max(_sheet->column_count, col + 1);
        // A sheet is charged at least the minimum grid, so small sheets still count as the
        // editor's minimum size.
        const std::int64_t positions = std::int64_t(std::max(rows, XlsxLimits::min_sheet_rows))
                                       * std::max(cols, XlsxLimits::min_sheet_columns);
        if (_cells->positions_before + positions > XlsxLimits::max_workbook_positions) {
            // Without may_fail, nothing changes and the caller leaves the cell as it was.
            if (!may_fail)
                return false;
            XlsxMessages::sheet_too_large(_sheet->name, rows, cols, positions,
                                          _cells->positions_before);
        }
        _sheet->row_count = rows;
        _sheet->column_count = cols;
        if (_sheet->rows.size() < rows)
            _sheet->rows.resize(rows);
    }
    // A cell that already holds a value or a style is counted only once, however often it is
    // stored to or styled.
    if (!held()) {
        if (_cells->held >= XlsxLimits::max_opened_cells) {
            if (!may_fail)
                return false;
            XlsxMessages::too_many_cells(_sheet->name);
        }
        ++_cells->held;
    }
    return true;
}

void SheetBuilder::store(const QString &value, bool counted)
{
    // Counted text, such as a shared string or a checked shared formula, skips both the length
    // check and the budget.
    if (!counted) {
        if (value.size() > XlsxLimits::max_cell_text)
            XlsxMessages::long_cell_text(_sheet->name, CellAddress::name(_cell_row, _cell_column),
                                         value, value.size());
        _text->count(value.size());
    }
    grow(true);
    QVector<QString> &line = _sheet->rows[_cell_row];
    if (line.size() <= _cell_column)
        line.resize(_cell_column + 1);
    line[_cell_column] = value;
}

void SheetBuilder::take_style(int style)
{
    const int index
        = style >= 0 && style < _tables.style_indexes.size() ? _tables.style_indexes.at(style) : -1;
    // The current cell's text-format flag is set even when the style is not kept, and store_value
    // reads it later for the same cell.
    _text_style = index >= 0 && index < _text_styles.size() && _text_styles.at(index);
    // A cell that shows a style counts towards the sheet's extent, with a value or without. An
    // empty one so far out that the workbook would be too large to open is left plain rather
    // than refusing the whole file for a style.
    if (index < 0 || !grow(false))
        return;
    if (_sheet->style_rows.size() <= _cell_row)
        _sheet->style_rows.resize(_cell_row + 1);
    QVector<int> &line = _sheet->style_rows[_cell_row];
    if (line.size() <= _cell_column)
        line.resize(_cell_column + 1);
    line[_cell_column] = index + 1;
}

NumberFormats::DateKind SheetBuilder::date_kind(int style) const
{
    // A style out of range of the table is treated as not a date.
    return style >= 0 && style < _tables.date_kinds.size() ? _tables.date_kinds.at(style)
                                                           : NumberFormats::DateKind::not_a_date;
}
