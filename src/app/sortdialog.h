#pragma once

#include "app/rowsorter.h"

#include <QDialog>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QComboBox;
class QVBoxLayout;
class SheetWidget;

// "Сортировка": sorts the selected block (or, for one selected cell, the block of filled cells
// around it) by one or more columns, each ascending or descending, its first row kept in place
// as a header or sorted with the others; one undo step.
class SortDialog : public QDialog
{
    Q_OBJECT

public:
    // Asks for the keys and sorts; nothing happens when the user cancels.
    static void sort(SheetWidget *sheet);

    // The keys chosen, in their order; the header's state.
    QVector<RowSorter::Key> keys() const;
    bool has_header() const;

private:
    // `names`: the block's columns as letters; `headers`: the first row's texts.
    SortDialog(QWidget *parent, const QStringList &names, const QStringList &headers, bool header);
    void _add_level();
    void _rename_columns();

    QStringList _names;
    QStringList _headers;
    QCheckBox *_header;
    QVBoxLayout *_levels;
    QVector<std::pair<QComboBox *, QComboBox *>> _level_boxes;
};
