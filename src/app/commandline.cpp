/*
 * Reads the program's arguments into a CommandLine that says what to do: open the editor, print
 * help or the version, convert a workbook, or report an error with text for the user. parse lets
 * QCommandLineParser split the arguments, then checks them in a fixed order: help, version,
 * convert, then the count of files. Error texts are in Russian and end with a pointer to the help.
 * convert opens the input through WorkbookFiles without showing the window and saves it as .xlsx
 * or as CSV of the first sheet, returning the exit code 0 or 1 that the help text promises.
 */
#include "app/commandline.h"

#include "app/advancedgridoraapp.h"
#include "app/workbookfiles.h"
#include "files/csvformat.h"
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
        "                                    (ВХОД .csv, .tsv или .txt читается с\n"
        "                                    угаданными настройками; в ВЫХОД .csv\n"
        "                                    записываются значения первого листа)\n"
        "  gridora --help                    показать эту справку\n"
        "  gridora --version                 показать версию\n"
        "\n"
        "Gridora — редактор электронных таблиц. Книги открываются из файлов .xlsx и\n"
        "сохраняются в них; открываются и текстовые файлы CSV и TSV. При --convert\n"
        "код выхода 0 означает успех, 1 — ошибку, причина которой выводится\n"
        "в стандартный поток ошибок.\n");
}

// Paths are made absolute against the working directory at the time of parsing.
QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

const QString help_hint = QStringLiteral("Справка: gridora --help\n");

// Qt's parser explains itself in English; the user is told in Russian. Our options take no
// values, so an argument it refuses is an unknown option or a value given to a known one.
QString wrong_option(const QCommandLineParser &parser, const QStringList &arguments)
{
    QStringList unknown;
    for (const QString &name : parser.unknownOptionNames())
        unknown.append(quoted(name));
    if (unknown.size() == 1)
        return QStringLiteral("Неизвестный параметр %1.\n").arg(unknown.constFirst());
    if (!unknown.isEmpty())
        return QStringLiteral("Неизвестные параметры: %1.\n")
            .arg(unknown.join(QStringLiteral(", ")));
    // Index 0 is the program name, and "--" ends the options, so what follows it is only file
    // names. An argument such as --convert=a.xlsx is reported as «--convert».
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        const int equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1Char('-')) && equals > 0)
            return QStringLiteral("Параметр %1 не принимает значения.\n")
                .arg(quoted(argument.left(equals)));
    }
    return QStringLiteral("Неверная командная строка.\n");
}
} // namespace

QString CommandLine::version()
{
    return QStringLiteral(GRIDORA_VERSION);
}

// `arguments` must begin with the program name, as QCommandLineParser expects. With no options and
// no file, the command comes back as default-constructed.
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
        command.text = wrong_option(parser, arguments) + help_hint;
        return command;
    }
    const QStringList files = parser.positionalArguments();
    // Help is checked before everything else and version next, so "gridora --convert a b --help"
    // only prints the help.
    if (parser.isSet(help)) {
        command.mode = Mode::help;
        command.text = usage();
    } else if (parser.isSet(version_option)) {
        command.mode = Mode::version;
        command.text = QStringLiteral("Gridora ") + version() + QLatin1Char('\n');
    } else if (parser.isSet(convert)) {
        // Exactly two positional arguments are needed: the input first, the output second.
        if (files.size() != 2) {
            command.mode = Mode::error;
            command.text = QStringLiteral("После --convert нужны два файла: книга, которую "
                                          "открыть, и файл, в который сохранить.\n")
                           + help_hint;
            return command;
        }
        // What is written follows the name: a workbook, or the first sheet's values as CSV.
        // Under another suffix, the programs that open the file by its name would take it for
        // something else.
        const QString suffix = QFileInfo(files.at(1)).suffix();
        if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0
            && suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0) {
            command.mode = Mode::error;
            command.text = QStringLiteral("Книга сохраняется только в формате .xlsx или .csv, "
                                          "а имя файла %1 кончается не на .xlsx и не на .csv.\n")
                               .arg(quoted(files.at(1)))
                           + help_hint;
            return command;
        }
        command.mode = Mode::convert;
        command.file = absolute(files.at(0));
        command.output = absolute(files.at(1));
    } else if (files.size() > 1) {
        command.mode = Mode::error;
        command.text = QStringLiteral("Редактор открывает при запуске одну книгу, а указано "
                                      "файлов: %1.\n")
                           .arg(files.size())
                       + help_hint;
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
    // Nothing is saved when the input can't be opened; the reason goes to the error stream and the
    // exit code is 1.
    if (!WorkbookFiles::open_quietly(window, input, &failure, &skipped)) {
        errors << QStringLiteral("Не удалось открыть файл:\n") << failure << '\n';
        errors.flush();
        return 1;
    }
    // The rest of the workbook is converted all the same.
    if (!skipped.isEmpty())
        errors << skipped << '\n';
    // The output's suffix chooses the writer; through parse only .xlsx and .csv reach here, so
    // anything not .csv is written as a workbook.
    if (QFileInfo(output).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        // As Russian versions of other spreadsheets write it: UTF-8 with a byte order mark,
        // semicolons, decimal commas.
        if (!WorkbookFiles::save_sheet_as_text(window, 0, output, CsvFormat(), &failure)) {
            errors << QStringLiteral("Не удалось сохранить файл:\n") << failure << '\n';
            errors.flush();
            return 1;
        }
        return 0;
    }
    // The window is never used again: its cells give their memory to the writer as they go.
    if (!WorkbookFiles::save_quietly(window, output, &failure,
                                     WorkbookFiles::SavedCells::released)) {
        errors << QStringLiteral("Не удалось сохранить файл:\n") << failure << '\n';
        errors.flush();
        return 1;
    }
    return 0;
}
