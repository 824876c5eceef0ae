#include "app/advancedgridoraapp.h"
#include "app/workbookfiles.h"

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
AdvancedGridoraApp *window = nullptr;
QTemporaryDir *folder = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the process ends; tearing it down at exit would outlive the window's fonts.
    new QApplication(*argc, *argv);
    window = new AdvancedGridoraApp;
    folder = new QTemporaryDir;
    return 0;
}

// A whole file opened the way the window opens it: read, made into items, recalculated, and put
// in place; or refused, leaving the window as it was.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QString path = folder->filePath(QStringLiteral("input.xlsx"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QWidget *before = window->tab_widget->widget(0);
    const int tabs = window->tab_widget->count();
    QString failure;
    const bool opened = WorkbookFiles::open_quietly(*window, path, &failure);
    if (window->_is_recalculating || window->tab_widget->count() == 0)
        std::abort();
    if (!opened
        && (failure.isEmpty() || window->tab_widget->count() != tabs
            || window->tab_widget->widget(0) != before))
        std::abort();
    // The next input starts from a small workbook, and what this one made is freed.
    if (opened)
        window->new_file();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
