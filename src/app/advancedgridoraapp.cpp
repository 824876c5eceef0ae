#include "app/advancedgridoraapp.h"

#include "app/arrayformulas.h"
#include "app/autosum.h"
#include "app/cellcommit.h"
#include "app/celllookbar.h"
#include "app/conditionalrulesmove.h"
#include "app/csvsavedialog.h"
#include "app/findreplacedialog.h"
#include "app/formulapointer.h"
#include "app/heaptrim.h"
#include "app/layoutactions.h"
#include "app/namebox.h"
#include "app/namesdialog.h"
#include "app/removesheetcommand.h"
#include "app/selectionsums.h"
#include "app/selectivepaste.h"
#include "app/sheetfill.h"
#include "app/sheetwidget.h"
#include "app/showntext.h"
#include "app/sortdialog.h"
#include "app/tablepaste.h"
#include "app/workbookfiles.h"
#include "app/wrappedrows.h"
#include "cells/arraypart.h"
#include "cells/celladdress.h"
#include "cells/keptvalue.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "editing/changestylecommand.h"
#include "editing/commandbase.h"
#include "formula/definednames.h"
#include "formula/expressionevaluator.h"
#include "formula/formulafunctions.h"
#include "formula/formulaparser.h"
#include "formula/formulashift.h"
#include "formula/numbertext.h"
#include "formula/recalculator.h"
#include "formula/referencerewriter.h"
#include "formula/sheetdirectory.h"
#include "formula/typedvalue.h"
#include "formula/workbookformulas.h"
#include "formula/workbooktables.h"
#include "gridoraversion.h"

#include <QAction>
#include <QBrush>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <functional>

