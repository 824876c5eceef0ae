#include "app/cellcommit.h"

#include "app/advancedgridoraapp.h"
#include "app/arrayformulas.h"
#include "app/sheetwidget.h"
#include "app/showntext.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "formula/formulafunctions.h"
#include "formula/formulaparser.h"
#include "formula/formulatree.h"
#include "formula/typedvalue.h"

#include <QSignalBlocker>
#include <QTabWidget>
#include <QUndoStack>

#include <functional>
#include <optional>
#include <vector>

void CellCommit::commit(SheetWidget *sheet,
                        int row,
                        int col,
                        const QString &old_text,
                        const QString &typed,
                        bool formula_changes)
{
    AdvancedGridoraApp *window = sheet ? sheet->parent_window : nullptr;
    if (!window)
        return;
    // A cell of an array formula is edited only as the whole block, through its top left cell.
    if (ArrayFormulas::take_edit(*window, sheet, row, col, typed, old_text)) {
        window->update_ui_on_selection();
        return;
    }
    QTableWidgetItem *cell = sheet->item(row, col);
    const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(cell);
    // The cell's editor has written the typed text into the cell already, the bar has not: where
    // nothing changes, the cell is put back to what it held so that both leave it alike.
    const auto keep_old = [&] {
        if (cell && cell->text() != old_text) {
            const QSignalBlocker blocker(sheet);
            cell->setText(old_text);
        }
    };
    // A formatted cell is edited in the form it shows; that form unchanged is no edit.
    if (styled && styled->formula.isEmpty() && !formula_changes
        && typed == ShownText::edit_text(old_text, styled->styles)) {
        keep_old();
        return;
    }
    QString committed = typed;
    if (ChangeCellCommand *command = change(sheet, row, col, old_text, typed, formula_changes)) {
        committed = command->new_text;
        window->undo_stack->push(command);
    } else if (TypedValue::read(typed)) {
        // The typed form of the value the cell holds already: it keeps its number.
        keep_old();
        committed = old_text;
    }
    // Without a push the typed text stays as it is, but the cell still becomes a styled item.
    StyledFormulaWidgetItem *item = window->_get_or_create_styled_item(row, col, sheet);
    item->formula = StyledFormulaWidgetItem::derive_formula(committed);
    window->note_formula_change(sheet, row, col);
}

ChangeCellCommand *CellCommit::change(SheetWidget *sheet,
                                      int row,
                                      int col,
                                      const QString &old_text,
                                      const QString &typed,
                                      bool formula_changes)
{
    const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(row, col));
    const CellStyles styles = styled ? styled->styles : CellStyles::defaults();
    const QString format = styles.number_format();
    const TypedValue::Kind shows = TypedValue::kind(format);
    QString text = typed;
    QString new_format;
    const QString formula = StyledFormulaWidgetItem::derive_formula(typed);
    if (!formula.isEmpty()) {
        // A format the user chose stays; only a General cell takes the format of a date.
        if (format.isEmpty())
            new_format = date_format_of(formula, sheet);
    } else if (shows != TypedValue::Kind::text) {
        if (const std::optional<TypedValue::Reading> reading = TypedValue::read(typed)) {
            text = reading->text;
            // A cell that shows values of this kind already keeps its own way of showing them.
            if (shows != reading->kind)
                new_format = reading->format;
        }
    }
    if (text == old_text && new_format.isEmpty() && !formula_changes)
        return nullptr;
    auto *command = new ChangeCellCommand(sheet, row, col, old_text, text);
    if (!new_format.isEmpty()) {
        CellStyles changed = styles;
        changed.set(CellStyles::number_format_key, new_format);
        command->set_new_styles(changed);
    }
    return command;
}

QString CellCommit::date_format_of(const QString &formula, const SheetWidget *sheet)
{
    const std::optional<FormulaTree> tree = FormulaParser::parse_formula(formula);
    if (!tree || tree->nodes.empty())
        return QString();
    const QTabWidget *tabs = sheet->parent_window ? sheet->parent_window->tab_widget : nullptr;
    const std::vector<FormulaTree::Node> &nodes = tree->nodes;
    // The format of the value of the subtree ending at `at`, when that value is a date or time.
    std::function<QString(int)> format_at = [&](int at) -> QString {
        const FormulaTree::Node &node = nodes[std::size_t(at)];
        switch (node.op) {
        case FormulaTree::Op::Paren:
            return format_at(at - 1);
        case FormulaTree::Op::Call:
            switch (FormulaFunctions::shows(node.function)) {
            case FormulaFunctions::Shows::Date:
                return TypedValue::format_for(TypedValue::Kind::date);
            case FormulaFunctions::Shows::Time:
                return TypedValue::format_for(TypedValue::Kind::time);
            case FormulaFunctions::Shows::DateTime:
                return TypedValue::format_for(TypedValue::Kind::date_time);
            default:
                return QString();
            }
        case FormulaTree::Op::Reference: {
            const FormulaTree::Reference &reference = tree->references[std::size_t(node.index)];
            if (reference.shape != FormulaTree::Reference::Shape::Cell)
                return QString();
            const QTableWidget *table = sheet;
            if (reference.has_sheet) {
                table = nullptr;
                for (int i = 0; tabs && i < tabs->count(); ++i)
                    if (tabs->tabText(i).compare(reference.sheet, Qt::CaseInsensitive) == 0)
                        table = qobject_cast<const QTableWidget *>(tabs->widget(i));
            }
            const auto *cell = table ? dynamic_cast<const StyledFormulaWidgetItem *>(
                                   table->item(reference.top, reference.left))
                                     : nullptr;
            if (!cell)
                return QString();
            const QString code = cell->styles.number_format();
            const TypedValue::Kind kind = TypedValue::kind(code);
            return kind == TypedValue::Kind::date || kind == TypedValue::Kind::time
                           || kind == TypedValue::Kind::date_time
                       ? code
                       : QString();
        }
        case FormulaTree::Op::Add:
        case FormulaTree::Op::Subtract: {
            const int right = at - 1;
            const int left = right - nodes[std::size_t(right)].size;
            const QString left_format = format_at(left);
            const QString right_format = format_at(right);
            // A date less a date is a count of days; a date plus a date is nothing at all.
            if (!left_format.isEmpty() && right_format.isEmpty())
                return left_format;
            if (node.op == FormulaTree::Op::Add && left_format.isEmpty())
                return right_format;
            return QString();
        }
        default:
            return QString();
        }
    };
    return format_at(int(nodes.size()) - 1);
}
