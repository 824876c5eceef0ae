#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

class QTabWidget;
class QTableWidget;

// The workbook's sheets as references find them: the tabs in tab order with their names, looked
// up ignoring letter case, the first match in tab order winning.
class SheetDirectory
{
public:
    SheetDirectory() = default;
    explicit SheetDirectory(const QTabWidget *tabs);

    void add(QTableWidget *sheet, const QString &name);

    int size() const { return _sheets.size(); }
    QTableWidget *sheet(int index) const { return _sheets[index]; }
    const QString &name(int index) const { return _names[index]; }
    const QString &lowered_name(int index) const { return _lowered[index]; }
    int index_of(const QTableWidget *sheet) const;

    // Index of the first sheet whose lower-cased name equals the lower-cased `name`, or -1.
    int find(QStringView name) const;

    bool operator==(const SheetDirectory &other) const
    {
        return _sheets == other._sheets && _names == other._names;
    }
    bool operator!=(const SheetDirectory &other) const { return !(*this == other); }

private:
    QVector<QTableWidget *> _sheets;
    QVector<QString> _names;
    QVector<QString> _lowered;
};
