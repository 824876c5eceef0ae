#pragma once

#include <QString>
#include <QStringList>

class AdvancedGridoraApp;
class QTextStream;

// What the process's arguments ask for: the editor's window, with a workbook to open at start or
// none, or a conversion without a window, or the help or version text.
class CommandLine
{
public:
    enum class Mode { window, convert, help, version, error };

    // `arguments` as the process got them, the program's name first.
    static CommandLine parse(const QStringList &arguments);

    // Opens `input` in `window`, recalculates it and saves it to `output`, all without showing
    // the window; the exit status, with the reason of a failure written to `errors`.
    static int convert(AdvancedGridoraApp &window,
                       const QString &input,
                       const QString &output,
                       QTextStream &errors);

    static QString version();

    Mode mode = Mode::window;
    // The workbook to open at start (window), or to read (convert); absolute.
    QString file;
    // Where a conversion writes.
    QString output;
    // The help or version text, or what is wrong with the arguments.
    QString text;
};
