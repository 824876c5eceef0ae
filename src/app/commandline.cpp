#include "app/commandline.h"

#include "app/advancedgridoraapp.h"
#include "app/workbookfiles.h"
#include "gridoraversion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

namespace {
QString usage()
{
    return QStringLiteral(
        "Использование:\n"
        "  gridora [ФАЙЛ]                    открыть редактор, а в нём книгу ФАЙЛ\n"
        "  gridora --convert ВХОД ВЫХОД      открыть книгу ВХОД, пересчитать формулы\n"
        "                                    и сохранить книгу в ВЫХОД, без окна\n"
        "  gridora --help                    показать эту справку\n"
        "  gridora --version                 показать версию\n"
        "\n"
        "Gridora — редактор электронных таблиц. Книги открываются из файлов .xlsx и\n"
        "сохраняются в них. При --convert код выхода 0 означает успех, 1 — ошибку,\n"
        "причина которой выводится в стандартный поток ошибок.\n");
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}
} // namespace

QString CommandLine::version()
{
    return QStringLiteral(GRIDORA_VERSION);
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine command;
    QCommandLineParser parser;
    const QCommandLineOption convert(QStringLiteral("convert"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version_option(
        QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(convert);
    parser.addOption(help);
    parser.addOption(version_option);
    parser.addPositionalArgument(QStringLiteral("file"), QString());
    if (!parser.parse(arguments)) {
        command.mode = Mode::error;
        command.text = QStringLiteral("Неверная командная строка: %1\nСправка: gridora --help\n")
                           .arg(parser.errorText());
        return command;
    }
    const QStringList files = parser.positionalArguments();
    if (parser.isSet(help)) {
        command.mode = Mode::help;
        command.text = usage();
    } else if (parser.isSet(version_option)) {
        command.mode = Mode::version;
        command.text = QStringLiteral("Gridora ") + version() + QLatin1Char('\n');
    } else if (parser.isSet(convert)) {
        if (files.size() != 2) {
            command.mode = Mode::error;
            command.text = QStringLiteral("После --convert нужны два файла: книга, которую "
                                          "открыть, и файл, в который сохранить.\n"
                                          "Справка: gridora --help\n");
            return command;
        }
        command.mode = Mode::convert;
        command.file = absolute(files.at(0));
        command.output = absolute(files.at(1));
    } else if (files.size() > 1) {
        command.mode = Mode::error;
        command.text = QStringLiteral("Редактор открывает при запуске одну книгу, а указано "
                                      "файлов: %1.\nСправка: gridora --help\n")
                           .arg(files.size());
    } else if (files.size() == 1) {
        command.file = absolute(files.at(0));
    }
    return command;
}

int CommandLine::convert(AdvancedGridoraApp &window,
                         const QString &input,
                         const QString &output,
                         QTextStream &errors)
{
    QString failure;
    QString skipped;
    if (!WorkbookFiles::open_quietly(window, input, &failure, &skipped)) {
        errors << QStringLiteral("Не удалось открыть файл:\n") << failure << '\n';
        errors.flush();
        return 1;
    }
    // The rest of the workbook is converted all the same.
    if (!skipped.isEmpty())
        errors << skipped << '\n';
    // The window is never used again: its cells give their memory to the writer as they go.
    if (!WorkbookFiles::save_quietly(window, output, &failure,
                                     WorkbookFiles::SavedCells::released)) {
        errors << QStringLiteral("Не удалось сохранить файл:\n") << failure << '\n';
        errors.flush();
        return 1;
    }
    return 0;
}
