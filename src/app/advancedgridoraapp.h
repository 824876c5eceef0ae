#pragma once

#include "editing/workbook.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>

class QAction;
class QCloseEvent;
class QColor;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class ChangeCellCommand;
class DefinedNames;
class WorkbookTables;
class NameBox;
class ExpressionEvaluator;
class FindReplaceDialog;
class FormulaPointer;
class Recalculator;
class WorkbookFormulas;
class SheetWidget;
class StyledFormulaWidgetItem;

// The main window: owns the workbook's sheets, its one undo history and every operation that is
// not a sheet's or a command's.
class CellLookBar;

class AdvancedGridoraApp : public QMainWindow, public Workbook
{
    Q_OBJECT

public:
    AdvancedGridoraApp();
    ~AdvancedGridoraApp() override;

    // Start-up, sheets
    void init_ui();
    // Asks before unsaved changes go; does nothing when the user keeps them.
    void new_file();
    SheetWidget *current_sheet_widget() const;
    SheetWidget *add_new_sheet(const QString &name = QString());
    void update_headers(SheetWidget *table = nullptr);

private:
    // A sheet of 50 rows and 26 columns wired to this window, in no tab yet.
    SheetWidget *_make_sheet();
    // Puts complete sheets, made by _make_sheet, in place of all tabs, in their order, and hands
    // the window the recalculator that computed them; the history goes with the old sheets.
    void _replace_sheets(const QVector<std::pair<SheetWidget *, QString>> &sheets,
                         std::unique_ptr<Recalculator> recalculator);

public:
    // Actions, menus, toolbars, status bar
    void create_actions();
    void create_menu_bar();
    void create_tool_bars();
    void create_status_bar();
    void setup_connections();

    // Sheet tabs
    void close_sheet(int index);
    void rename_current_sheet();

private:
    // Sheets taken out of the tabs. Commands still on the stack may act on them, so each one
    // lives until no command refers to it.
    QVector<QPointer<SheetWidget>> _removed_sheets;
    void _release_removed_sheets();
    void rename_sheet(int index);

public:
    // Cell addressing
    static QString coords_to_cell(int row, int col);
    // (column, row); throws CellAddressError("#REF!") when the text names no cell.
    static std::pair<int, int> cell_to_coords(const QString &cell_str);

    // Cell item and styles
    StyledFormulaWidgetItem *
    _get_or_create_styled_item(int row, int col, QTableWidget *table) override;
    void apply_styles(StyledFormulaWidgetItem *item) override;

    // Formula engine
    QString evaluate_formula(const QString &formula_str, SheetWidget *sheet);
    QString _evaluate_functions(const QString &expression, SheetWidget *sheet);
    double _get_value_from_cell_str(const QString &cell_str,
                                    const QString &sheet_name,
                                    SheetWidget *sheet);
    QVector<std::pair<int, int>>
    _get_cells_in_range(const QString &start_cell, const QString &end_cell, SheetWidget *sheet);
    void recalculate_all_sheets() override;
    void note_formula_change(QTableWidget *sheet, int row, int col) override;
    QVector<FormulaRewrite> follow_row_change(QTableWidget *sheet,
                                              const RowChange &change) override;
    // Defined names: the set in use, shared with the runs of the recalculation; a new set
    // recalculates everything.
    QVector<DefinedName> defined_names() const override;
    void set_defined_names(const QVector<DefinedName> &names) override;
    QVector<FormulaRewrite> follow_column_change(QTableWidget *sheet,
                                                 const RowChange &change) override;
    QString follow_layout_formula(QTableWidget *own,
                                  QTableWidget *changed,
                                  const QString &formula,
                                  const RowChange &change,
                                  bool rows) override;
    void update_ui_on_selection();
    // The recalculation's evaluation order and the values of its last run; null before the
    // first run.
    const Recalculator *recalculator() const { return _recalculator.get(); }
    // Writable for measurements that force a whole run (`invalidate`).
    Recalculator *recalculator() { return _recalculator.get(); }

private:
    // The formula work above, on the tabs as they stand now.
    WorkbookFormulas _formulas() const;
    // Evaluation order and formulas read once, kept between runs; made by the first run.
    std::unique_ptr<Recalculator> _recalculator;
    // The defined names in use, shared with the runs of the recalculation.
    std::shared_ptr<const DefinedNames> _defined_names;
    // The sheets' tables as formulas last found them, and as they find them now.
    std::shared_ptr<const WorkbookTables> _tables;
    std::shared_ptr<const WorkbookTables> _current_tables();

public:
    // Editing
    void on_cell_changed(int row, int col, SheetWidget *sheet);
    void update_cell_from_formula_bar();

