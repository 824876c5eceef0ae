#pragma once

// Helpers for the .xls tests: the fixtures made by make_fixtures.py and the CSV files in which
// LibreOffice wrote what it reads from them.

#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

namespace xls_test {

inline QString xls_fixture(const QString &name)
{
    return QStringLiteral(GRIDORA_SOURCE_DIR "/tests/data/xls/") + name;
}

// Rows of a CSV file as LibreOffice writes it: quoted fields may hold separators, quotes and
// line breaks.
inline QVector<QStringList> read_csv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size()
                && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row.append(field);
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

inline QString csv_cell(const QVector<QStringList> &rows, int row, int column)
{
    if (row >= rows.size() || column >= rows.at(row).size())
        return QString();
    return rows.at(row).at(column);
}

// Whether a value of ours is the one LibreOffice wrote.
inline bool same_value(const QString &ours, const QString &theirs)
{
    if (ours == theirs)
        return true;
    // LibreOffice writes a stored boolean as 1 or 0.
    if ((ours == QLatin1String("TRUE") && theirs == QLatin1String("1"))
        || (ours == QLatin1String("FALSE") && theirs == QLatin1String("0")))
        return true;
    bool ours_number = false;
    bool theirs_number = false;
    const double a = ours.toDouble(&ours_number);
    double b = theirs.toDouble(&theirs_number);
    // LibreOffice writes percentages and dates as the US locale shows them even among stored
    // values.
    if (theirs.endsWith(QLatin1Char('%'))) {
        b = theirs.chopped(1).toDouble(&theirs_number) / 100;
    }
    const QDate date = QDate::fromString(theirs, QStringLiteral("MM/dd/yyyy"));
    if (date.isValid()) {
        b = double(QDate(1899, 12, 30).daysTo(date));
        theirs_number = true;
    }
    return ours_number && theirs_number && a == b;
}

} // namespace xls_test
