#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The formula of one cell of a shared formula: the master cell's text with every relative
// reference moved by the cell's distance from the master, absolute ($) parts kept. The master is
// read once; each cell of its group then costs a copy of the text between its references.
class SharedFormula
{
public:
    // A column or a row of a reference, 0-based; -1 when the text names none.
    struct Part
    {
        bool absolute = false;
        int value = -1;
    };

    explicit SharedFormula(const QString &master);

    // The formula moved by these offsets, after `prefix` unless that is null, written over `out`:
    // a buffer the caller keeps from cell to cell, so that the text can be checked and counted
    // before a string of its own is made for it. A reference moved off the grid becomes #REF!,
    // as it would in the program that wrote the file.
    void shift_into(int row_offset, int column_offset, QChar prefix, QString *out) const;

    static QString shift(const QString &formula, int row_offset, int column_offset);

private:
    enum class Kind { literal, cell, columns, rows };
    // A run of the master's text copied as it is, or one reference with its one or two parts.
    struct Piece
    {
        Kind kind;
        int begin;
        int length;
        Part first;
        Part second;
    };

    // The parts of a reference after the move; false when it leaves the grid.
    static bool
    _moved(const Piece &piece, int row_offset, int column_offset, Part *first, Part *second);

    QString _master;
    std::vector<Piece> _pieces;
    // The most characters any move can make of it.
    std::int64_t _longest = 0;
};
