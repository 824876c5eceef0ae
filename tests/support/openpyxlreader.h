#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace test_support {

// The values a workbook file holds cached, as openpyxl reads them, for the cells that the lines of
// a file of expected values name: one line "Sheet!A1\tvalue" each, whole numbers without a point.
struct CachedValues
{
    QStringList lines;
    // A program that is missing, for the test to skip; else what went wrong, if anything.
    QString missing;
    QString failure;
};
CachedValues cached_values(const QString &workbook, const QString &expected_path);

// What a reading script of tests/data prints as JSON for a workbook, run by `python`; a null object
// with the reason in `missing` where python or openpyxl (the script exits 77) is missing.
QJsonObject script_json(const QString &python,
                        const QString &script,
                        const QString &workbook,
                        QString *missing);

} // namespace test_support