namespace {
const QString title_suffix = QStringLiteral(" - Gridora v" GRIDORA_VERSION);

// The longest sheet name that workbook files hold.
constexpr int max_sheet_name_length = 31;

// Why a workbook file cannot hold a sheet of this name, or nothing when it can. The length counts
// UTF-16 units, never fewer than characters, so the name fits however a reader counts.
QString sheet_name_fault(const QString &name)
{
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    for (const QChar character : name) {
        if (forbidden.contains(character))
            return QStringLiteral("Имя листа не может содержать знаки : \\ / ? * [ ].");
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("Имя листа не может начинаться или кончаться апострофом (').");
    if (name.size() > max_sheet_name_length)
        return QStringLiteral("Имя листа не может быть длиннее %1 знака.")
            .arg(max_sheet_name_length);
    return QString();
}

// Qt's own file and colour dialogs: they speak the language of the loaded translations on every
// platform, where a native one may not.
const QFileDialog::Options dialog_options = QFileDialog::DontUseNativeDialog;
} // namespace

AdvancedGridoraApp::AdvancedGridoraApp()
    : QMainWindow(nullptr)
{
    undo_stack = new QUndoStack(this);
    current_file_path = QString();
    default_font_name.clear();
    default_font_size = 0;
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
    // An editor left open would close as its sheet goes, when this window is only a QWidget and
    // can be asked nothing; nothing typed there is wanted once the window goes.
    for (SheetWidget *sheet : findChildren<SheetWidget *>())
        sheet->cancel_editing();
    // Its event filters read this window, which is only a QWidget once this destructor is done.
    delete _formula_pointer;
    _formula_pointer = nullptr;
    // A cell editor still open commits as its sheet goes, and the current tab changes as tabs
    // go: by then this window can take neither.
    disconnect(tab_widget, nullptr, this, nullptr);
    const QList<SheetWidget *> sheets = findChildren<SheetWidget *>();
    for (SheetWidget *sheet : sheets)
        disconnect(sheet, nullptr, this, nullptr);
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
    name_box = new NameBox(this, central);
    auto *bar_row = new QHBoxLayout;
    bar_row->addWidget(name_box);
    bar_row->addWidget(formula_bar, 1);
    layout->addLayout(bar_row);

    tab_widget = new QTabWidget(central);
    tab_widget->setTabsClosable(true);
    tab_widget->setDocumentMode(true);
    tab_widget->setMovable(true);
    layout->addWidget(tab_widget, 1);
    _formula_pointer = new FormulaPointer(this, formula_bar);

    create_actions();
    create_menu_bar();
    create_tool_bars();
    create_status_bar();
    setup_connections();
    // Merging, frozen panes and hidden sheets add their own entries to the menus made above.
    new LayoutActions(this);

    new_file();
}

void AdvancedGridoraApp::new_file()
{
    if (!ask_to_save_changes())
        return;
    for (int i = 0; i < tab_widget->count(); ++i)
        _removed_sheets.append(qobject_cast<SheetWidget *>(tab_widget->widget(i)));
    // A cell editor still open commits its text as its sheet's tab goes. That edit belongs to the
    // history being discarded, so the tabs go before the history does.
    tab_widget->clear();
    undo_stack->clear();
    // What the last run kept about the old sheets is of no use to the new one.
    _recalculator.reset();
    set_defined_names({});
    _release_removed_sheets();
    sheet_count = 0;
    add_new_sheet();
    current_file_path = QString();
    imported_file_path = QString();
    undo_stack->setClean();
    _update_title();
    HeapTrim::request();
}

void AdvancedGridoraApp::_replace_sheets(const QVector<std::pair<SheetWidget *, QString>> &sheets,
                                         std::unique_ptr<Recalculator> recalculator)
{
    for (int i = 0; i < tab_widget->count(); ++i)
        _removed_sheets.append(qobject_cast<SheetWidget *>(tab_widget->widget(i)));
    tab_widget->clear();
    undo_stack->clear();
    _recalculator = std::move(recalculator);
    _release_removed_sheets();
    set_defined_names({});
    {
        // Each tab added would become current in turn, each time redrawing the bar and the
        // feedback for a sheet the user never sees; only the last one counts.
        const QSignalBlocker blocker(tab_widget);
        // The bar lays out its tabs again for each tab's close button. Tabs hidden until all are
        // in take no part in the sizes, and the names, given while the bar is hidden, are laid
        // out once.
        QTabBar *bar = tab_widget->tabBar();
        const bool bar_hidden = bar->isHidden();
        bar->hide();
        for (const auto &sheet : sheets)
            bar->setTabVisible(tab_widget->addTab(sheet.first, QString()), false);
        for (int i = 0; i < sheets.size(); ++i) {
            tab_widget->setTabText(i, sheets.at(i).second);
            bar->setTabVisible(i, true);
        }
        tab_widget->setCurrentIndex(tab_widget->count() - 1);
        if (!bar_hidden)
            bar->show();
    }
    sheet_count = sheets.size();
    update_ui_on_selection();
    HeapTrim::request();
}

void AdvancedGridoraApp::_release_removed_sheets()
{
    if (_removed_sheets.isEmpty())
        return;
    QSet<const QTableWidget *> in_use;
    std::function<void(const QUndoCommand *)> collect = [&](const QUndoCommand *command) {
        if (const auto *own = dynamic_cast<const CommandBase *>(command))
            in_use.insert(own->sheet);
        for (int i = 0; i < command->childCount(); ++i)
            collect(command->child(i));
    };
    for (int i = 0; i < undo_stack->count(); ++i)
        collect(undo_stack->command(i));
    QVector<QPointer<SheetWidget>> kept;
    for (const QPointer<SheetWidget> &sheet : qAsConst(_removed_sheets)) {
        if (!sheet)
            continue;
        // A sheet back in the tabs (its closing undone) stays listed: a redo takes it out again.
        if (in_use.contains(sheet.data()) || tab_widget->indexOf(sheet) >= 0) {
            kept.append(sheet);
            continue;
        }
        // Later, not now: the sheet may be on the call stack, e.g. committing an open editor.
        sheet->deleteLater();
    }
    _removed_sheets = kept;
}

SheetWidget *AdvancedGridoraApp::current_sheet_widget() const
{
    return qobject_cast<SheetWidget *>(tab_widget->currentWidget());
}

SheetWidget *AdvancedGridoraApp::_make_sheet()
{
    auto *sheet = new SheetWidget(this);
    sheet->setRowCount(50);
    sheet->setColumnCount(26);
    connect(sheet, &QTableWidget::itemSelectionChanged, this,
            &AdvancedGridoraApp::update_ui_on_selection);
    // The current cell can move inside the selection without changing it.
    connect(sheet, &QTableWidget::currentCellChanged, this,
            &AdvancedGridoraApp::update_ui_on_selection);
    connect(sheet, &QTableWidget::cellChanged, this,
            [this, sheet](int row, int col) { on_cell_changed(row, col, sheet); });
    update_headers(sheet);
    apply_default_font(sheet);
    // A wrapped cell's new text may need more or fewer lines, whichever way it came.
    connect(sheet->model(), &QAbstractItemModel::dataChanged, sheet,
            [sheet](const QModelIndex &top_left, const QModelIndex &bottom_right) {
                WrappedRows::fit_changed(sheet, top_left, bottom_right);
            });
    return sheet;
}

void AdvancedGridoraApp::apply_default_font(QTableWidget *sheet) const
{
    if (default_font_name.isEmpty())
        return;
    QFont font(default_font_name);
    font.setPointSizeF(default_font_size > 0 ? default_font_size : 11);
    sheet->setFont(font);
}

SheetWidget *AdvancedGridoraApp::add_new_sheet(const QString &name)
{
    SheetWidget *sheet = _make_sheet();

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
    save_as_action = new QAction(QStringLiteral("Сохранить &как…"), this);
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

    const std::pair<const char *, const char *> formats[] = {
        {"Общий", ""},
        {"Числовой (2 знака)", "0.00"},
        // The rouble after a non-breaking space, in the form other programs read back.
        {"Денежный (₽)", "#,##0.00\\ \"₽\""},
        {"Процентный", "0%"},
        {"Дата", "dd.mm.yyyy"},
        {"Время", "hh:mm:ss"},
        {"Текстовый", "@"},
    };
    for (const auto &[text, code] : formats) {
        auto *action = new QAction(QString::fromUtf8(text), this);
        action->setData(QString::fromUtf8(code));
        number_format_actions.append(action);
    }
    more_decimals_action = new QAction(QStringLiteral("Увеличить разрядность"), this);
    fewer_decimals_action = new QAction(QStringLiteral("Уменьшить разрядность"), this);
    custom_format_action = new QAction(QStringLiteral("Другой формат…"), this);
    names_action = new QAction(QStringLiteral("Имена…"), this);
    connect(names_action, &QAction::triggered, this, &AdvancedGridoraApp::show_names_dialog);

    new_action->setShortcut(QKeySequence::New);
    open_action->setShortcut(QKeySequence::Open);
    save_action->setShortcut(QKeySequence::Save);
    // Not every platform has a standard Save As sequence; this one is common to all of them.
    save_as_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    bold_action->setShortcut(QKeySequence::Bold);
    italic_action->setShortcut(QKeySequence::Italic);

    _fill_down_action = new QAction(QStringLiteral("Вниз"), this);
    _fill_down_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    _fill_right_action = new QAction(QStringLiteral("Вправо"), this);
    _fill_right_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

    _cut_action = new QAction(QStringLiteral("Вырезать"), this);
    _copy_action = new QAction(QStringLiteral("Копировать"), this);
    _paste_action = new QAction(QStringLiteral("Вставить"), this);
    // Shown in the menu only: the sheet and the text boxes take these keys themselves.
    _cut_action->setShortcut(QKeySequence::Cut);
    _copy_action->setShortcut(QKeySequence::Copy);
    _paste_action->setShortcut(QKeySequence::Paste);
    for (QAction *action : {_cut_action, _copy_action, _paste_action})
        action->setShortcutContext(Qt::WidgetShortcut);
    _find_action = new QAction(QStringLiteral("Найти…"), this);
    _find_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    _replace_action = new QAction(QStringLiteral("Заменить…"), this);
    _replace_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    _sort_action = new QAction(QStringLiteral("Сортировка…"), this);
    _paste_table_action = new QAction(QStringLiteral("Вставить как таблицу"), this);
    _paste_table_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    _paste_special_action = new QAction(QStringLiteral("Специальная вставка…"), this);
    _paste_special_action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V));
    auto_sum_action = new QAction(QStringLiteral("Σ"), this);
    auto_sum_action->setToolTip(QStringLiteral("Автосумма (Alt+=)"));
    auto_sum_action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Equal));
}

