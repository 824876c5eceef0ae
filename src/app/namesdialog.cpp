/*
 * Builds the names dialog: a read-only table of the visible defined names above three fields and
 * the Add, Change and Delete buttons. _fill rebuilds the scope box and the table from the window's
 * names and records in _rows which name each row shows, since hidden names take no row. Selecting
 * a row copies its name into the fields through _show_selected. Each button reads the fields
 * through _read_fields, builds the whole new list of names and hands it to _apply, which pushes
 * one ChangeNamesCommand onto the window's undo stack and fills the table again.
 */
#include "app/namesdialog.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/definedname.h"
#include "editing/changenamescommand.h"
#include "formula/definednames.h"
#include "formula/formulaparser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Shown for a name whose scope is empty; it is always entry 0 of the scope box.
const QString workbook_scope = QStringLiteral("Книга");

} // namespace

NamesDialog::NamesDialog(AdvancedGridoraApp *window)
    : QDialog(window)
    , _window(window)
    , _list(new QTableWidget(0, 3, this))
    , _name(new QLineEdit(this))
    , _scope(new QComboBox(this))
    , _formula(new QLineEdit(this))
    , _add(new QPushButton(QStringLiteral("Добавить"), this))
    , _change(new QPushButton(QStringLiteral("Изменить"), this))
    , _delete(new QPushButton(QStringLiteral("Удалить"), this))
{
    setWindowTitle(QStringLiteral("Имена"));
    _list->setHorizontalHeaderLabels(
        {QStringLiteral("Имя"), QStringLiteral("Область"), QStringLiteral("Формула")});
    // The table only displays names, so every change goes through the fields and the checks in
    // _read_fields.
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setSelectionBehavior(QAbstractItemView::SelectRows);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->verticalHeader()->hide();
    _list->horizontalHeader()->setStretchLastSection(true);
    _formula->setPlaceholderText(QStringLiteral("=Лист1!$A$1:$B$10"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Имя:"), _name);
    fields->addRow(QStringLiteral("Область:"), _scope);
    fields->addRow(QStringLiteral("Формула:"), _formula);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(_add);
    buttons->addWidget(_change);
    buttons->addWidget(_delete);
    buttons->addStretch();
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_list);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(close);

    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Selection drives both the fields and whether Change and Delete are enabled.
    connect(_list, &QTableWidget::itemSelectionChanged, this, [this] { _show_selected(); });
    connect(_add, &QPushButton::clicked, this, [this] { _add_name(); });
    connect(_change, &QPushButton::clicked, this, [this] { _change_name(); });
    connect(_delete, &QPushButton::clicked, this, [this] { _delete_name(); });
    // _fill ends with _show_selected, which leaves Change and Delete disabled while no row is
    // selected.
    _fill();
    resize(560, 420);
}

void NamesDialog::_fill()
{
    // The scope entries follow the tabs as they are at each fill, in tab order after the workbook
    // entry.
    _scope->clear();
    _scope->addItem(workbook_scope);
    for (int i = 0; i < _window->tab_widget->count(); ++i)
        _scope->addItem(_window->tab_widget->tabText(i));
    const QVector<DefinedName> names = _window->defined_names();
    _rows.clear();
    _list->setRowCount(0);
    for (int i = 0; i < names.size(); ++i) {
        // Hidden names get no row, so row and name index can differ. Example: names A, hidden B, C
        // give two rows with _rows {0, 2}.
        if (names[i].hidden)
            continue;
        const int row = _list->rowCount();
        _list->insertRow(row);
        _list->setItem(row, 0, new QTableWidgetItem(names[i].name));
        _list->setItem(
            row, 1,
            new QTableWidgetItem(names[i].scope.isEmpty() ? workbook_scope : names[i].scope));
        // Formulas are stored without "=" and shown with it.
        _list->setItem(row, 2, new QTableWidgetItem(QLatin1Char('=') + names[i].formula));
        _rows.append(i);
    }
    _show_selected();
}

int NamesDialog::_selected() const
{
    const QList<QTableWidgetItem *> items = _list->selectedItems();
    if (items.isEmpty())
        return -1;
    const int row = items.first()->row();
    // An empty selection or a row beyond _rows both answer -1, which callers take as nothing
    // selected.
    return row >= 0 && row < _rows.size() ? _rows[row] : -1;
}

void NamesDialog::_show_selected()
{
    const int index = _selected();
    _change->setEnabled(index >= 0);
    _delete->setEnabled(index >= 0);
    if (index < 0)
        return;
    // The index is valid only while the window's list matches what _fill last read; _apply refills
    // after every change to keep them in step.
    const DefinedName name = _window->defined_names().at(index);
    _name->setText(name.name);
    // A sheet scope missing from the tabs gives -1 from findText, and the clamp shows the workbook
    // entry instead.
    const int scope = name.scope.isEmpty() ? 0 : _scope->findText(name.scope);
    _scope->setCurrentIndex(std::max(scope, 0));
    _formula->setText(QLatin1Char('=') + name.formula);
}

bool NamesDialog::_read_fields(int replaced, DefinedName *out)
{
    out->name = _name->text().trimmed();
    // Entry 0, the workbook, is stored as an empty scope.
    out->scope = _scope->currentIndex() > 0 ? _scope->currentText() : QString();
    QString formula = _formula->text().trimmed();
    // One leading "=" is dropped, so "= A1" and "A1" both store A1.
    if (formula.startsWith(QLatin1Char('=')))
        formula = formula.mid(1).trimmed();
    out->formula = formula;
    QString refusal = DefinedNames::refusal(out->name);
    const QVector<DefinedName> names = _window->defined_names();
    // Only the same name in the same scope clashes, letter case aside; a name under another sheet
    // passes. Skipping `replaced` lets a name be saved unchanged. The loop stops at the first
    // refusal, including one from DefinedNames::refusal.
    for (int i = 0; i < names.size() && refusal.isEmpty(); ++i) {
        if (i != replaced && names[i].name.compare(out->name, Qt::CaseInsensitive) == 0
            && names[i].scope.compare(out->scope, Qt::CaseInsensitive) == 0)
            refusal = out->scope.isEmpty()
                          ? QStringLiteral("Имя «%1» в книге уже есть.").arg(out->name)
                          : QStringLiteral("Имя «%1» на листе «%2» уже есть.")
                                .arg(out->name, out->scope);
    }
    // The checks run in order and only the first refusal reaches the user.
    if (refusal.isEmpty() && formula.isEmpty())
        refusal = QStringLiteral("Укажите, что означает имя: диапазон, число или формулу.");
    // The parse sees the formula without "=", while the message quotes the field as typed.
    if (refusal.isEmpty() && !FormulaParser::parse(formula))
        refusal = QStringLiteral("«%1» — не формула.").arg(_formula->text().trimmed());
    if (refusal.isEmpty())
        return true;
    QMessageBox::warning(this, QStringLiteral("Имена"), refusal);
    return false;
}

void NamesDialog::_apply(const QVector<DefinedName> &after, const QString &description)
{
    // The command receives the list as it stands and the complete new list, not the single change.
    _window->undo_stack->push(new ChangeNamesCommand(_window->current_sheet_widget(),
                                                     _window->defined_names(), after, description));
    _fill();
}

void NamesDialog::_add_name()
{
    DefinedName name;
    if (!_read_fields(-1, &name))
        return;
    QVector<DefinedName> names = _window->defined_names();
    names.append(name);
    _apply(names, QStringLiteral("Добавление имени %1").arg(name.name));
}

void NamesDialog::_change_name()
{
    const int index = _selected();
    DefinedName name;
    if (index < 0 || !_read_fields(index, &name))
        return;
    QVector<DefinedName> names = _window->defined_names();
    // The hidden flag is not among the fields, so it is kept from the name being replaced.
    name.hidden = names[index].hidden;
    names[index] = name;
    _apply(names, QStringLiteral("Изменение имени %1").arg(name.name));
}

void NamesDialog::_delete_name()
{
    const int index = _selected();
    if (index < 0)
        return;
    QVector<DefinedName> names = _window->defined_names();
    const QString gone = names[index].name;
    // The index comes from _rows, so it points into the full list, hidden names included.
    names.remove(index);
    _apply(names, QStringLiteral("Удаление имени %1").arg(gone));
}
