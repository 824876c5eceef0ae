#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class AtomicSaveFile;
class CellStyles;
class XlsxCellFormats;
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
    // A cell's text: a number cell when it comes back from the file as exactly this text, TRUE and
    // FALSE as booleans, a text cell otherwise, and always in a cell of the text format (@);
    // empty text writes nothing unless the cell has styles. Styles are the cell's bold, italic,
    // colours and number format; an empty map writes none.
    void write_text(int row, int col, const QString &text, const CellStyles &styles);
    void write_text(int row, int col, const QString &text);
    // A formula ("=..."), with the text the cell shows as its cached value. A formula the format
    // might not parse goes in as text.
    void write_formula(
        int row, int col, const QString &formula, const QString &shown, const CellStyles &styles);
    void write_formula(int row, int col, const QString &formula, const QString &shown);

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
    // Finishes the file and puts it in the target's place.
    void close();

private:
    void check_position(int row, int col) const;
    void _mark_cached_kinds();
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
};
