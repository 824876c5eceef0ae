/*
 * Runs find and replace over the main window's sheets through CellSearch. Each action reads the
 * controls into Options and the current tab and cell into a Place, so every search goes on from
 * where the user stands, and a found place is reached by switching tab and moving the current
 * cell. Replacing builds SetCellsCommand changes that keep each cell's record and change only its
 * text and the formula derived from it, and pushes them on the window's undo stack. replace_all
 * groups its changes by sheet and puts those of several sheets under one parent command.
 */
#include "app/findreplacedialog.h"

#include "app/advancedgridoraapp.h"
#include "app/operationprogress.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/cellrecord.h"
#include "editing/setcellscommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <map>

FindReplaceDialog::FindReplaceDialog(AdvancedGridoraApp *window)
    : QDialog(window)
    , _window(window)
{
    setWindowTitle(QStringLiteral("Найти и заменить"));
    _find = new QLineEdit(this);
    _replace = new QLineEdit(this);
    _replace_label = new QLabel(QStringLiteral("Заменить на:"), this);
    _look_in = new QComboBox(this);
    // _options reads both combos by index, with 1 meaning Формулы and Вся книга, so the item order
    // must stay as it is.
    _look_in->addItems({QStringLiteral("Значения"), QStringLiteral("Формулы")});
    _scope = new QComboBox(this);
    _scope->addItems({QStringLiteral("Этот лист"), QStringLiteral("Вся книга")});
    _match_case = new QCheckBox(QStringLiteral("Учитывать регистр"), this);
    _whole_cell = new QCheckBox(QStringLiteral("Ячейка целиком"), this);
    _status = new QLabel(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Найти:"), _find);
    form->addRow(_replace_label, _replace);
    form->addRow(QStringLiteral("Искать в:"), _look_in);
    form->addRow(QStringLiteral("Область:"), _scope);
    form->addRow(_match_case);
    form->addRow(_whole_cell);

    _next_button = new QPushButton(QStringLiteral("Найти далее"), this);
    _previous_button = new QPushButton(QStringLiteral("Найти ранее"), this);
    _replace_button = new QPushButton(QStringLiteral("Заменить"), this);
    _replace_all_button = new QPushButton(QStringLiteral("Заменить все"), this);
    auto *close_button = new QPushButton(QStringLiteral("Закрыть"), this);
    // Enter in the dialog runs Найти далее.
    _next_button->setDefault(true);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {_next_button, _previous_button, _replace_button, _replace_all_button, close_button})
        buttons->addWidget(button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(_status);

    connect(_next_button, &QPushButton::clicked, this, [this] { find_next(); });
    connect(_previous_button, &QPushButton::clicked, this, [this] { find_previous(); });
    connect(_replace_button, &QPushButton::clicked, this, [this] { replace_current(); });
    connect(_replace_all_button, &QPushButton::clicked, this, [this] { replace_all(); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
}

void FindReplaceDialog::open_for(bool replace)
{
    // One dialog serves both Find and Replace; plain Find hides the replacing controls.
    _replace_label->setVisible(replace);
    _replace->setVisible(replace);
    _replace_button->setVisible(replace);
    _replace_all_button->setVisible(replace);
    setWindowTitle(replace ? QStringLiteral("Найти и заменить") : QStringLiteral("Найти"));
    _status->clear();
    // show keeps the dialog modeless, and raise with activateWindow bring it to the front when it
    // is already open.
    show();
    raise();
    activateWindow();
    _find->setFocus();
    // The old search text is selected, so typing replaces it.
    _find->selectAll();
}

CellSearch::Options FindReplaceDialog::_options() const
{
    CellSearch::Options options;
    options.text = _find->text();
    options.formulas = _look_in->currentIndex() == 1;
    options.whole_workbook = _scope->currentIndex() == 1;
    options.match_case = _match_case->isChecked();
    options.whole_cell = _whole_cell->isChecked();
    return options;
}

CellSearch::Place FindReplaceDialog::_current() const
{
    const SheetWidget *sheet = _window->current_sheet_widget();
    CellSearch::Place place;
    place.sheet = _window->tab_widget->currentIndex();
    // With no sheet widget the place is cell 0, 0 of the current tab, and a current row or column
    // of -1 is raised to 0.
    place.row = sheet ? std::max(sheet->currentRow(), 0) : 0;
    place.col = sheet ? std::max(sheet->currentColumn(), 0) : 0;
    return place;
}

void FindReplaceDialog::_go_to(const CellSearch::Place &place)
{
    QTabWidget *tabs = _window->tab_widget;
    // Switching the tab first makes current_sheet_widget return the found sheet.
    if (tabs->currentIndex() != place.sheet)
        tabs->setCurrentIndex(place.sheet);
    if (auto *sheet = _window->current_sheet_widget()) {
        sheet->setCurrentCell(place.row, place.col);
        sheet->scrollToItem(sheet->item(place.row, place.col));
    }
}

void FindReplaceDialog::_search(bool forward)
{
    if (SheetWidget *sheet = _window->current_sheet_widget())
        sheet->finish_editing();
    const std::optional<CellSearch::Place> found
        = CellSearch::next(_window->tab_widget, _options(), _current(), forward);
    if (!found) {
        _status->setText(QStringLiteral("Ничего не найдено"));
        return;
    }
    _status->clear();
    _go_to(*found);
}

void FindReplaceDialog::find_next()
{
    _search(true);
}

void FindReplaceDialog::find_previous()
{
    _search(false);
}

std::optional<QString> FindReplaceDialog::_replacement(const CellSearch::Place &place) const
{
    const auto *sheet
        = qobject_cast<const QTableWidget *>(_window->tab_widget->widget(place.sheet));
    // A tab that is no QTableWidget gives no replacement.
    if (!sheet)
        return std::nullopt;
    const CellRecord record = read_cell_record(sheet, place.row, place.col);
    // What the cell holds as typed is replaced in, whether it was found by its value or its
    // formula; a match in a formula's value alone changes nothing.
    const QString content = record.formula.isEmpty() ? record.text : record.formula;
    const QString after = CellSearch::replaced(content, _options(), _replace->text());
    // Equal text also skips a replacement that produces the same content, such as replacing "a"
    // with "a".
    if (after == content)
        return std::nullopt;
    return after;
}

void FindReplaceDialog::replace_current()
{
    const CellSearch::Place place = _current();
    const CellSearch::Options options = _options();
    // Only a current cell that still matches is replaced, so on any other cell the button just
    // moves on; either way it ends with find_next.
    if (CellSearch::matches(CellSearch::searched_text(_window->tab_widget, options, place),
                            options)) {
        if (const std::optional<QString> after = _replacement(place)) {
            auto *sheet = qobject_cast<SheetWidget *>(_window->tab_widget->widget(place.sheet));
            // before is the whole record and after a copy of it, so styles stay and only the text
            // and its formula change.
            SetCellsCommand::Change change{
                place.row, place.col, read_cell_record(sheet, place.row, place.col), CellRecord()};
            change.after = change.before;
            change.after.text = *after;
            // derive_formula decides from the new text whether the cell now holds a formula.
            change.after.formula = StyledFormulaWidgetItem::derive_formula(*after);
            _window->undo_stack->push(
                new SetCellsCommand(sheet, {change}, QStringLiteral("Заменить")));
        }
    }
    find_next();
}

void FindReplaceDialog::replace_all()
{
    if (SheetWidget *sheet = _window->current_sheet_widget())
        sheet->finish_editing();
    // Searching and reading the cells may be cancelled, leaving every cell as it was; writing
    // them may not.
    OperationProgress progress(_window, QStringLiteral("Замена…"));
    // A one-step phase stands until the search reports its own total; when done is 0 the phase is
    // started again with that total.
    progress.begin_phase(700, 1);
    const QVector<CellSearch::Place> found
        = CellSearch::all(_window->tab_widget, _options(), _window->tab_widget->currentIndex(),
                          [&progress](std::int64_t done, std::int64_t total) {
                              if (done == 0)
                                  progress.begin_phase(700, total);
                              return progress.advance(done);
                          });
    // A cancelled search returns before any cell is changed.
    if (progress.cancelled())
        return;
    progress.begin_phase(800, found.size());
    std::map<int, QVector<SetCellsCommand::Change>> by_sheet;
    int count = 0;
    // A cancel inside this loop also changes nothing, since no command is pushed until the loop
    // ends.
    for (const CellSearch::Place &place : found) {
        if (!progress.advance(count))
            return;
        const std::optional<QString> after = _replacement(place);
        // Places whose content would stay the same are dropped and not counted.
        if (!after)
            continue;
        const auto *sheet
            = qobject_cast<const QTableWidget *>(_window->tab_widget->widget(place.sheet));
        SetCellsCommand::Change change{place.row, place.col,
                                       read_cell_record(sheet, place.row, place.col), CellRecord()};
        change.after = change.before;
        change.after.text = *after;
        change.after.formula = StyledFormulaWidgetItem::derive_formula(*after);
        // std::map orders sheets by tab index, so the parent command's parts run sheet by sheet in
        // tab order.
        by_sheet[place.sheet].append(std::move(change));
        ++count;
    }
    // The count shows even when it is 0.
    _status->setText(QStringLiteral("Заменено: %1").arg(count));
    if (count == 0)
        return;
    const QString description = QStringLiteral("Заменить все");
    // From here on nothing checks for cancel.
    progress.begin_writing(1000, 1);
    if (by_sheet.size() == 1) {
        const auto &[index, changes] = *by_sheet.begin();
        _window->undo_stack->push(new SetCellsCommand(
            qobject_cast<SheetWidget *>(_window->tab_widget->widget(index)), changes, description));
        return;
    }
    // Cells of several sheets, one step: each sheet's changes a part of it.
    auto *command = new QUndoCommand(description);
    for (const auto &[index, changes] : by_sheet)
        new SetCellsCommand(qobject_cast<SheetWidget *>(_window->tab_widget->widget(index)),
                            changes, description, command);
    _window->undo_stack->push(command);
}
