#include "app/advancedgridoraapp.h"

#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "editing/changestylecommand.h"
#include "formula/expressionevaluator.h"
#include "formula/recalculator.h"
#include "formula/sheetdirectory.h"
#include "formula/workbookformulas.h"
#include "gridoraversion.h"

#include <QAction>
#include <QBrush>
#include <QColorDialog>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

namespace {
const QString title_suffix = QStringLiteral(" - Gridora v" GRIDORA_VERSION);
}

AdvancedGridoraApp::AdvancedGridoraApp()
    : QMainWindow(nullptr)
{
    undo_stack = new QUndoStack(this);
    current_file_path = QString();
    _is_recalculating = false;
    // The evaluator of a bare arithmetic expression. Formulas themselves run as programs that
    // CompiledFormula reads once per text; the evaluator holds no state, so they need no instance.
    aeval = std::make_unique<ExpressionEvaluator>();
    sheet_count = 0;
    init_ui();
}

AdvancedGridoraApp::~AdvancedGridoraApp()
{
    // Commands refer to sheets; they must go before the sheets do.
    undo_stack->clear();
}

void AdvancedGridoraApp::init_ui()
{
    setGeometry(100, 100, 1200, 800);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("gridora")));

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);

    formula_bar = new QLineEdit(central);
    formula_bar->setPlaceholderText(QStringLiteral("Введите значение или формулу..."));
    layout->addWidget(formula_bar);

    tab_widget = new QTabWidget(central);
    tab_widget->setTabsClosable(true);
    tab_widget->setDocumentMode(true);
    tab_widget->setMovable(true);
    layout->addWidget(tab_widget, 1);

    create_actions();
    create_menu_bar();
    create_tool_bars();
    create_status_bar();
    setup_connections();

    new_file();
}

void AdvancedGridoraApp::new_file()
{
    // A cell editor still open commits its text as its sheet's tab goes. That edit belongs to the
    // history being discarded, so the tabs go before the history does.
    tab_widget->clear();
    undo_stack->clear();
    sheet_count = 0;
    add_new_sheet();
    current_file_path = QString();
    setWindowTitle(QStringLiteral("Новый файл") + title_suffix);
}

SheetWidget *AdvancedGridoraApp::current_sheet_widget() const
{
    return qobject_cast<SheetWidget *>(tab_widget->currentWidget());
}

SheetWidget *AdvancedGridoraApp::add_new_sheet(const QString &name)
{
    auto *sheet = new SheetWidget(this);
    sheet->setRowCount(50);
    sheet->setColumnCount(26);
    connect(sheet, &QTableWidget::itemSelectionChanged, this,
            &AdvancedGridoraApp::update_ui_on_selection);
    connect(sheet, &QTableWidget::cellChanged, this,
            [this, sheet](int row, int col) { on_cell_changed(row, col, sheet); });
    update_headers(sheet);

    ++sheet_count;
    const QString base
        = name.isEmpty() ? QStringLiteral("Лист") + QString::number(sheet_count) : name;
    QStringList taken;
    for (int i = 0; i < tab_widget->count(); ++i)
        taken.append(tab_widget->tabText(i));
    QString candidate = base;
    for (int n = 1; taken.contains(candidate, Qt::CaseSensitive); ++n)
        candidate = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');

    const int index = tab_widget->addTab(sheet, candidate);
    tab_widget->setCurrentIndex(index);
    return sheet;
}

void AdvancedGridoraApp::update_headers(SheetWidget *table)
{
    if (!table)
        table = current_sheet_widget();
    if (!table)
        return;
    QStringList labels;
    const int columns = table->columnCount();
    labels.reserve(columns);
    for (int col = 0; col < columns; ++col)
        labels.append(CellAddress::column_name(col));
    table->setHorizontalHeaderLabels(labels);
}

