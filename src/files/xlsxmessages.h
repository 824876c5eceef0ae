#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Every way reading a workbook file can fail, each throwing an XlsxError with its Russian sentence
// for the user. The sentences name the part, sheet or cell at fault and the bound that was passed.
class XlsxMessages
{
public:
    // Digits in groups of three, as the sentences write them: 1 048 576.
    static QString number_text(std::int64_t value);
    // A name or text inside the sentences' quotation marks: «Лист1».
    static QString quoted(const QString &text);

    // The file as a whole.
    [[noreturn]] static void folder(const QString &path);
    [[noreturn]] static void unreadable_file(const QString &error);
    [[noreturn]] static void missing_file();
    [[noreturn]] static void empty_file();
    [[noreturn]] static void not_a_zip();
    [[noreturn]] static void legacy_or_encrypted(bool encrypted);
    [[noreturn]] static void zip_not_opened(int zip_error, const QString &detail);
    [[noreturn]] static void too_many_entries(std::int64_t entries);
    [[noreturn]] static void too_large();
    // The user cancelled the read part way.
    [[noreturn]] static void stopped();

    // Parts of the package.
    [[noreturn]] static void missing_part(const QString &part);
    [[noreturn]] static void part_not_opened(const QString &part, const QString &failure);
    [[noreturn]] static void part_not_inflated(const QString &part, const QString &failure);
    [[noreturn]] static void
    bad_xml(const QString &part, std::int64_t line, std::int64_t column, const QString &error);
    [[noreturn]] static void dtd(const QString &part);
    [[noreturn]] static void too_many_attributes(const QString &part);
    [[noreturn]] static void token_too_long(const QString &part);

    // The workbook part.
    [[noreturn]] static void no_workbook();
    [[noreturn]] static void too_many_sheets();
    [[noreturn]] static void no_sheets();
    [[noreturn]] static void unnamed_sheet();
    [[noreturn]] static void duplicate_sheet(const QString &name);
    // Every sheet was left out (see skipped_sheets()).
    [[noreturn]] static void no_readable_sheets(const QStringList &skipped);
    // The sentence that tells the user which sheets an open left out, or an empty text.
    static QString skipped_sheets(const QStringList &skipped);
    [[noreturn]] static void too_many_shared_strings();
    // number: the entry's place in the table, from 1.
    [[noreturn]] static void long_shared_string(std::int64_t number);
    [[noreturn]] static void too_much_text();

    // Sheets and cells.
    // rows and columns: what the data spans; positions: the grid the editor makes for this
    // sheet; positions_before: for the sheets before it.
    [[noreturn]] static void sheet_too_large(const QString &sheet,
                                             std::int64_t rows,
                                             std::int64_t columns,
                                             std::int64_t positions,
                                             std::int64_t positions_before);
    // The workbook holds more cells with a value or a style than the editor opens; `sheet` is
    // where the count passed the bound.
    [[noreturn]] static void too_many_cells(const QString &sheet);
    // A cell's text or formula (one starting with '=') longer than the format allows; length is
    // how long it is when known, or -1 while it is still being read.
    [[noreturn]] static void
    long_cell_text(const QString &sheet, const QString &cell, const QString &text, int length);
    [[noreturn]] static void bad_row_number(const QString &sheet, const QString &number);
    [[noreturn]] static void row_beyond_format(const QString &sheet, std::int64_t row);
    [[noreturn]] static void
    cell_beyond_format(const QString &sheet, std::int64_t row, std::int64_t column);
    [[noreturn]] static void bad_reference(const QString &sheet, const QString &reference);
    [[noreturn]] static void shared_string_index(const QString &sheet,
                                                 const QString &cell,
                                                 const QString &index,
                                                 std::int64_t count);
};
