#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

#include <memory>

class DefinedNames;
class WorkbookTables;
class FormulaTree;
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
    // A sheet whose every cell was just made by someone who saw that none holds a formula (the
    // opening of a text file): a recalculation need not look through its cells for formulas.
    void add_without_formulas(QTableWidget *sheet, const QString &name);
    bool holds_formulas(int index) const { return !_without_formulas.contains(_sheets[index]); }

    int size() const { return _sheets.size(); }
    QTableWidget *sheet(int index) const { return _sheets[index]; }
    const QString &name(int index) const { return _names[index]; }
    const QString &lowered_name(int index) const { return _lowered[index]; }
    int index_of(const QTableWidget *sheet) const;

    // Index of the first sheet whose lower-cased name equals the lower-cased `name`, or -1.
    int find(QStringView name) const;

    // The workbook's defined names, shared: a new set is a new object, so that a directory with
    // other names compares different.
    void set_defined_names(std::shared_ptr<const DefinedNames> names)
    {
        _defined_names = std::move(names);
    }
    const DefinedNames *defined_names() const { return _defined_names.get(); }
    // The formula of the name that a formula on sheet `own` (-1 for none) means by `name`, with
    // the sheet that `qualifier` names (Sheet!name) in place of its own when given; null when no
    // name is defined so or its formula is none of the language.
    const FormulaTree *defined_name(QStringView name, QStringView qualifier, int own) const;

    // The tables of the sheets, shared alike: new tables are a new object.
    void set_tables(std::shared_ptr<const WorkbookTables> tables) { _tables = std::move(tables); }
    const WorkbookTables *tables() const { return _tables.get(); }

    bool operator==(const SheetDirectory &other) const
    {
        return _sheets == other._sheets && _names == other._names
               && _defined_names == other._defined_names && _tables == other._tables;
    }
    bool operator!=(const SheetDirectory &other) const { return !(*this == other); }

private:
    QVector<QTableWidget *> _sheets;
    QVector<QString> _names;
    QVector<QString> _lowered;
    std::shared_ptr<const DefinedNames> _defined_names;
    std::shared_ptr<const WorkbookTables> _tables;
    QVector<const QTableWidget *> _without_formulas;
};
