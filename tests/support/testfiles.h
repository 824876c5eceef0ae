#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace test_support {

// A file of the source tree, such as "tests/data/xlsx/valid.xlsx".
QString source_file(const QString &relative);
// A workbook of tests/data/xlsx.
QString fixture(const QString &name);

// Everything a file holds, or nothing when it cannot be read.
QByteArray file_bytes(const QString &path);

// The lines of a file of expected values, each split at its tabs (the cell as "Sheet!A1" first);
// empty lines are left out, and an unreadable file gives none.
QList<QStringList> expected_lines(const QString &path);

// Everything in a folder, hidden files included.
QStringList folder_entries(const QString &folder);

} // namespace test_support
