#pragma once

#include <QString>

class QTableWidget;

// The figures the status bar shows for a sheet's selection: the sum, average and count of the
// numbers among the selected cells, and the status text made of them.
class SelectionSums
{
public:
    // Reads the cells of the sheet's selection; ranges of one selection never overlap, so every
    // cell is read once.
    explicit SelectionSums(const QTableWidget *sheet);

    // Selected positions, empty cells included.
    qint64 selected() const { return _selected; }
    // Cells among them whose text reads as a number.
    qint64 count() const { return _count; }
    double sum() const { return _sum; }

    // "Ячейка: B3", and for more than one selected cell the sum, average and count of the
    // numbers among them, shown as the current cell shows its number.
    static QString status(const QTableWidget *sheet);

    // A figure of the status bar, rounded to ten significant digits.
    static QString figure(double value);

private:
    qint64 _selected = 0;
    qint64 _count = 0;
    double _sum = 0.0;
};