void AdvancedGridoraApp::create_menu_bar()
{
    QMenu *file_menu = menuBar()->addMenu(QStringLiteral("&Файл"));
    file_menu->addAction(new_action);
    file_menu->addAction(open_action);
    file_menu->addAction(save_action);
    file_menu->addAction(save_as_action);
    file_menu->addSeparator();
    file_menu->addAction(exit_action);

    QMenu *edit_menu = menuBar()->addMenu(QStringLiteral("&Правка"));
    edit_menu->addAction(undo_action);
    edit_menu->addAction(redo_action);
    edit_menu->addSeparator();
    edit_menu->addAction(add_sheet_action);
    edit_menu->addAction(rename_sheet_action);
    edit_menu->addSeparator();
    edit_menu->addAction(_cut_action);
    edit_menu->addAction(_copy_action);
    edit_menu->addAction(_paste_action);
    edit_menu->addAction(_paste_table_action);
    edit_menu->addAction(_paste_special_action);
    edit_menu->addSeparator();
    edit_menu->addAction(_find_action);
    edit_menu->addAction(_replace_action);
    QMenu *fill_menu = edit_menu->addMenu(QStringLiteral("Заполнить"));
    fill_menu->addAction(_fill_down_action);
    fill_menu->addAction(_fill_right_action);
    edit_menu->addAction(name_box->go_to_action());

    QMenu *data_menu = menuBar()->addMenu(QStringLiteral("&Данные"));
    data_menu->addAction(_sort_action);

    QMenu *format_menu = menuBar()->addMenu(QStringLiteral("Ф&ормат"));
    format_menu->addActions(number_format_actions.toList());
    format_menu->addSeparator();
    format_menu->addAction(more_decimals_action);
    format_menu->addAction(fewer_decimals_action);
    format_menu->addSeparator();
    format_menu->addAction(custom_format_action);

    QMenu *formulas_menu = menuBar()->addMenu(QStringLiteral("Фор&мулы"));
    formulas_menu->addAction(names_action);
}

