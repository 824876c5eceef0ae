#pragma once

#include "app/cellsearch.h"

#include <QDialog>

class AdvancedGridoraApp;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Найти и заменить" (Ctrl+F, Ctrl+H): finds text in values or formulas, on this sheet or in the
// whole workbook, with or without letter case, in part of a cell or the whole of it; goes to the
// next or previous match, replaces in the current one, or in all of them as one undo step, and
// tells how many it replaced. It stays open beside the sheet while the user works.
class FindReplaceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FindReplaceDialog(AdvancedGridoraApp *window);

    // Shows the dialog for finding alone, or with its replacing part.
    void open_for(bool replace);

    void find_next();
    void find_previous();
    void replace_current();
    void replace_all();

    QLineEdit *find_box() const { return _find; }
    QLineEdit *replace_box() const { return _replace; }
    QLabel *status() const { return _status; }

private:
    CellSearch::Options _options() const;
    CellSearch::Place _current() const;
    void _go_to(const CellSearch::Place &place);
    void _search(bool forward);
    // The cell's content with the matches replaced, or nothing when it would stay as it is.
    std::optional<QString> _replacement(const CellSearch::Place &place) const;

    AdvancedGridoraApp *_window;
    QLineEdit *_find;
    QLineEdit *_replace;
    QLabel *_replace_label;
    QComboBox *_look_in;
    QComboBox *_scope;
    QCheckBox *_match_case;
    QCheckBox *_whole_cell;
    QPushButton *_next_button;
    QPushButton *_previous_button;
    QPushButton *_replace_button;
    QPushButton *_replace_all_button;
    QLabel *_status;
};
