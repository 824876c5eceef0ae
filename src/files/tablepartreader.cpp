/*
 * Reads one table part into a TableDefinition, returning nothing for a part that cannot be read or
 * does not describe a sound table. read loads the part with a size bound and hands the bytes to
 * read_xml, which walks the XML once. The first table element gives the names, rectangle and row
 * counts; tableColumn elements inside tableColumns add columns; formula elements attach to the
 * column being read; tableStyleInfo gives the style. After the walk, the columns must fill the
 * rectangle exactly, the rows must hold the header and totals rows, and column names must differ
 * when letter case is ignored.
 */
#include "files/tablepartreader.h"

#include "cells/sheetlimits.h"
#include "files/sheetlayoutreader.h"
#include "files/xlsxcellvalue.h"
#include "files/xlsxpackage.h"

#include <QSet>
#include <QXmlStreamReader>

namespace {
// A table part of the largest table the format allows (16,384 columns, each with a name and two
// formulas of the longest cell text) stays far below this.
constexpr std::int64_t max_part_bytes = std::int64_t(64) << 20;

// A missing attribute yields an empty QString, which the helpers below treat as absent.
QString attribute(const QXmlStreamReader &xml, const char *name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

// A count the format keeps to 0 or 1 (header and totals rows); absent gives `absent`.
bool read_count(const QString &text, int absent, int *count)
{
    // An absent headerRowCount gives 1 and an absent totalsRowCount gives 0; "0" and "1" are taken
    // as written, and "2", "-1" or "x" make the part unsound.
    if (text.isEmpty()) {
        *count = absent;
        return true;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 1)
        return false;
    *count = value;
    return true;
}

bool read_flag(const QString &text, bool absent)
{
    // Empty text gives the caller's default; any other text is judged by
    // SheetLayoutReader::parse_flag.
    return text.isEmpty() ? absent : SheetLayoutReader::parse_flag(text);
}

bool sound_name(const QString &name)
{
    // A name counts as sound when it has 1 to 255 characters.
    return !name.isEmpty() && name.size() <= TablePartReader::max_name;
}
} // namespace

std::optional<TableDefinition> TablePartReader::read(XlsxPackage &package, const QString &part)
{
    // Whole-part read bounded by max_part_bytes; when no bytes come back there is no table.
    const std::optional<QByteArray> bytes = package.read_whole(part, max_part_bytes);
    if (!bytes)
        return std::nullopt;
    return read_xml(*bytes);
}

std::optional<TableDefinition> TablePartReader::read_xml(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    TableDefinition table;
    // Only the first table element is read; a second one is ignored.
    bool seen_table = false;
    bool in_columns = false;
    // Points at the last column appended while its tableColumn is open, and is null otherwise, so
    // formula elements outside a column attach to nothing.
    TableDefinition::Column *column = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            // Leaving tableColumns stops later tableColumn elements from counting as columns.
            if (xml.name() == QLatin1String("tableColumns"))
                in_columns = false;
            else if (xml.name() == QLatin1String("tableColumn"))
                column = nullptr;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("table") && !seen_table) {
            seen_table = true;
            table.part_name = attribute(xml, "name");
            table.name = attribute(xml, "displayName");
            // Without a displayName the table goes by its name attribute.
            if (table.name.isEmpty())
                table.name = table.part_name;
            // An id that is missing or not a number becomes 0.
            table.id = attribute(xml, "id").toInt();
            SheetLayout::Range range;
            // A ref that is not a valid range rejects the whole part.
            if (!SheetLayoutReader::parse_range(attribute(xml, "ref"), &range))
                return std::nullopt;
            table.top = range.top;
            table.left = range.left;
            table.bottom = range.bottom;
            table.right = range.right;
            // Header and totals counts are each limited to 0 or 1, with defaults 1 and 0.
            if (!read_count(attribute(xml, "headerRowCount"), 1, &table.header_rows)
                || !read_count(attribute(xml, "totalsRowCount"), 0, &table.totals_rows))
                return std::nullopt;
            table.totals_shown = read_flag(attribute(xml, "totalsRowShown"), true);
        } else if (name == QLatin1String("tableColumns")) {
            in_columns = true;
        } else if (name == QLatin1String("tableColumn") && in_columns) {
            // More columns than the rectangle is wide make the part unsound; stop counting there.
            if (table.columns.size() > table.right - table.left)
                return std::nullopt;
            TableDefinition::Column read;
            // Names and labels are escape-decoded before their lengths and, later, their
            // uniqueness are checked.
            read.name = XlsxCellValue::decode_escapes(attribute(xml, "name"));
            read.totals_function = attribute(xml, "totalsRowFunction");
            read.totals_label = XlsxCellValue::decode_escapes(attribute(xml, "totalsRowLabel"));
            if (read.totals_label.size() > SheetLimits::max_cell_text
                || read.totals_function.size() > max_name)
                return std::nullopt;
            table.columns.append(read);
            // The pointer is taken after the append, so it refers to the element just stored; each
            // later append sets it anew.
            column = &table.columns.last();
        } else if ((name == QLatin1String("calculatedColumnFormula")
                    || name == QLatin1String("totalsRowFormula"))
                   && column) {
            const bool calculated = name == QLatin1String("calculatedColumnFormula");
            // readElementText consumes up to the element's end tag and skips child elements, so
            // the loop never sees that end tag.
            const QString formula = xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (formula.size() > SheetLimits::max_cell_text)
                return std::nullopt;
            (calculated ? column->calculated_formula : column->totals_formula) = formula;
        } else if (name == QLatin1String("tableStyleInfo")) {
            table.style_name = attribute(xml, "name");
            table.show_first_column = read_flag(attribute(xml, "showFirstColumn"), false);
            table.show_last_column = read_flag(attribute(xml, "showLastColumn"), false);
            table.show_row_stripes = read_flag(attribute(xml, "showRowStripes"), false);
            table.show_column_stripes = read_flag(attribute(xml, "showColumnStripes"), false);
            if (table.style_name.size() > max_name)
                return std::nullopt;
        }
    }
    // A reader error, a part with no table element, or a table name outside 1 to 255 characters
    // gives nothing.
    if (xml.hasError() || !seen_table || !sound_name(table.name))
        return std::nullopt;
    // The columns must match the width exactly: a ref of A1:C10 needs three tableColumn elements,
    // not two.
    if (table.columns.size() != table.right - table.left + 1)
        return std::nullopt;
    // At least the header and totals rows the table says it has.
    if (table.bottom - table.top + 1 < table.header_rows + table.totals_rows)
        return std::nullopt;
    // Formulas find a column by its name ignoring letter case: two spelt alike name nothing.
    QSet<QString> names;
    for (const TableDefinition::Column &column_read : table.columns) {
        if (!sound_name(column_read.name))
            return std::nullopt;
        // Comparing lowercased names makes "Total" and "TOTAL" a duplicate.
        const QString lowered = column_read.name.toLower();
        if (names.contains(lowered))
            return std::nullopt;
        names.insert(lowered);
    }
    return table;
}