void AdvancedGridoraApp::show_names_dialog()
{
    if (SheetWidget *sheet = current_sheet_widget())
        sheet->finish_editing();
    NamesDialog dialog(this);
    dialog.exec();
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
    edit_bar->addAction(auto_sum_action);

    QToolBar *format_bar = addToolBar(QStringLiteral("Форматирование"));
    format_bar->addAction(bold_action);
    format_bar->addAction(italic_action);
    format_bar->addSeparator();
    format_bar->addAction(text_color_action);
    format_bar->addAction(bg_color_action);

    QToolBar *number_bar = addToolBar(QStringLiteral("Формат"));
    number_bar->addActions(number_format_actions.toList());
    number_bar->addSeparator();
    number_bar->addAction(more_decimals_action);
    number_bar->addAction(fewer_decimals_action);
    number_bar->addAction(custom_format_action);

    look_bar = new CellLookBar(this);
    look_bar->add_to(addToolBar(QStringLiteral("Вид ячеек")));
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
    connect(formula_bar, &QLineEdit::returnPressed, this, [this] {
        // A formula pointed across sheets is written on the sheet where it was begun.
        _formula_pointer->before_bar_commit();
        update_cell_from_formula_bar();
        _formula_pointer->after_bar_commit();
    });
    connect(tab_widget, &QTabWidget::tabCloseRequested, this, &AdvancedGridoraApp::close_sheet);
    // Steps that leave the stack free sheets that only they still referred to.
    connect(undo_stack, &QUndoStack::indexChanged, this, [this] { _release_removed_sheets(); });
    connect(tab_widget, &QTabWidget::currentChanged, this,
            [this](int) { update_ui_on_selection(); });
    connect(tab_widget, &QTabWidget::tabBarDoubleClicked, this, [this](int index) {
        if (index >= 0)
            rename_sheet(index);
    });
    QTabBar *tabs = tab_widget->tabBar();
    tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabs, &QWidget::customContextMenuRequested, this, [this, tabs](const QPoint &at) {
        const int index = tabs->tabAt(at);
        if (index < 0)
            return;
        QMenu menu(this);
        connect(menu.addAction(QStringLiteral("Переименовать лист")), &QAction::triggered, this,
                [this, index] { rename_sheet(index); });
        connect(menu.addAction(QStringLiteral("Закрыть лист")), &QAction::triggered, this,
                [this, index] { close_sheet(index); });
        menu.exec(tabs->mapToGlobal(at));
    });
    connect(undo_stack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { setWindowModified(!clean); });
    // The undo and redo actions came from the stack already wired to it, with their enabled
    // state following canUndo and canRedo.
    connect(new_action, &QAction::triggered, this, [this] { new_file(); });
    // The triggered flag is no path and no sheet name.
    connect(open_action, &QAction::triggered, this, [this] { open_file(); });
    connect(save_action, &QAction::triggered, this, [this] { save_file(); });
    connect(save_as_action, &QAction::triggered, this, [this] { save_file_as(); });
    connect(exit_action, &QAction::triggered, this, &QWidget::close);
    connect(add_sheet_action, &QAction::triggered, this, [this] { add_new_sheet(); });
    connect(rename_sheet_action, &QAction::triggered, this, [this] { rename_current_sheet(); });
    connect(bold_action, &QAction::triggered, this, &AdvancedGridoraApp::set_bold);
    connect(italic_action, &QAction::triggered, this, &AdvancedGridoraApp::set_italic);
    connect(text_color_action, &QAction::triggered, this, [this] { set_text_color(); });
    connect(bg_color_action, &QAction::triggered, this, [this] { set_bg_color(); });
    for (QAction *action : qAsConst(number_format_actions))
        connect(action, &QAction::triggered, this,
                [this, action] { set_number_format(action->data().toString(), action->text()); });
    connect(more_decimals_action, &QAction::triggered, this, [this] { change_decimals(1); });
    connect(fewer_decimals_action, &QAction::triggered, this, [this] { change_decimals(-1); });
    connect(custom_format_action, &QAction::triggered, this,
            [this] { set_custom_number_format(); });
    connect(_fill_down_action, &QAction::triggered, this,
            [this] { SheetFill::fill_down(current_sheet_widget()); });
    connect(_fill_right_action, &QAction::triggered, this,
            [this] { SheetFill::fill_right(current_sheet_widget()); });
    connect(_cut_action, &QAction::triggered, this, [this] {
        if (SheetWidget *sheet = current_sheet_widget())
            sheet->cut_cells();
    });
    connect(_copy_action, &QAction::triggered, this, [this] {
        if (SheetWidget *sheet = current_sheet_widget())
            sheet->copy_cells();
    });
    connect(_paste_action, &QAction::triggered, this, [this] {
        if (SheetWidget *sheet = current_sheet_widget())
            sheet->paste_cells();
    });
    connect(_find_action, &QAction::triggered, this, [this] { _open_find_dialog(false); });
    connect(_replace_action, &QAction::triggered, this, [this] { _open_find_dialog(true); });
    connect(_sort_action, &QAction::triggered, this,
            [this] { SortDialog::sort(current_sheet_widget()); });
    connect(_paste_table_action, &QAction::triggered, this,
            [this] { TablePaste::paste(current_sheet_widget()); });
    connect(_paste_special_action, &QAction::triggered, this,
            [this] { SelectivePaste::paste(current_sheet_widget()); });
    connect(auto_sum_action, &QAction::triggered, this,
            [this] { AutoSum::apply(current_sheet_widget()); });
}

