#pragma once

// Drives a shown main window the way a user does: mouse presses on cells, keys to whatever has
// the focus, the formula bar, and modal dialogs answered from inside their own event loop.

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "support/modaldialogs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

#include <functional>

class EditingDriver
{
public:
    EditingDriver()
    {
        window.show();
        _shown = activate();
    }

    // A closed dialog may leave no window active; shortcuts need the window active.
    bool activate()
    {
        if (QApplication::activeWindow() == &window)
            return true;
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    ~EditingDriver() { delete _modal_poll.data(); }

    bool shown() const { return _shown; }

    SheetWidget *sheet() const { return window.current_sheet_widget(); }

    QPoint cell_position(int row, int col, SheetWidget *on = nullptr) const
    {
        SheetWidget *target = on ? on : sheet();
        return target->visualRect(target->model()->index(row, col)).center();
    }

    void press(int row, int col, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(sheet()->viewport(), Qt::LeftButton, modifiers, cell_position(row, col));
        QCoreApplication::processEvents();
    }

    QWidget *focus() const
    {
        QWidget *widget = QApplication::focusWidget();
        return widget ? widget : window.focusWidget();
    }

    // A key goes where a real key would: to the widget that has the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), key, modifiers);
        // Return commits an editor through a queued call.
        QCoreApplication::processEvents();
    }

    // The first character opens the cell's editor, which takes the focus for the others. A letter
    // beyond ASCII has no key code of its own in QTest: it comes, as from a Russian layout, as a
    // key event that carries only its text.
    void type(const QString &text)
    {
        for (const QChar character : text) {
            if (character.unicode() < 128) {
                QTest::keyClicks(focus(), QString(character));
                continue;
            }
            QTest::sendKeyEvent(QTest::Press, focus(), Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, focus(), Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
        }
    }

    void type_and_enter(const QString &text)
    {
        type(text);
        key(Qt::Key_Return);
    }

    // Clicks the toolbar button of an action, as the user does. A toolbar button takes no
    // focus, so an open cell editor stays open.
    bool click(QAction *action)
    {
        const auto toolbars = window.findChildren<QToolBar *>();
        for (QToolBar *toolbar : toolbars) {
            if (QWidget *button = toolbar->widgetForAction(action)) {
                QTest::mouseClick(button, Qt::LeftButton);
                return activate();
            }
        }
        return false;
    }

    // The window's action of this text, as its menus and toolbars show it.
    QAction *action(const QString &text) const
    {
        const auto actions = window.findChildren<QAction *>();
        for (QAction *candidate : actions)
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    void commit_formula_bar(const QString &text)
    {
        window.formula_bar->setFocus();
        window.formula_bar->selectAll();
        QTest::keyClicks(window.formula_bar, text);
        QTest::keyClick(window.formula_bar, Qt::Key_Return);
    }

    // Contents that a test starts from: put there by the cell change, then forgotten by the
    // history, so that the test sees only its own entries.
    void put(int row, int col, const QString &text, SheetWidget *on = nullptr)
    {
        window.undo_stack->push(
            new ChangeCellCommand(on ? on : sheet(), row, col, cell_text(row, col, on), text));
        window.undo_stack->clear();
    }

    QString cell_text(int row, int col, SheetWidget *on = nullptr) const
    {
        const QTableWidgetItem *item = (on ? on : sheet())->item(row, col);
        return item ? item->text() : QString();
    }

    StyledFormulaWidgetItem *styled(int row, int col, SheetWidget *on = nullptr) const
    {
        return dynamic_cast<StyledFormulaWidgetItem *>((on ? on : sheet())->item(row, col));
    }

    QString cell_formula(int row, int col, SheetWidget *on = nullptr) const
    {
        const StyledFormulaWidgetItem *item = styled(row, col, on);
        return item ? item->formula : QString();
    }

    QStringList history() const
    {
        QStringList texts;
        for (int i = 0; i < window.undo_stack->count(); ++i)
            texts.append(window.undo_stack->text(i));
        return texts;
    }

    // Runs `answer` on the next modal dialog once it is up, from inside its event loop.
    // A new answer replaces one still waiting. It may be given from inside an answer, while the
    // earlier watch is still running its slot, so that watch is only stopped here.
    void answer_next_modal(std::function<void(QWidget *)> answer)
    {
        if (_modal_poll) {
            _modal_poll->stop();
            _modal_poll->deleteLater();
        }
        _modal_poll = test_support::answer_next_modal(answer);
    }

    // Answers the next question about unsaved changes with one of its buttons, keeping its text.
    void answer_save_question(QMessageBox::StandardButton button)
    {
        question.clear();
        answer_next_modal([this, button](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            question = box->text();
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        });
    }

    // Counts the runs of the recalculation: every run computes and rewrites each formula that
    // reads the clock, so such a cell whose shown text is spoiled again after each run reports
    // exactly one change per run. It sits in the bottom-right cell, where no test puts anything.
    void count_recalculations(SheetWidget *on = nullptr)
    {
        SheetWidget *target = on ? on : sheet();
        const int row = target->rowCount() - 1;
        const int col = target->columnCount() - 1;
        {
            const QSignalBlocker blocker(target);
            StyledFormulaWidgetItem *item = window._get_or_create_styled_item(row, col, target);
            item->formula = QStringLiteral("=1+0*NOW()");
            item->setText(_spoiled);
        }
        QObject::connect(target, &QTableWidget::cellChanged, &window,
                         [this, target, row, col](int changed_row, int changed_col) {
                             if (changed_row != row || changed_col != col
                                 || !window._is_recalculating)
                                 return;
                             ++recalculations;
                             const QSignalBlocker blocker(target);
                             target->item(row, col)->setText(_spoiled);
                         });
    }

    AdvancedGridoraApp window;
    int recalculations = 0;
    QString question;

private:
    bool _shown = false;
    QPointer<QTimer> _modal_poll;
    const QString _spoiled = QStringLiteral("spoiled");
};