void AdvancedGridoraApp::create_actions()
{
    QStyle *own_style = style();

    undo_action = undo_stack->createUndoAction(this, QStringLiteral("&Отменить"));
    undo_action->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo"),
                                          own_style->standardIcon(QStyle::SP_ArrowBack)));
    undo_action->setShortcut(QKeySequence::Undo);

    redo_action = undo_stack->createRedoAction(this, QStringLiteral("&Повторить"));
    redo_action->setIcon(QIcon::fromTheme(QStringLiteral("edit-redo"),
                                          own_style->standardIcon(QStyle::SP_ArrowForward)));
    redo_action->setShortcut(QKeySequence::Redo);

    new_action
        = new QAction(own_style->standardIcon(QStyle::SP_FileIcon), QStringLiteral("&Новый"), this);
    open_action = new QAction(own_style->standardIcon(QStyle::SP_DirOpenIcon),
                              QStringLiteral("&Открыть..."), this);
    save_action = new QAction(own_style->standardIcon(QStyle::SP_DialogSaveButton),
                              QStringLiteral("&Сохранить"), this);
    exit_action = new QAction(QStringLiteral("&Выход"), this);
    add_sheet_action = new QAction(own_style->standardIcon(QStyle::SP_FileDialogNewFolder),
                                   QStringLiteral("Добавить лист"), this);
    rename_sheet_action = new QAction(QStringLiteral("Переименовать лист"), this);
    bold_action = new QAction(QIcon::fromTheme(QStringLiteral("format-text-bold")),
                              QStringLiteral("Жирный"), this);
    bold_action->setCheckable(true);
    italic_action = new QAction(QIcon::fromTheme(QStringLiteral("format-text-italic")),
                                QStringLiteral("Курсив"), this);
    italic_action->setCheckable(true);
    text_color_action = new QAction(QIcon::fromTheme(QStringLiteral("format-text-color")),
                                    QStringLiteral("Цвет текста"), this);
    bg_color_action = new QAction(QIcon::fromTheme(QStringLiteral("format-fill-color")),
                                  QStringLiteral("Цвет фона"), this);
}

void AdvancedGridoraApp::create_menu_bar()
{
    QMenu *file_menu = menuBar()->addMenu(QStringLiteral("&Файл"));
    file_menu->addAction(new_action);
    file_menu->addAction(open_action);
    file_menu->addAction(save_action);
    file_menu->addSeparator();
    file_menu->addAction(exit_action);

    QMenu *edit_menu = menuBar()->addMenu(QStringLiteral("&Правка"));
    edit_menu->addAction(undo_action);
    edit_menu->addAction(redo_action);
    edit_menu->addSeparator();
    edit_menu->addAction(add_sheet_action);
    edit_menu->addAction(rename_sheet_action);
}

void AdvancedGridoraApp::create_tool_bars()
{
    QToolBar *file_bar = addToolBar(QStringLiteral("Файл"));
    file_bar->addAction(new_action);
    file_bar->addAction(open_action);
    file_bar->addAction(save_action);
    file_bar->addAction(add_sheet_action);

    QToolBar *edit_bar = addToolBar(QStringLiteral("Правка"));
    edit_bar->addAction(undo_action);
    edit_bar->addAction(redo_action);

    QToolBar *format_bar = addToolBar(QStringLiteral("Форматирование"));
    format_bar->addAction(bold_action);
    format_bar->addAction(italic_action);
    format_bar->addSeparator();
    format_bar->addAction(text_color_action);
    format_bar->addAction(bg_color_action);
}

void AdvancedGridoraApp::create_status_bar()
{
    status_bar = new QStatusBar(this);
    setStatusBar(status_bar);

    _site_label = new QLabel(QStringLiteral("Gridora — табличный редактор"), status_bar);
    _site_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_bar->addWidget(_site_label);

    _maker_label = new QLabel(QStringLiteral("Проект Gridora"), status_bar);
    _maker_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_bar->addPermanentWidget(_maker_label);
}

void AdvancedGridoraApp::setup_connections()
{
    connect(formula_bar, &QLineEdit::returnPressed, this,
            &AdvancedGridoraApp::update_cell_from_formula_bar);
    connect(tab_widget, &QTabWidget::tabCloseRequested, this, &AdvancedGridoraApp::close_sheet);
    connect(tab_widget, &QTabWidget::currentChanged, this,
            [this](int) { update_ui_on_selection(); });
    // The undo and redo actions came from the stack already wired to it, with their enabled
    // state following canUndo and canRedo.
    connect(new_action, &QAction::triggered, this, [this] { new_file(); });
    // The triggered flag is no path and no sheet name.
    connect(open_action, &QAction::triggered, this, [this] { open_file(); });
    connect(save_action, &QAction::triggered, this, [this] { save_file(); });
    connect(exit_action, &QAction::triggered, this, &QWidget::close);
    connect(add_sheet_action, &QAction::triggered, this, [this] { add_new_sheet(); });
    connect(rename_sheet_action, &QAction::triggered, this, [this] { rename_current_sheet(); });
    connect(bold_action, &QAction::triggered, this, &AdvancedGridoraApp::set_bold);
    connect(italic_action, &QAction::triggered, this, &AdvancedGridoraApp::set_italic);
    connect(text_color_action, &QAction::triggered, this, [this] { set_text_color(); });
    connect(bg_color_action, &QAction::triggered, this, [this] { set_bg_color(); });
}