void AdvancedGridoraApp::_open_find_dialog(bool replace)
{
    if (SheetWidget *sheet = current_sheet_widget())
        sheet->finish_editing();
    if (!_find_dialog)
        _find_dialog = new FindReplaceDialog(this);
    _find_dialog->open_for(replace);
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
    // Name and size only where the cell has its own; otherwise the sheet's font shows through.
    if (const QString name = item->styles.text_value(CellStyles::font_name_key); !name.isEmpty())
        font.setFamily(name);
    if (const double size = item->styles.font_size(); size > 0)
        font.setPointSizeF(size);
    if (item->styles.flag(CellStyles::underline_key))
        font.setUnderline(true);
    if (item->styles.flag(CellStyles::strike_key))
        font.setStrikeOut(true);
    item->setFont(font);

    const QString text_color = item->styles.text_color();
    const QString bg_color = item->styles.bg_color();
    item->setForeground(QBrush(text_color.isEmpty() ? QColor(Qt::black) : QColor(text_color)));
    item->setBackground(QBrush(bg_color.isEmpty() ? QColor(Qt::white) : QColor(bg_color)));
    // A number format changes what the cell shows without a change of its font or brushes.
    if (QTableWidget *table = item->tableWidget()) {
        table->viewport()->update();
        // Wrapping taken on or off, or a new font, changes the height its row needs.
        if (WrappedRows::grows(item->styles)
            || table->rowHeight(item->row()) != table->verticalHeader()->defaultSectionSize())
            WrappedRows::fit(table, {item->row()});
    }
}

void AdvancedGridoraApp::close_sheet(int index)
{
    if (index < 0 || index >= tab_widget->count())
        return;
    if (tab_widget->count() > 1) {
        auto *sheet = qobject_cast<SheetWidget *>(tab_widget->widget(index));
        if (sheet) {
            // Listed before the command takes it out: the sheet stays alive, hidden, while a
            // command on the undo stack may still act on it, and is freed once none can.
            if (!_removed_sheets.contains(sheet))
                _removed_sheets.append(sheet);
            undo_stack->push(new RemoveSheetCommand(sheet));
            // The push drops the commands that were undone, and with them what they held.
            HeapTrim::request();
        }
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Внимание"),
                         QStringLiteral("Нельзя закрыть последний лист."));
}

void AdvancedGridoraApp::rename_current_sheet()
{
    rename_sheet(tab_widget->currentIndex());
}

void AdvancedGridoraApp::rename_sheet(int index)
{
    if (index < 0 || index >= tab_widget->count())
        return;
    bool accepted = false;
    const QString new_name = QInputDialog::getText(this, QStringLiteral("Переименовать лист"),
                                                   QStringLiteral("Новое имя:"), QLineEdit::Normal,
                                                   tab_widget->tabText(index), &accepted);
    if (!accepted || new_name.isEmpty())
        return;
    // A name the file format refuses would only fail at the next save, far from its cause.
    QString fault = sheet_name_fault(new_name);
    for (int i = 0; i < tab_widget->count() && fault.isEmpty(); ++i) {
        const QString other = tab_widget->tabText(i);
        if (i == index || other.compare(new_name, Qt::CaseInsensitive) != 0)
            continue;
        fault = QStringLiteral("Лист с именем '") + (other == new_name ? new_name : other)
                + QStringLiteral("' уже существует.");
        if (other != new_name)
            fault += QStringLiteral(" Имена, которые различаются только регистром букв, формат "
                                    ".xlsx не различает.");
    }
    if (!fault.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Ошибка"), fault);
        return;
    }
    const QString old_name = tab_widget->tabText(index);
    tab_widget->setTabText(index, new_name);
    // The sheet's own names stay its own.
    QVector<DefinedName> names = defined_names();
    bool renamed = false;
    for (DefinedName &name : names) {
        if (!name.scope.isEmpty() && name.scope.compare(old_name, Qt::CaseInsensitive) == 0) {
            name.scope = new_name;
            renamed = true;
        }
    }
    if (renamed)
        set_defined_names(names);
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
    return WorkbookFormulas(tab_widget);
}

void AdvancedGridoraApp::note_formula_change(QTableWidget *sheet, int row, int col)
{
    if (_recalculator)
        _recalculator->cell_changed(sheet, row, col);
}

std::shared_ptr<const WorkbookTables> AdvancedGridoraApp::_current_tables()
{
    QVector<QVector<TableDefinition>> tables;
    tables.reserve(tab_widget->count());
    for (int i = 0; i < tab_widget->count(); ++i) {
        const auto *sheet = qobject_cast<const WorkbookSheet *>(tab_widget->widget(i));
        tables.append(sheet ? sheet->layout.tables : QVector<TableDefinition>());
    }
    _tables = WorkbookTables::current(_tables, tables);
    return _tables;
}

void AdvancedGridoraApp::recalculate_all_sheets()
{
    if (_is_recalculating)
        return;
    if (!_recalculator)
        _recalculator = std::make_unique<Recalculator>();
    {
        // A failure inside must not leave the flag set: edits would no longer be recorded.
        const QScopedValueRollback<bool> recalculating(_is_recalculating, true);
        SheetDirectory sheets(tab_widget);
        sheets.set_defined_names(_defined_names);
        sheets.set_tables(_current_tables());
        _recalculator->run(sheets);
    }
    update_ui_on_selection();
}

