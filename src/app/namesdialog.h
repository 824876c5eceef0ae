#pragma once

#include <QDialog>
#include <QVector>

class AdvancedGridoraApp;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
struct DefinedName;

// "Имена": lists the workbook's defined names (hidden ones left out) and adds, edits and deletes
// them, each change one command of the workbook's history. A name is refused with a sentence
// where it is no name, clashes with a cell or a function, or exists already for its sheet.
class NamesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NamesDialog(AdvancedGridoraApp *window);

    QTableWidget *list() const { return _list; }
    QLineEdit *name_edit() const { return _name; }
    QComboBox *scope_box() const { return _scope; }
    QLineEdit *formula_edit() const { return _formula; }
    QPushButton *add_button() const { return _add; }
    QPushButton *change_button() const { return _change; }
    QPushButton *delete_button() const { return _delete; }

private:
    void _fill();
    void _show_selected();
    // The index of the selected name among all names, or -1.
    int _selected() const;
    // The name the fields describe; false, after telling the user why, when it cannot be one.
    // `replaced`: the name it replaces, -1 for none.
    bool _read_fields(int replaced, DefinedName *out);
    void _apply(const QVector<DefinedName> &after, const QString &description);
    void _add_name();
    void _change_name();
    void _delete_name();

    AdvancedGridoraApp *_window;
    QTableWidget *_list;
    QLineEdit *_name;
    QComboBox *_scope;
    QLineEdit *_formula;
    QPushButton *_add;
    QPushButton *_change;
    QPushButton *_delete;
    // Per row of the list, the index of its name among all names.
    QVector<int> _rows;
};