QString AdvancedGridoraApp::coords_to_cell(int row, int col)
{
    return CellAddress::name(row, col);
}

std::pair<int, int> AdvancedGridoraApp::cell_to_coords(const QString &cell_str)
{
    const auto position = CellAddress::parse(cell_str);
    if (!position)
        throw CellAddressError();
    return *position;
}

StyledFormulaWidgetItem *
AdvancedGridoraApp::_get_or_create_styled_item(int row, int col, QTableWidget *table)
{
    QTableWidgetItem *existing = table->item(row, col);
    if (auto *styled = dynamic_cast<StyledFormulaWidgetItem *>(existing))
        return styled;
    auto *item = new StyledFormulaWidgetItem(existing ? existing->text() : QString());
    // Replacing an item is no edit by the user: nothing may record it.
    const QSignalBlocker blocker(table);
    table->setItem(row, col, item);
    return item;
}

void AdvancedGridoraApp::apply_styles(StyledFormulaWidgetItem *item)
{
    QFont font;
    font.setBold(item->styles.bold());
    font.setItalic(item->styles.italic());
    item->setFont(font);

    const QString text_color = item->styles.text_color();
    const QString bg_color = item->styles.bg_color();
    item->setForeground(QBrush(text_color.isEmpty() ? QColor(Qt::black) : QColor(text_color)));
    item->setBackground(QBrush(bg_color.isEmpty() ? QColor(Qt::white) : QColor(bg_color)));
}

void AdvancedGridoraApp::close_sheet(int index)
{
    if (tab_widget->count() > 1) {
        // The sheet stays alive, hidden: commands on the undo stack may still act on it.
        tab_widget->removeTab(index);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Внимание"),
                         QStringLiteral("Нельзя закрыть последний лист."));
}

void AdvancedGridoraApp::rename_current_sheet()
{
    const int index = tab_widget->currentIndex();
    if (index < 0)
        return;
    bool accepted = false;
    const QString new_name = QInputDialog::getText(this, QStringLiteral("Переименовать лист"),
                                                   QStringLiteral("Новое имя:"), QLineEdit::Normal,
                                                   tab_widget->tabText(index), &accepted);
    if (!accepted || new_name.isEmpty())
        return;
    for (int i = 0; i < tab_widget->count(); ++i) {
        if (i != index && tab_widget->tabText(i) == new_name) {
            QMessageBox::warning(this, QStringLiteral("Ошибка"),
                                 QStringLiteral("Лист с именем '") + new_name
                                     + QStringLiteral("' уже существует."));
            return;
        }
    }
    tab_widget->setTabText(index, new_name);
    // References name sheets by their tab text: the new name may make some of them resolve.
    recalculate_all_sheets();
}

QString AdvancedGridoraApp::evaluate_formula(const QString &formula_str, SheetWidget *sheet)
{
    return _formulas().evaluate_formula(formula_str, sheet);
}

QString AdvancedGridoraApp::_evaluate_functions(const QString &expression, SheetWidget *sheet)
{
    return _formulas().evaluate_functions(expression, sheet);
}

double AdvancedGridoraApp::_get_value_from_cell_str(const QString &cell_str,
                                                    const QString &sheet_name,
                                                    SheetWidget *sheet)
{
    return _formulas().cell_value(cell_str, sheet_name, sheet);
}

QVector<std::pair<int, int>> AdvancedGridoraApp::_get_cells_in_range(const QString &start_cell,
                                                                     const QString &end_cell,
                                                                     SheetWidget *sheet)
{
    return WorkbookFormulas::cells_in_range(start_cell, end_cell, sheet);
}

WorkbookFormulas AdvancedGridoraApp::_formulas() const
{
    return WorkbookFormulas(tab_widget, _is_recalculating, _recalculator.get());
}

void AdvancedGridoraApp::recalculate_all_sheets()
{
    if (_is_recalculating)
        return;
    if (!_recalculator)
        _recalculator = std::make_unique<Recalculator>();
    _is_recalculating = true;
    _recalculator->run(SheetDirectory(tab_widget));
    _is_recalculating = false;
    update_ui_on_selection();
}