namespace {
// The formulas of every sheet and the defined names follow a change of one sheet's rows or
// columns; the command that made the change keeps what moved, and both sets of names.
QVector<FormulaRewrite> follow_change(AdvancedGridoraApp &window,
                                      QTableWidget *sheet,
                                      FormulaShift::Axis axis,
                                      const RowChange &change)
{
    QVector<DefinedName> names = window.defined_names();
    bool names_moved = false;
    QVector<FormulaRewrite> rewrites = FormulaShift::follow(
        SheetDirectory(window.tab_widget), sheet, axis, change, &names, &names_moved);
    if (names_moved)
        window.set_defined_names(names);
    return rewrites;
}
} // namespace

QVector<FormulaRewrite> AdvancedGridoraApp::follow_row_change(QTableWidget *sheet,
                                                              const RowChange &change)
{
    _follow_conditional_rules(sheet, change, true);
    return follow_change(*this, sheet, FormulaShift::Axis::rows, change);
}

void AdvancedGridoraApp::_follow_conditional_rules(QTableWidget *sheet,
                                                   const RowChange &change,
                                                   bool rows)
{
    const SheetDirectory sheets(tab_widget);
    const int index = sheets.index_of(sheet);
    if (index >= 0)
        ConditionalRulesMove::follow(qobject_cast<SheetWidget *>(sheet), sheets.name(index), change,
                                     rows);
}

QVector<DefinedName> AdvancedGridoraApp::defined_names() const
{
    return _defined_names ? _defined_names->names() : QVector<DefinedName>();
}

void AdvancedGridoraApp::set_defined_names(const QVector<DefinedName> &names)
{
    _defined_names = std::make_shared<const DefinedNames>(names);
}

QVector<FormulaRewrite> AdvancedGridoraApp::follow_column_change(QTableWidget *sheet,
                                                                 const RowChange &change)
{
    _follow_conditional_rules(sheet, change, false);
    return follow_change(*this, sheet, FormulaShift::Axis::columns, change);
}

QString AdvancedGridoraApp::follow_layout_formula(QTableWidget *own,
                                                  QTableWidget *changed,
                                                  const QString &formula,
                                                  const RowChange &change,
                                                  bool rows)
{
    const SheetDirectory sheets(tab_widget);
    const int own_index = sheets.index_of(own);
    const int changed_index = sheets.index_of(changed);
    if (own_index < 0 || changed_index < 0)
        return formula;
    const auto shifted = rows
                             ? ReferenceRewriter::shift_rows(formula, sheets.name(own_index),
                                                             sheets.name(changed_index), change)
                             : ReferenceRewriter::shift_columns(formula, sheets.name(own_index),
                                                                sheets.name(changed_index), change);
    return shifted ? *shifted : formula;
}

void AdvancedGridoraApp::update_ui_on_selection()
{
    SheetWidget *sheet = current_sheet_widget();
    if (!formula_bar || !bold_action || !italic_action)
        return;
    const int row = sheet ? sheet->currentRow() : -1;
    const int col = sheet ? sheet->currentColumn() : -1;
    // What the bar and the toggles show is always the current cell's, empty or not: Return in
    // the bar writes into that cell.
    const QTableWidgetItem *item = row >= 0 && col >= 0 ? sheet->item(row, col) : nullptr;
    // A formula being typed in the bar stays there while the user points on other sheets.
    const bool bar_held = _formula_pointer && _formula_pointer->holds_bar();
    if (bar_held) {
        // The bar's text is the user's until Return, or a click that leaves the formula.
    } else if (const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item)) {
        formula_bar->setText(
            styled->formula.isEmpty() ? ShownText::edit_text(styled->text(), styled->styles)
            : ArrayPart::of(styled, styled->formula) ? ArrayPart::shown_formula(styled->formula)
                                                     : styled->formula);
        bold_action->setChecked(styled->styles.bold());
        italic_action->setChecked(styled->styles.italic());
        if (look_bar)
            look_bar->show_cell(&styled->styles);
    } else {
        if (look_bar)
            look_bar->show_cell(nullptr);
        if (item)
            formula_bar->setText(item->text());
        else
            formula_bar->clear();
        bold_action->setChecked(false);
        italic_action->setChecked(false);
    }
    name_box->show_selection(sheet);
    if (!status_bar)
        return;
    if (row < 0 || col < 0)
        status_bar->clearMessage();
    else
        status_bar->showMessage(SelectionSums::status(sheet));
}

void AdvancedGridoraApp::on_cell_changed(int row, int col, SheetWidget *sheet)
{
    // The recalculation writes values while the flag is set; those writes are no edits.
    if (!sheet || _is_recalculating)
        return;
    const QTableWidgetItem *edited = sheet->item(row, col);
    CellCommit::commit(sheet, row, col, sheet->_current_cell_text,
                       edited ? edited->text() : QString());
}

