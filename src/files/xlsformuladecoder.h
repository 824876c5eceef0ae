#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class QTextCodec;

// Turns the token arrays of the legacy binary format (cell formulas, shared and array formulas,
// defined names) into formula text of the .xlsx grammar, without the leading "=". A token it
// cannot read exactly makes it give up with a reason rather than guess at the formula.
class XlsFormulaDecoder
{
public:
    // An entry of the workbook's list of external books.
    struct Book
    {
        enum class Kind { self, add_ins, external } kind = Kind::external;
        // The names of its EXTERNNAME records, in order.
        QStringList names;
    };
    // An entry of the later format's EXTERNSHEET: a book and a span of its sheets.
    struct SheetSpan
    {
        int book = 0;
        int first = 0;
        int last = 0;
    };

    // What the tokens refer to in the rest of the workbook.
    struct Workbook
    {
        // 5 for the Excel 5.0/95 format, 8 for Excel 97-2003.
        int version = 8;
        // Every sheet named in the workbook, in order (chart sheets and others included).
        QStringList sheets;
        // The defined names in the order of their records, as formulas name them.
        QStringList names;
        QVector<Book> books;
        QVector<SheetSpan> spans;
        const QTextCodec *codec = nullptr;
    };

    // How a cell's formula stands for something else: a tExp token naming the cell where a
    // shared or array formula's tokens are kept, or a tTbl token of a data table.
    struct Pointer
    {
        enum class Kind { none, shared_or_array, table } kind = Kind::none;
        int row = 0;
        int column = 0;
    };

    explicit XlsFormulaDecoder(const Workbook &workbook);

    // Decodes `tokens` for the cell at (row, column), the base that relative forms (tRefN, tAreaN)
    // count from; `extra` is the data after the tokens (array constants). True with the text,
    // or false with the reason in `problem`; `pointer`, when given, receives a lone tExp or tTbl.
    bool decode(const QByteArray &tokens,
                const QByteArray &extra,
                int row,
                int column,
                QString *text,
                QString *problem,
                Pointer *pointer = nullptr) const;

    // A sheet name as formulas write it: quoted where it is no plain name.
    static QString quote_sheet(const QString &name);
    static QString column_letters(int column);
    static QString error_text(int code);
    static QString number_text(double value);

private:
    const Workbook &_workbook;
};
