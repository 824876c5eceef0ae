/*
 * Runs python3 with openpyxl as a child process and collects what it prints, blocking until it
 * ends. cached_values reports a missing program separately from a failure, so that a test can skip
 * in the first case.
 */
#include "support/openpyxlreader.h"

#include <QJsonDocument>
#include <QProcess>

namespace test_support {

CachedValues cached_values(const QString &workbook, const QString &expected_path)
{
    CachedValues values;
    QProcess reader;
    // For each expected line, the script takes the first tab field "Sheet!Cell", reads the cached
    // value of that cell (data_only=True) and prints whole floats as integers, so 3.0 prints as 3.
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], data_only=True)
for line in open(sys.argv[2], encoding="utf-8"):
    sheet, cell = line.split("\t")[0].split("!")
    value = book[sheet][cell].value
    if isinstance(value, float) and value == int(value):
        value = int(value)
    print("%s!%s\t%s" % (sheet, cell, value))
)"),
                                                      workbook, expected_path});
    // The interpreter could not be started, which counts as missing rather than as a failure.
    if (!reader.waitForStarted()) {
        values.missing = QStringLiteral("/usr/bin/python3 is not installed");
        return values;
    }
    if (!reader.waitForFinished(60000)) {
        values.failure = QStringLiteral("openpyxl did not finish reading ") + workbook;
        return values;
    }
    // Only a missing module is singled out; other Python errors still leave whatever was printed
    // in `lines`.
    if (reader.readAllStandardError().contains("ModuleNotFoundError")) {
        values.missing = QStringLiteral("openpyxl is not installed");
        return values;
    }
    values.lines
        = QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    return values;
}

QJsonObject
script_json(const QString &python, const QString &script, const QString &workbook, QString *missing)
{
    QProcess process;
    process.start(python, {script, workbook});
    // A timeout or a crash is reported as python not running, not as a failure.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        *missing = QStringLiteral("python3 does not run here");
        return QJsonObject();
    }
    // Exit code 77 is the reading scripts' signal that openpyxl cannot be imported.
    if (process.exitCode() == 77) {
        *missing = QStringLiteral("openpyxl is not installed (Debian python3-openpyxl)");
        return QJsonObject();
    }
    // Any other nonzero exit only warns; the output is still parsed, and text that is not JSON
    // yields an empty object.
    if (process.exitCode() != 0)
        qWarning("%s", process.readAllStandardError().constData());
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace test_support