void AdvancedGridoraApp::update_cell_from_formula_bar()
{
    SheetWidget *sheet = current_sheet_widget();
    if (!sheet)
        return;
    const int row = sheet->currentRow();
    const int col = sheet->currentColumn();
    if (row < 0 || col < 0)
        return;
    // For a formula cell this is its value, which differs from the formula the bar shows.
    const QTableWidgetItem *current = sheet->item(row, col);
    const QString old_text = current ? current->text() : QString();
    const QString new_text = formula_bar->text();
    // Ctrl+Shift+Enter makes the selected block an array formula, as spreadsheets do.
    if ((QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
            == (Qt::ControlModifier | Qt::ShiftModifier)
        && ArrayFormulas::enter_array(*this, sheet, new_text))
        return;
    // A formula cell whose value happens to equal the new text still loses its formula: that
    // must be a change the user can undo, not a silent one.
    const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(current);
    const bool formula_changes
        = styled && styled->formula != StyledFormulaWidgetItem::derive_formula(new_text);
    CellCommit::commit(sheet, row, col, old_text, new_text, formula_changes);
}

void AdvancedGridoraApp::set_bold(bool checked)
{
    _change_style(CellStyles::bold_key, checked, QStringLiteral("Полужирный"));
}

void AdvancedGridoraApp::set_italic(bool checked)
{
    _change_style(CellStyles::italic_key, checked, QStringLiteral("Курсив"));
}

QColor AdvancedGridoraApp::_current_color(const QString &key, const QColor &fallback) const
{
    const SheetWidget *sheet = current_sheet_widget();
    const auto *item = sheet ? dynamic_cast<const StyledFormulaWidgetItem *>(
                           sheet->item(sheet->currentRow(), sheet->currentColumn()))
                             : nullptr;
    const QColor color(item ? item->styles.value(key).toString() : QString());
    return color.isValid() ? color : fallback;
}

void AdvancedGridoraApp::set_text_color()
{
    // The colour comes first: the sheet and its selection are read once the dialog has closed.
    const QColor color
        = QColorDialog::getColor(_current_color(CellStyles::text_color_key, Qt::black), this,
                                 QStringLiteral("Цвет текста"), QColorDialog::DontUseNativeDialog);
    if (color.isValid())
        _change_style(CellStyles::text_color_key, color.name(), QStringLiteral("Цвет текста"));
}

void AdvancedGridoraApp::set_bg_color()
{
    const QColor color
        = QColorDialog::getColor(_current_color(CellStyles::bg_color_key, Qt::white), this,
                                 QStringLiteral("Цвет фона"), QColorDialog::DontUseNativeDialog);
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

void AdvancedGridoraApp::_change_number_format(
    std::function<void(StyledFormulaWidgetItem *)> function, const QString &description)
{
    SheetWidget *sheet = current_sheet_widget();
    if (!sheet)
        return;
    QVector<std::pair<int, int>> selection;
    for (const QTableWidgetItem *item : sheet->selectedItems())
        selection.append({item->row(), item->column()});
    // A format is often chosen before anything is typed: the current cell takes it, empty or not.
    const int row = sheet->currentRow();
    const int col = sheet->currentColumn();
    if (row >= 0 && col >= 0 && !sheet->item(row, col)
        && sheet->selectionModel()->isSelected(sheet->currentIndex()))
        selection.append({row, col});
    if (selection.isEmpty())
        return;
    undo_stack->push(new ChangeStyleCommand(sheet, selection, std::move(function), description));
}

void AdvancedGridoraApp::set_number_format(const QString &format, const QString &description)
{
    // General is the absence of a format; a null value reads as absent wherever styles go.
    _change_number_format(
        ChangeStyleCommand::setting(CellStyles::number_format_key,
                                    format.isEmpty() ? QVariant() : QVariant(format)),
        QStringLiteral("Формат: ") + description);
}

void AdvancedGridoraApp::change_decimals(int step)
{
    _change_number_format(
        [step](StyledFormulaWidgetItem *item) {
            const QString format = TypedValue::with_decimals(item->styles.number_format(), step);
            if (format != item->styles.number_format())
                item->styles.set(CellStyles::number_format_key, format);
        },
        step > 0 ? QStringLiteral("Увеличение разрядности")
                 : QStringLiteral("Уменьшение разрядности"));
}

void AdvancedGridoraApp::set_custom_number_format()
{
    const SheetWidget *sheet = current_sheet_widget();
    const auto *current = sheet ? dynamic_cast<const StyledFormulaWidgetItem *>(
                              sheet->item(sheet->currentRow(), sheet->currentColumn()))
                                : nullptr;
    QString code = current ? current->styles.number_format() : QString();
    for (;;) {
        bool accepted = false;
        code = QInputDialog::getText(this, QStringLiteral("Другой формат"),
                                     QStringLiteral("Код формата (пусто — общий):"),
                                     QLineEdit::Normal, code, &accepted);
        if (!accepted)
            return;
        // Files hold codes of up to 255 characters; other programs refuse longer ones.
        if (code.size() <= 255)
            break;
        QMessageBox::warning(this, QStringLiteral("Ошибка"),
                             QStringLiteral("Код формата длиннее 255 знаков. Сократите его."));
    }
    const QString trimmed = code.trimmed();
    const bool general
        = trimmed.isEmpty() || trimmed.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
    set_number_format(general ? QString() : trimmed, general ? QStringLiteral("Общий") : trimmed);
}

void AdvancedGridoraApp::open_file(const QString &path)
{
    if (!ask_to_save_changes())
        return;
    QString chosen = path;
    if (chosen.isEmpty()) {
        QFileDialog dialog(this, QStringLiteral("Открыть файл"), QString(),
                           QStringLiteral("Gridora Files (*.xlsx *.xls)")
                               + QStringLiteral(";;Текстовые файлы (*.csv *.tsv *.txt)")
                               + QStringLiteral(";;Все файлы (*)"));
        dialog.setOptions(dialog_options);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        chosen = dialog.selectedFiles().constFirst();
    }
    // A cancelled or failed open leaves the workbook and its history as they were, but what it
    // read is gone.
    const bool opened = WorkbookFiles::open(*this, chosen);
    HeapTrim::request();
    if (!opened)
        return;
    undo_stack->setClean();
    _update_title();
}

bool AdvancedGridoraApp::save_file()
{
    // A legacy .xls workbook is saved as .xlsx under a name the user gives, never over itself.
    if (!current_file_path.isEmpty() && !WorkbookFiles::is_legacy_file(current_file_path))
        return _perform_save(current_file_path);
    return save_file_as();
}

bool AdvancedGridoraApp::save_file_as()
{
    const QString workbook_filter = QStringLiteral("Gridora Files (*.xlsx)");
    const QString csv_filter = QStringLiteral("CSV (*.csv)");
    QFileDialog dialog(this, QStringLiteral("Сохранить файл как..."), QString(),
                       workbook_filter + QStringLiteral(";;") + csv_filter);
    dialog.setOptions(dialog_options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name without an extension gets one before the dialog asks about replacing a file, so the
    // question is about the file that is really written.
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, csv_filter](const QString &filter) {
                dialog.setDefaultSuffix(filter == csv_filter ? QStringLiteral("csv")
                                                             : QStringLiteral("xlsx"));
            });
    if (!current_file_path.isEmpty()) {
        dialog.selectFile(WorkbookFiles::is_legacy_file(current_file_path)
                              ? QFileInfo(current_file_path).absolutePath() + QLatin1Char('/')
                                    + QFileInfo(current_file_path).completeBaseName()
                                    + QStringLiteral(".xlsx")
                              : current_file_path);
    } else if (!imported_file_path.isEmpty()) {
        // The imported file stays as it was: the workbook is offered a name of its own beside it.
        const QFileInfo imported(imported_file_path);
        dialog.selectFile(
            imported.dir().filePath(imported.completeBaseName() + QStringLiteral(".xlsx")));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString chosen = dialog.selectedFiles().constFirst();
    // The file written is an .xlsx workbook; under a legacy name it would pass for what it is not.
    if (chosen.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        chosen += QLatin1Char('x');
    // The name's own suffix decides; a name of neither kind follows the chosen filter.
    const QString suffix = QFileInfo(chosen).suffix();
    const bool as_csv = suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
                        || (dialog.selectedNameFilter() == csv_filter
                            && suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0);
    if (as_csv)
        return _save_sheet_as_csv(chosen);
    return _perform_save(chosen);
}

bool AdvancedGridoraApp::_save_sheet_as_csv(const QString &path)
{
    if (SheetWidget *sheet = current_sheet_widget())
        sheet->finish_editing();
    CsvSaveDialog options(this);
    if (options.exec() != QDialog::Accepted)
        return false;
    QString failure;
    if (!WorkbookFiles::save_sheet_as_text(*this, tab_widget->currentIndex(), path,
                                           options.format(), &failure)
        && !failure.isEmpty())
        QMessageBox::critical(this, QStringLiteral("Ошибка"),
                              QStringLiteral("Не удалось сохранить файл:\n") + failure);
    // A CSV file holds one sheet's values only: the workbook is not saved by it, so its file
    // name, its unsaved state and a pending close stay as they were.
    return false;
}

bool AdvancedGridoraApp::_perform_save(const QString &path)
{
    // Text still open in a cell editor is part of what the user saves.
    if (SheetWidget *sheet = current_sheet_widget())
        sheet->finish_editing();
    if (!WorkbookFiles::save(*this, path))
        return false;
    undo_stack->setClean();
    _update_title();
    return true;
}

bool AdvancedGridoraApp::ask_to_save_changes()
{
    // Text still open in a cell editor is work too: it joins the history before the question.
    if (SheetWidget *sheet = current_sheet_widget())
        sheet->finish_editing();
    if (undo_stack->isClean())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Gridora"),
                    QStringLiteral("Сохранить изменения в книге?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.button(QMessageBox::Save)->setText(QStringLiteral("Сохранить"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Не сохранять"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return save_file();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void AdvancedGridoraApp::_update_title()
{
    QString name = !current_file_path.isEmpty()    ? current_file_path
                   : !imported_file_path.isEmpty() ? imported_file_path
                                                   : QStringLiteral("Новый файл");
    // "[*]" inside a path is text, not the marker of unsaved changes.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(name + QStringLiteral("[*]") + title_suffix);
    setWindowModified(!undo_stack->isClean());
}

void AdvancedGridoraApp::closeEvent(QCloseEvent *event)
{
    if (ask_to_save_changes())
        event->accept();
    else
        event->ignore();
}
