#pragma once

#include <QVector>

class QHeaderView;

// How a header shows one row or column: its size, kept while it is hidden, and whether it is
// hidden. Deleted rows and columns take theirs along, so that undo shows them as they were.
class SectionLook
{
public:
    // The look of one section, its size also while it is hidden.
    static SectionLook of(QHeaderView *header, int section);
    static QVector<SectionLook> read(QHeaderView *header, const QVector<int> &sections);
    // Gives each section its look again, `looks` in the order of `sections`.
    static void
    show(QHeaderView *header, const QVector<int> &sections, const QVector<SectionLook> &looks);

    int size = 0;
    bool hidden = false;
};
