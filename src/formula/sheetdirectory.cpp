#include "formula/sheetdirectory.h"

#include <QTabWidget>
#include <QTableWidget>

SheetDirectory::SheetDirectory(const QTabWidget *tabs)
{
    if (!tabs)
        return;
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
    const QString lowered = name.toString().toLower();
    for (int i = 0; i < _lowered.size(); ++i) {
        if (_lowered[i] == lowered)
            return i;
    }
    return -1;
}
