#pragma once

// Helpers for the workbook file tests: answering dialogs, reading files back, fixtures.

#include "files/workbookdata.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace xlsx_test {

inline QString fixture(const QString &name)
{
    return QStringLiteral(GRIDORA_SOURCE_DIR "/tests/data/xlsx/") + name;
}

// Runs `answer` on the next modal dialog as soon as it shows. The watch ends by itself after ten
// seconds; a test that expects no dialog deletes it.
inline QTimer *answer_next_dialog(const std::function<void(QWidget *)> &answer)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, tries] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog && ++*tries < 2000)
            return;
        poll->stop();
        poll->deleteLater();
        if (dialog)
            answer(dialog);
    });
    poll->start();
    return poll;
}

// Closes the next message box, keeping its text.
inline void close_next_message_box(QString *text, QString *title = nullptr)
{
    answer_next_dialog([text, title](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            *text = box->text();
            if (title)
                *title = box->windowTitle();
            box->done(QMessageBox::Ok);
        }
    });
}

// Picks a path in the next file dialog, or cancels it when the path is empty.
inline void choose_in_next_file_dialog(const QString &path,
                                       QString *caption = nullptr,
                                       QStringList *filters = nullptr)
{
    answer_next_dialog([path, caption, filters](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return;
        if (caption)
            *caption = files->windowTitle();
        if (filters)
            *filters = files->nameFilters();
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        files->selectFile(path);
        static_cast<QDialog *>(files)->accept();
    });
}

inline QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Everything in a folder, hidden files included.
inline QStringList folder_entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

} // namespace xlsx_test
