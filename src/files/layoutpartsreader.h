#pragma once

#include "cells/sheetlayout.h"

#include <QString>
#include <QVector>

class XlsxPackage;

// Reads the parts that a sheet's layout refers to beside its own part: the notes of a comments
// part, and the differential styles (the looks of conditional formats) of the styles part. A
// broken one of these parts costs only what it holds; the workbook still opens.
class LayoutPartsReader
{
public:
    // Appends the notes of a comments part to the layout.
    static void read_notes(XlsxPackage &package, const QString &part, SheetLayout *layout);

    // One differential style: what a conditional format shows.
    struct Look
    {
        QString fill_color;
        QString font_color;
        bool bold = false;
        bool italic = false;
        QString underline;
        bool strike = false;
        SheetLayout::ConditionalRule::Edge left_edge;
        SheetLayout::ConditionalRule::Edge right_edge;
        SheetLayout::ConditionalRule::Edge top_edge;
        SheetLayout::ConditionalRule::Edge bottom_edge;
        QString number_format;

        // Gives a rule this look.
        void apply_to(SheetLayout::ConditionalRule *rule) const;
    };
    static QVector<Look> read_looks(XlsxPackage &package, const QString &part);
};