    // Styles
    void set_bold(bool checked);
    void set_italic(bool checked);
    void set_text_color();
    void set_bg_color();

private:
    // One key of the selected cells' styles set to one value, as one command.
    void _change_style(const QString &key, const QVariant &value, const QString &description);

    // Number formats
    // The selected cells take the format code (empty for General), as one command.
    void set_number_format(const QString &format, const QString &description);
    // One decimal place more (or less) in the format of each selected cell.
    void change_decimals(int step);
    // Asks for a format code and sets it.
    void set_custom_number_format();
    // The selected cells' styles changed by `function` as one command; the current cell takes
    // part also while it is empty.
    void _change_number_format(std::function<void(StyledFormulaWidgetItem *)> function,
                               const QString &description);

public:
    // Files. Opening asks before unsaved changes go. Saving returns whether the workbook was
    // written.
    void open_file(const QString &path = QString());
    bool save_file();
    bool save_file_as();
    bool _perform_save(const QString &path);
    // undo_stack: the workbook's one history, made by the constructor.
    QString current_file_path;
    bool _is_recalculating = false;
    std::unique_ptr<ExpressionEvaluator> aeval;
    int sheet_count = 0;

    QLineEdit *formula_bar = nullptr;
    QTabWidget *tab_widget = nullptr;

    QAction *undo_action = nullptr;
    QAction *redo_action = nullptr;
    QAction *new_action = nullptr;
    QAction *open_action = nullptr;
    QAction *save_action = nullptr;
    QAction *save_as_action = nullptr;
    QAction *exit_action = nullptr;
    QAction *add_sheet_action = nullptr;
    QAction *rename_sheet_action = nullptr;
    QAction *bold_action = nullptr;
    QAction *italic_action = nullptr;
    QAction *text_color_action = nullptr;
    QAction *bg_color_action = nullptr;

    QStatusBar *status_bar = nullptr;

    // Pointing at cells while a formula is typed; null until the window is built.
    FormulaPointer *formula_pointer() const { return _formula_pointer; }

private:
    // Writes the current sheet's values as CSV after asking how; the workbook stays unsaved.
    bool _save_sheet_as_csv(const QString &path);

    // Unsaved changes: the history away from the point where the workbook was last opened,
    // saved or started. True when the caller may go on: nothing is unsaved, the user saved, or
    // the user chose to drop the changes.
    bool ask_to_save_changes();
    void _update_title();

    // A text file the workbook was imported from: the title names it, and Save asks for a
    // workbook name beside it, since the workbook has no file of its own yet.
    QString imported_file_path;
    // Alignment, wrapping, font and borders of the selected cells.
    CellLookBar *look_bar = nullptr;
    // The workbook's default font as its file names it (its Normal style); empty for a new
    // workbook, which shows the system's font and is saved with the writer's own.
    QString default_font_name;
    double default_font_size = 0;
    // The font a sheet of this workbook shows where a cell names none.
    void apply_default_font(QTableWidget *sheet) const;

    NameBox *name_box = nullptr;
    // The number formats: Общий, Числовой, Денежный, Процентный, Дата, Время, Текстовый.
    QVector<QAction *> number_format_actions;
    QAction *more_decimals_action = nullptr;
    QAction *fewer_decimals_action = nullptr;
    QAction *custom_format_action = nullptr;
    // "Имена…" of the Формулы menu, and the dialog it opens.
    QAction *names_action = nullptr;
    void show_names_dialog();
    // Σ on the toolbar, Alt+=.
    QAction *auto_sum_action = nullptr;

    QLabel *_site_label = nullptr;
    QLabel *_maker_label = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The parts of the window that live in classes of their own.
    friend class CellLookBar;
    friend class NameBox;
    friend class WorkbookFiles;
    // The conditional formats of a sheet whose rows or columns changed follow the change.
    void _follow_conditional_rules(QTableWidget *sheet, const RowChange &change, bool rows);

    FormulaPointer *_formula_pointer = nullptr;
    // Fill: Ctrl+D down, Ctrl+R right.
    QAction *_fill_down_action = nullptr;
    QAction *_fill_right_action = nullptr;
    // Правка: the clipboard's entries (the sheet takes their keys itself), find and replace.
    QAction *_cut_action = nullptr;
    QAction *_copy_action = nullptr;
    QAction *_paste_action = nullptr;
    QAction *_find_action = nullptr;
    QAction *_replace_action = nullptr;
    FindReplaceDialog *_find_dialog = nullptr;
    // Данные
    QAction *_sort_action = nullptr;
    // Ctrl+Shift+V: a table from another program.
    QAction *_paste_table_action = nullptr;
    // Ctrl+Alt+V: our own block, with a choice of what comes along.
    QAction *_paste_special_action = nullptr;
    void _open_find_dialog(bool replace);
    QColor _current_color(const QString &key, const QColor &fallback) const;
};
