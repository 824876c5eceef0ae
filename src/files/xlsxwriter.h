#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "cells/sheetlayout.h"

#include <memory>
#include <vector>

class AtomicSaveFile;
class CellStyles;
struct DefinedName;
class XlsxCellFormats;
struct lxw_format;
struct lxw_workbook;
struct lxw_worksheet;

// Writes a workbook file (.xlsx): sheets in call order, cells as numbers, texts or formulas with
// their computed values. The target is replaced only when close() succeeds; a writer destroyed
// before that leaves the previous file exactly as it was.
class XlsxWriter
{
public:
    // sheet_names: every sheet that will be added, for checking references between sheets.
    XlsxWriter(const QString &path, const QStringList &sheet_names);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    void add_sheet(const QString &name);
    // The layout of the sheet added last, given before its cells.
    void set_layout(const SheetLayout &layout);
    // The sheet added last is the one shown when the file opens.
    void activate_sheet();
    // The workbook's default font, for every cell whose styles name none; before the first cell.
    void set_default_font(const QString &name, double size);
    // Each cell is written once.
    // A cell's text: a number cell when the text names its number exactly (see
    // CellNumberText::is_number_cell), TRUE and FALSE as booleans, a text cell otherwise, and
    // always text in a cell of the text format (@); empty text writes nothing unless the cell has
    // styles. Styles are the cell's bold, italic, colours and number format; an empty map writes
    // none.
    void write_text(int row, int col, const QString &text, const CellStyles &styles);
    void write_text(int row, int col, const QString &text);
    // The value a formula last computed, in its own kind; `text` holds a text value, or an error
    // code as files write it ("#DIV/0!").
    struct FormulaResult
    {
        enum class Kind : std::uint8_t { Number, Text, Boolean, Error };
        Kind kind = Kind::Number;
        double number = 0;
        QString text;
    };
    // A formula that the caller knows to be one of the language, in the form files hold it
    // (without "="), cached with its value in its own kind.
    void write_formula(int row,
                       int col,
                       const QString &body,
                       const FormulaResult &result,
                       const CellStyles &styles);
    // An array formula computing the block from (row, col) to (last_row, last_col), held by its
    // top left cell with that cell's value; only a number is cached there (the library caches
    // nothing else for an array), other kinds leave 0 for a reader to compute again. The block's
    // other cells take their values through write_value() afterwards.
    void write_array_formula(int row,
                             int col,
                             int last_row,
                             int last_col,
                             const QString &body,
                             const FormulaResult &result,
                             const CellStyles &styles);
    // A value in its own kind as a cell of no formula: a number, a text (whatever it reads as), a
    // boolean; an error as its code's text, which no plain cell of the library can hold.
    void write_value(int row, int col, const FormulaResult &value, const CellStyles &styles);
    // The workbook's defined names, written as given: their formulas as written, a sheet's name
    // bound to that sheet (a name of a sheet not added goes), hidden ones hidden.
    void set_defined_names(const QVector<DefinedName> &names);
    // Finishes the file and puts it in the target's place.
    void close();

private:
    // A number cell, or a formula's cached number, that the library writes in 16 digits where
    // the double needs 17: put right in the sheet's part once the file is closed.
    struct ExactNumber
    {
        int row;
        int col;
        double value;
    };

    void check_position(int row, int col) const;
    // The library's error code.
    int _write_number(int row, int col, double value, lxw_format *format);
    void _keep_exact(int row, int col, double value);
    void _rewrite_sheet_parts();
    // Writes every number of `exact` (ascending by row, then column) in full into its cell of a
    // sheet part; false when a cell is not where the library puts it.
    // The workbook part with the defined names in their place, after the sheets.
    QByteArray _with_defined_names(const QByteArray &xml) const;
    static bool _write_exact_numbers(const QByteArray &xml,
                                     const std::vector<ExactNumber> &exact,
                                     QByteArray *out);
    [[noreturn]] void fail_cell(int row, int col, int error) const;

    std::unique_ptr<AtomicSaveFile> _file;
    lxw_workbook *_workbook = nullptr;
    std::unique_ptr<XlsxCellFormats> _formats;
    lxw_worksheet *_sheet = nullptr;
    QString _sheet_name;
    QStringList _sheet_names;
    QStringList _added;
    // Booleans and errors cached by formulas wait in the file as marked texts until close().
    bool _has_marked_values = false;
    QVector<DefinedName> _defined_names;
    // By sheet, in the order added: the numbers to write in full at close().
    std::vector<std::vector<ExactNumber>> _exact_numbers;
    // By sheet, in the order added: the columns and default sizes that go into the sheet part
    // at close().
    std::vector<SheetLayout> _layouts;
    bool _has_layout_elements = false;
    bool _has_very_hidden = false;
    // The workbook part with the very hidden sheets marked so.
    QByteArray _with_very_hidden_sheets(const QByteArray &xml) const;
};
