/*
 * Keeps the sheets in three parallel lists: widget, name and lower-cased name. add keeps the lists
 * in step, so an index from find or index_of serves all three.
 */
#include "formula/sheetdirectory.h"

#include "formula/definednames.h"

#include <QTabWidget>
#include <QTableWidget>

SheetDirectory::SheetDirectory(const QTabWidget *tabs)
{
    if (!tabs)
        return;
    // Only tabs holding a QTableWidget are added, so a directory index can differ from the tab
    // index when other widgets sit among the tabs.
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *sheet = qobject_cast<QTableWidget *>(tabs->widget(i)))
            add(sheet, tabs->tabText(i));
    }
}

void SheetDirectory::add(QTableWidget *sheet, const QString &name)
{
    _sheets.append(sheet);
    _names.append(name);
    _lowered.append(name.toLower());
}

void SheetDirectory::add_without_formulas(QTableWidget *sheet, const QString &name)
{
    add(sheet, name);
    _without_formulas.append(sheet);
}

int SheetDirectory::index_of(const QTableWidget *sheet) const
{
    for (int i = 0; i < _sheets.size(); ++i) {
        if (_sheets[i] == sheet)
            return i;
    }
    return -1;
}

int SheetDirectory::find(QStringView name) const
{
    // Both sides are lower-cased for the comparison, and the scan runs in insertion order, so with
    // duplicate names the first sheet added wins.
    const QString lowered = name.toString().toLower();
    for (int i = 0; i < _lowered.size(); ++i) {
        if (_lowered[i] == lowered)
            return i;
    }
    return -1;
}

const FormulaTree *
SheetDirectory::defined_name(QStringView name, QStringView qualifier, int own) const
{
    if (!_defined_names)
        return nullptr;
    // An empty qualifier falls back to the formula's own sheet name. If `own` is out of range, the
    // lookup is made with an empty sheet.
    QStringView sheet = qualifier;
    if (sheet.isEmpty() && own >= 0 && own < _names.size())
        sheet = _names[own];
    return _defined_names->tree(_defined_names->find(name, sheet));
}
