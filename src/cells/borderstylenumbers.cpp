/*
 * Maps border line styles to numbers and back through one list whose position is the number, with
 * slot 0 standing for no border.
 */
#include "cells/borderstylenumbers.h"

#include <QVector>

#include <algorithm>

namespace {
const QVector<QString> &numbered_styles()
{
    static const QVector<QString> styles = {
        QString(),
        QStringLiteral("thin"),
        QStringLiteral("medium"),
        QStringLiteral("dashed"),
        QStringLiteral("dotted"),
        QStringLiteral("thick"),
        QStringLiteral("double"),
        QStringLiteral("hair"),
        QStringLiteral("mediumDashed"),
        QStringLiteral("dashDot"),
        QStringLiteral("mediumDashDot"),
        QStringLiteral("dashDotDot"),
        QStringLiteral("mediumDashDotDot"),
        QStringLiteral("slantDashDot"),
    };
    return styles;
}
} // namespace

QString BorderStyleNumbers::style(int number)
{
    // Negative numbers, 0, and 14 or more give an empty text.
    return number > 0 && number < numbered_styles().size() ? numbered_styles().at(number)
                                                           : QString();
}

int BorderStyleNumbers::number(const QString &style)
{
    // indexOf gives -1 for an unknown name, which max turns into 0, the same as no border;
    // matching is exact, so "Thin" also gives 0.
    return style.isEmpty() ? 0 : std::max(0, int(numbered_styles().indexOf(style)));
}
