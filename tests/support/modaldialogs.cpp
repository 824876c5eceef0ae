/*
 * Watches for the next modal dialog or popup menu by polling every 5 ms with a heap-allocated
 * QTimer, then hands it to a callback. Because the timer keeps firing while the dialog's own exec
 * loop runs, the callback acts from inside that loop, and the code that opened the dialog then
 * returns. Message boxes and file dialogs go through answer_next_modal; menus have their own poll.
 */
#include "support/modaldialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace test_support {

QTimer *answer_next_modal(const std::function<void(QWidget *)> &answer)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    // Shared so that the count survives between timeouts: the lambda is not mutable, so an int
    // captured by value could not be incremented.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, tries] {
        QWidget *dialog = QApplication::activeModalWidget();
        // At most 2000 polls of 5 ms, about ten seconds; after that the watch stops and `answer`
        // is never called.
        if (!dialog && ++*tries < 2000)
            return;
        poll->stop();
        // deleteLater, not delete, because the timer is still inside its own timeout slot here.
        poll->deleteLater();
        if (dialog)
            answer(dialog);
    });
    poll->start();
    return poll;
}

void close_next_message_box(QString *text, QString *title)
{
    answer_next_modal([text, title](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            *text = box->text();
            if (title)
                *title = box->windowTitle();
            box->done(QMessageBox::Ok);
        }
    });
}

void choose_in_next_file_dialog(const QString &path, QString *caption, QStringList *filters)
{
    answer_next_modal([path, caption, filters](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return;
        if (caption)
            *caption = files->windowTitle();
        if (filters)
            *filters = files->nameFilters();
        // An empty path cancels the dialog, as a user pressing Cancel would.
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        files->selectFile(path);
        // Called through QDialog because QFileDialog declares accept protected; the virtual call
        // still reaches the file dialog's own accept.
        static_cast<QDialog *>(files)->accept();
    });
}

void choose_in_next_menu(const QString &text)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    // This poll has no try limit: it runs until some popup menu is active.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        poll->deleteLater();
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // With no matching entry the menu is closed so that its loop ends and the test goes on.
        menu->close();
    });
    poll->start();
}

} // namespace test_support
