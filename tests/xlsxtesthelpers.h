#pragma once

// Helpers for the workbook file tests: answering dialogs, reading files back, fixtures, and
// workbooks written and described in a text form.

#include "cells/celladdress.h"
#include "cells/cellstyles.h"
#include "files/cellnumbertext.h"
#include "files/workbookdata.h"
#include "files/xlsxwriter.h"
#include "support/cellnames.h"
#include "support/modaldialogs.h"
#include "support/testfiles.h"

#include <QString>
#include <QVector>

#include <utility>

namespace xlsx_test {

using test_support::at;
using test_support::choose_in_next_file_dialog;
using test_support::close_next_message_box;
using test_support::file_bytes;
using test_support::fixture;
using test_support::folder_entries;

inline QString escape(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// The same text form as the fixtures' .expected files.
inline QString describe(const WorkbookData &workbook)
{
    QString out;
    for (const SheetData &sheet : workbook.sheets) {
        out += QStringLiteral("sheet\t%1\n").arg(escape(sheet.name));
        out += QStringLiteral("size\t%1\t%2\n").arg(sheet.row_count).arg(sheet.column_count);
        for (int row = 0; row < sheet.row_count; ++row)
            for (int col = 0; col < sheet.column_count; ++col)
                if (!sheet.value(row, col).isNull())
                    out += QStringLiteral("%1\t%2\n")
                               .arg(CellAddress::name(row, col), escape(sheet.value(row, col)));
    }
    return out;
}

// A formula's cached value: a number where the text is one, a text otherwise.
inline XlsxWriter::FormulaResult cached(const QString &shown)
{
    XlsxWriter::FormulaResult result;
    if (!CellNumberText::parse_file_number(shown, &result.number)) {
        result.kind = XlsxWriter::FormulaResult::Kind::Text;
        result.text = shown;
    }
    return result;
}

// Writes sheets of (cell name, text) pairs; a text beginning with "=" goes in as a formula
// caching `shown`: the caller gives formulas that files hold as they are.
struct CellSpec
{
    QString name;
    QString text;
    QString shown;
};

inline void write_workbook(const QString &path,
                           const QVector<std::pair<QString, QVector<CellSpec>>> &sheets)
{
    QStringList names;
    for (const auto &sheet : sheets)
        names.append(sheet.first);
    XlsxWriter writer(path, names);
    for (const auto &sheet : sheets) {
        writer.add_sheet(sheet.first);
        for (const CellSpec &cell : sheet.second) {
            const auto [row, col] = at(cell.name);
            if (cell.text.startsWith(QLatin1Char('=')))
                writer.write_formula(row, col, cell.text.mid(1), cached(cell.shown), CellStyles());
            else
                writer.write_text(row, col, cell.text);
        }
    }
    writer.close();
}

} // namespace xlsx_test
