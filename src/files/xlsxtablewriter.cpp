/*
 * Turns each TableDefinition of a sheet into libxlsxwriter table options and hands it to
 * worksheet_add_table, counting the tables it accepts. For every table, the UTF-8 texts, the
 * column structs and the null-terminated array of pointers to them live in local vectors that
 * outlast the library call. style_of maps a style name onto the library's style type and number,
 * and function_of maps a totals function name onto the library's constant.
 */
#include "files/xlsxtablewriter.h"

#include <xlsxwriter.h>

#include <QByteArray>
#include <QRegularExpression>

#include <vector>

namespace {
struct Style
{
    uint8_t type;
    uint8_t number;
};

// "TableStyleMedium9" → medium 9; no style at all → light 0, which the library writes as none.
Style style_of(const QString &name)
{
    // Anchored on both ends, so "TableStyleMedium9x" or "tablestylemedium9" match nothing and fall
    // back to light 0.
    static const QRegularExpression pattern(
        QStringLiteral("^TableStyle(Light|Medium|Dark)(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return {LXW_TABLE_STYLE_TYPE_LIGHT, 0};
    const QString kind = match.captured(1);
    const int number = match.captured(2).toInt();
    // The pattern admits only three kinds, so anything that is neither Light nor Medium is Dark.
    const uint8_t type = kind == QLatin1String("Light")    ? LXW_TABLE_STYLE_TYPE_LIGHT
                         : kind == QLatin1String("Medium") ? LXW_TABLE_STYLE_TYPE_MEDIUM
                                                           : LXW_TABLE_STYLE_TYPE_DARK;
    // Numbers outside 0..28 fall back like an unknown name: "TableStyleDark30" gives light 0, not
    // dark 30.
    if (number < 0 || number > 28)
        return {LXW_TABLE_STYLE_TYPE_LIGHT, 0};
    return {type, static_cast<uint8_t>(number)};
}

char *text_or_null(const QByteArray &bytes)
{
    // An empty text reaches the library as a null pointer, so it sees no text at all rather than
    // an empty one.
    return bytes.isEmpty() ? nullptr : const_cast<char *>(bytes.constData());
}
} // namespace

// Compares exactly and case-sensitively, so "Sum" gives none; since the match is exact, "count"
// never catches "countNums".
int XlsxTableWriter::function_of(const QString &name)
{
    static const struct
    {
        const char *name;
        int function;
    } functions[]
        = {{"average", LXW_TABLE_FUNCTION_AVERAGE}, {"countNums", LXW_TABLE_FUNCTION_COUNT_NUMS},
           {"count", LXW_TABLE_FUNCTION_COUNT},     {"max", LXW_TABLE_FUNCTION_MAX},
           {"min", LXW_TABLE_FUNCTION_MIN},         {"stdDev", LXW_TABLE_FUNCTION_STD_DEV},
           {"sum", LXW_TABLE_FUNCTION_SUM},         {"var", LXW_TABLE_FUNCTION_VAR}};
    for (const auto &entry : functions) {
        if (name == QLatin1String(entry.name))
            return entry.function;
    }
    return LXW_TABLE_FUNCTION_NONE;
}

int XlsxTableWriter::write(lxw_worksheet *sheet, const QVector<TableDefinition> &tables)
{
    int written = 0;
    for (const TableDefinition &table : tables) {
        // A table needs exactly one column definition per sheet column it spans: left 2 and right
        // 4 need 3. Any other table is skipped and not counted.
        if (table.columns.size() != table.right - table.left + 1)
            continue;
        // The library copies every text it is given before it returns.
        std::vector<QByteArray> texts;
        // At most three texts per column (name, formula, totals label) plus the table's name.
        texts.reserve(static_cast<size_t>(table.columns.size()) * 3 + 1);
        std::vector<lxw_table_column> columns(static_cast<size_t>(table.columns.size()));
        std::vector<lxw_table_column *> pointers;
        for (int i = 0; i < table.columns.size(); ++i) {
            const TableDefinition::Column &column = table.columns.at(i);
            lxw_table_column &out = columns[static_cast<size_t>(i)];
            // Zeroes every field, so without a totals row total_string stays null and
            // total_function stays none.
            out = {};
            texts.push_back(column.name.toUtf8());
            out.header = text_or_null(texts.back());
            texts.push_back(column.calculated_formula.toUtf8());
            out.formula = text_or_null(texts.back());
            if (table.totals_rows > 0) {
                texts.push_back(column.totals_label.toUtf8());
                out.total_string = text_or_null(texts.back());
                out.total_function = static_cast<uint8_t>(function_of(column.totals_function));
            }
            pointers.push_back(&out);
        }
        // The library reads the columns up to this null entry.
        pointers.push_back(nullptr);
        texts.push_back(table.name.toUtf8());
        lxw_table_options options = {};
        options.name = const_cast<char *>(texts.back().constData());
        // no_header_row and no_banded_rows are negative options, so their flags are inverted.
        options.no_header_row = table.header_rows == 0 ? LXW_TRUE : LXW_FALSE;
        options.total_row = table.totals_rows > 0 ? LXW_TRUE : LXW_FALSE;
        options.no_banded_rows = table.show_row_stripes ? LXW_FALSE : LXW_TRUE;
        options.banded_columns = table.show_column_stripes ? LXW_TRUE : LXW_FALSE;
        options.first_column = table.show_first_column ? LXW_TRUE : LXW_FALSE;
        options.last_column = table.show_last_column ? LXW_TRUE : LXW_FALSE;
        const Style style = style_of(table.style_name);
        options.style_type = style.type;
        options.style_type_number = style.number;
        options.columns = pointers.data();
        // Rows and columns are zero-based. A table the library refuses is not counted and leaves
        // the sheet as it was.
        if (worksheet_add_table(
                sheet, static_cast<lxw_row_t>(table.top), static_cast<lxw_col_t>(table.left),
                static_cast<lxw_row_t>(table.bottom), static_cast<lxw_col_t>(table.right), &options)
            == LXW_NO_ERROR)
            ++written;
    }
    return written;
}