void AdvancedGridoraApp::update_ui_on_selection()
{
    SheetWidget *sheet = current_sheet_widget();
    if (!formula_bar || !bold_action || !italic_action)
        return;
    if (!sheet || sheet->selectedItems().isEmpty()) {
        formula_bar->clear();
        bold_action->setChecked(false);
        italic_action->setChecked(false);
        return;
    }
    const QTableWidgetItem *item = sheet->item(sheet->currentRow(), sheet->currentColumn());
    if (!item)
        return;
    if (const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item)) {
        formula_bar->setText(styled->formula.isEmpty() ? styled->text() : styled->formula);
        bold_action->setChecked(styled->styles.bold());
        italic_action->setChecked(styled->styles.italic());
    } else {
        formula_bar->setText(item->text());
        bold_action->setChecked(false);
        italic_action->setChecked(false);
    }
    if (status_bar) {
        status_bar->showMessage(QStringLiteral("Ячейка: ")
                                + coords_to_cell(item->row(), item->column()));
    }
}

void AdvancedGridoraApp::on_cell_changed(int row, int col, SheetWidget *sheet)
{
    // The recalculation writes values while the flag is set; those writes are no edits.
    if (!sheet || _is_recalculating)
        return;
    const QTableWidgetItem *edited = sheet->item(row, col);
    const QString new_text = edited ? edited->text() : QString();
    const QString old_text = sheet->_current_cell_text;
    if (new_text != old_text)
        undo_stack->push(new ChangeCellCommand(sheet, row, col, old_text, new_text));
    // Without a push the typed text stays as it is, but the cell still becomes a styled item.
    StyledFormulaWidgetItem *item = _get_or_create_styled_item(row, col, sheet);
    item->formula = StyledFormulaWidgetItem::derive_formula(new_text);
}

void AdvancedGridoraApp::update_cell_from_formula_bar()
{
    SheetWidget *sheet = current_sheet_widget();
    if (!sheet || sheet->selectedItems().isEmpty())
        return;
    const int row = sheet->currentRow();
    const int col = sheet->currentColumn();
    if (row < 0 || col < 0)
        return;
    // For a formula cell this is its value, which differs from the formula the bar shows.
    const QTableWidgetItem *current = sheet->item(row, col);
    const QString old_text = current ? current->text() : QString();
    const QString new_text = formula_bar->text();
    // A formula cell whose value happens to equal the new text still loses its formula: that
    // must be a change the user can undo, not a silent one.
    const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(current);
    const bool formula_changes
        = styled && styled->formula != StyledFormulaWidgetItem::derive_formula(new_text);
    if (new_text != old_text || formula_changes)
        undo_stack->push(new ChangeCellCommand(sheet, row, col, old_text, new_text));
    StyledFormulaWidgetItem *item = _get_or_create_styled_item(row, col, sheet);
    item->formula = StyledFormulaWidgetItem::derive_formula(new_text);
}

void AdvancedGridoraApp::set_bold(bool checked)
{
    _change_style(CellStyles::bold_key, checked, QStringLiteral("Полужирный"));
}

void AdvancedGridoraApp::set_italic(bool checked)
{
    _change_style(CellStyles::italic_key, checked, QStringLiteral("Курсив"));
}

void AdvancedGridoraApp::set_text_color()
{
    // The colour comes first: the sheet and its selection are read once the dialog has closed.
    const QColor color = QColorDialog::getColor();
    if (color.isValid())
        _change_style(CellStyles::text_color_key, color.name(), QStringLiteral("Цвет текста"));
}

void AdvancedGridoraApp::set_bg_color()
{
    const QColor color = QColorDialog::getColor();
    if (color.isValid())
        _change_style(CellStyles::bg_color_key, color.name(), QStringLiteral("Цвет фона"));
}

void AdvancedGridoraApp::_change_style(const QString &key,
                                       const QVariant &value,
                                       const QString &description)
{
    if (auto *command = ChangeStyleCommand::for_selection(
            current_sheet_widget(), ChangeStyleCommand::setting(key, value), description))
        undo_stack->push(command);
}

void AdvancedGridoraApp::open_file(const QString &path)
{
    // The history goes only when another workbook replaces this one: a cancelled dialog or a
    // failed read leaves the workbook, and with it its history, as it was.
    QString chosen = path;
    if (chosen.isEmpty())
        chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть файл"), QString(),
                                              QStringLiteral("Gridora Files (*.xlsx *.xls)"));
    if (chosen.isEmpty())
        return;
    WorkbookFiles::open(*this, chosen);
}

void AdvancedGridoraApp::save_file()
{
    if (!current_file_path.isEmpty())
        _perform_save(current_file_path);
    else
        save_file_as();
}

void AdvancedGridoraApp::save_file_as()
{
    const QString path
        = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить файл как..."), QString(),
                                       QStringLiteral("Gridora Files (*.xlsx)"));
    if (path.isEmpty())
        return;
    _perform_save(path);
}

void AdvancedGridoraApp::_perform_save(const QString &path)
{
    WorkbookFiles::save(*this, path);
}
