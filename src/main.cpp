#include "app/advancedgridoraapp.h"
#include "app/commandline.h"
#include "app/hugepageheap.h"
#include "app/russiantranslations.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = CommandLine::parse(arguments);

    switch (command.mode) {
    case CommandLine::Mode::help:
    case CommandLine::Mode::version: {
        QTextStream out(stdout);
        out << command.text;
        return 0;
    }
    case CommandLine::Mode::error: {
        QTextStream errors(stderr);
        errors << command.text;
        return 1;
    }
    case CommandLine::Mode::convert:
    case CommandLine::Mode::window:
        // Before the work starts, for the work that holds workbooks.
        HugePageHeap::restart_with_huge_pages(argv);
        break;
    }

    if (command.mode == CommandLine::Mode::convert) {
        // The sheets are widgets, but nothing is shown: no display is needed, nor used.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Standard error carries the reason of a failure and nothing else, such as Qt's notes
        // about the session it runs in.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                QTextStream(stderr) << text << '\n';
        });
        QApplication app(argc, argv);
        QTextStream errors(stderr);
        // Never taken apart: the process ends as soon as the file is written (and synced), and
        // the system takes the memory back at once, where deleting a million cells one by one
        // would keep the caller waiting for nothing.
        auto *window = new AdvancedGridoraApp;
        const int status = CommandLine::convert(*window, command.file, command.output, errors);
        errors.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }

    QApplication app(argc, argv);
    RussianTranslations::install(&app);
    AdvancedGridoraApp window;
    window.show();
    if (!command.file.isEmpty())
        // Once the window is on screen, so that progress and errors have it to sit on.
        QTimer::singleShot(0, &window, [&window, &command] { window.open_file(command.file); });
    return app.exec();
}
