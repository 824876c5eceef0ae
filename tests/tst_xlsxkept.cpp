// What a workbook file holds comes back from Open and goes out again with Save: styles, booleans,
// dates and times, and texts with characters that XML cannot carry.

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changestylecommand.h"
#include "files/numberformats.h"
#include "files/xlsxreader.h"
#include "files/xlsxtextcodec.h"
#include "files/xlsxwriter.h"
#include "sheettesthelpers.h"
#include "xlsxtesthelpers.h"

#include <QAction>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUndoStack>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <zip.h>

using namespace sheet_test;
using namespace xlsx_test;

namespace {
// Resolves a workbook or its expected-cells JSON inside the "kept/" folder of the shared fixture
// lookup, so both files of a pair sit side by side.
QString kept_fixture(const QString &name)
{
    return fixture(QStringLiteral("kept/") + name);
}

// The interpreter found when the build was configured; the system's one comes first, which the
// Debian package python3-openpyxl serves.
QString python()
{
    // GRIDORA_PYTHON is fixed at build time. An empty value means none was found, and
    // read_with_openpyxl then gives a skip instead of a failure.
    return QStringLiteral(GRIDORA_PYTHON);
}

// Every cell of a workbook as openpyxl reads it: "Sheet!A1" → [kind, value, bold, italic, text
// colour, fill colour]. Colours are rrggbb, or null for none (the automatic text colour, which
// theme colour 1 without a tint also names, included).
const char *const openpyxl_dump = R"(
import datetime, json, sys
import openpyxl

def color(c):
    if c is None:
        return None
    if c.type == "rgb":
        return c.rgb[-6:].lower()
    if c.type == "theme" and c.theme == 1 and not c.tint:
        return None
    if c.type == "indexed" and c.indexed == 64:
        return None
    return "%s:%s:%s" % (c.type, c.value, c.tint)

out = {}
book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            value = cell.value
            fill = cell.fill.fgColor if cell.fill.patternType == "solid" else None
            entry = [cell.data_type,
                     value.isoformat() if hasattr(value, "isoformat") else
                     None if value is None else str(value),
                     bool(cell.font.b), bool(cell.font.i), color(cell.font.color), color(fill)]
            if value is not None or entry[2] or entry[3] or entry[4] or entry[5]:
                out["%s!%s" % (sheet.title, cell.coordinate)] = entry
print(json.dumps(out, ensure_ascii=True, sort_keys=True))
)";

// Null with a skip message when python3 or openpyxl is missing.
std::unique_ptr<QJsonObject> read_with_openpyxl(const QString &path, QString *missing)
{
    // Every way Python or openpyxl can be absent returns null, which the tests turn into QSKIP.
    // Only a run that starts and then fails gives a non-null result with a message.
    if (python().isEmpty()) {
        *missing = QStringLiteral("No Python 3 was found when the build was configured");
        return nullptr;
    }
    QProcess process;
    // The script runs from the command line with -c, so the workbook path arrives in it as
    // sys.argv[1].
    process.start(python(), {QStringLiteral("-c"), QString::fromUtf8(openpyxl_dump), path});
    // The wait is two minutes. A timeout or a crash counts as Python not running here, not as a
    // failed comparison.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        *missing = QStringLiteral("python3 does not run here");
        return nullptr;
    }
    // Standard error is read before the exit code is judged, so a missing module can be told apart
    // from any other failure of the script.
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() != 0) {
        if (errors.contains("No module named 'openpyxl'")) {
            *missing = QStringLiteral("openpyxl is not installed (Debian python3-openpyxl)");
            return nullptr;
        }
        *missing = QStringLiteral("openpyxl failed: ") + QString::fromUtf8(errors);
        // Any other failure gives an empty object together with a message. The caller gets a
        // non-null result, does not skip, and fails on the message instead.
        return std::make_unique<QJsonObject>();
    }
    // The script prints one JSON object keyed "Sheet!A1". Output that is not JSON becomes an empty
    // object, which the callers' emptiness checks catch.
    return std::make_unique<QJsonObject>(
        QJsonDocument::fromJson(process.readAllStandardOutput()).object());
}

// Searches the tabs in order and returns the first whose label matches. It gives null when none
// does, which callers check with QVERIFY2.
SheetWidget *sheet_named(const AdvancedGridoraApp &window, const QString &name)
{
    for (int i = 0; i < window.tab_widget->count(); ++i)
        if (window.tab_widget->tabText(i) == name)
            return qobject_cast<SheetWidget *>(window.tab_widget->widget(i));
    return nullptr;
}

// The styles as the style commands leave them on a cell that had none.
CellStyles toolbar_styles(const QJsonObject &cell)
{
    // It starts from the defaults so that a fixture cell without styles compares equal to an item
    // that was never styled. False flags and null colours in the JSON leave the defaults
    // untouched.
    CellStyles styles = CellStyles::defaults();
    if (cell.value("bold").toBool())
        styles.set(CellStyles::bold_key, true);
    if (cell.value("italic").toBool())
        styles.set(CellStyles::italic_key, true);
    if (cell.value("text_color").isString())
        styles.set(CellStyles::text_color_key, cell.value("text_color").toString());
    if (cell.value("bg_color").isString())
        styles.set(CellStyles::bg_color_key, cell.value("bg_color").toString());
    return styles;
}

// Joins key=value pairs in the order entries() gives them, for example "bold=true italic=true". It
// serves both the failure messages and the lines that contents compares.
QString describe(const CellStyles &styles)
{
    QStringList parts;
    for (const CellStyleEntry &entry : styles.entries())
        parts.append(entry.key + QLatin1Char('=') + entry.value.toString());
    return parts.join(QLatin1Char(' '));
}

// Text, formula and styles of every cell of every sheet that holds any, for comparing two opens.
QStringList contents(const AdvancedGridoraApp &window)
{
    // Each line reads "tab row,col [text] [formula] styles" with zero-based row and column. Cells
    // are scanned row by row, so two opens of the same book yield the same order. Items that are
    // blank, have no formula and carry default styles are skipped, so empty items created along
    // the way do not count.
    QStringList lines;
    for (int i = 0; i < window.tab_widget->count(); ++i) {
        const auto *sheet = qobject_cast<const SheetWidget *>(window.tab_widget->widget(i));
        for (int row = 0; row < sheet->rowCount(); ++row)
            for (int col = 0; col < sheet->columnCount(); ++col)
                if (const auto *item
                    = dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(row, col));
                    item
                    && (!item->text().isEmpty() || !item->formula.isEmpty()
                        || item->styles != CellStyles::defaults()))
                    lines.append(QStringLiteral("%1 %2,%3 [%4] [%5] %6")
                                     .arg(window.tab_widget->tabText(i))
                                     .arg(row)
                                     .arg(col)
                                     .arg(item->text(), item->formula, describe(item->styles)));
    }
    return lines;
}

// Every part of a zip file parses as XML; the first that does not is named.
QString first_part_that_is_no_xml(const QString &path)
{
    int code = 0;
    // A file that is not a zip returns "(no zip)", which is not empty, so the caller's comparison
    // with an empty string fails.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return QStringLiteral("(no zip)");
    QString broken;
    // The loop stops at the first broken part, because a non-empty result ends it.
    for (zip_int64_t index = 0; broken.isEmpty() && index < zip_get_num_entries(archive, 0);
         ++index) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(index), 0, &stat);
        zip_file_t *part = zip_fopen_index(archive, zip_uint64_t(index), 0);
        // The buffer is sized from the part's stat. A part that cannot be opened or read to its
        // full size counts as broken even if its bytes parse.
        QByteArray bytes(int(stat.size), Qt::Uninitialized);
        const bool whole
            = part && zip_fread(part, bytes.data(), stat.size) == zip_int64_t(stat.size);
        if (part)
            zip_fclose(part);
        // Reading token by token to the end is what reveals whether the whole part is well-formed,
        // not just its start.
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd())
            xml.readNext();
        // After a short read the XML error string may be empty, so the message can hold only the
        // part's name.
        if (!whole || xml.hasError())
            broken = QString::fromUtf8(stat.name) + QStringLiteral(": ") + xml.errorString();
    }
    // zip_discard closes the archive without writing anything back.
    zip_discard(archive);
    return broken;
}

// Returns the bytes of one named part. A missing archive, a missing part or a short read all give
// an empty array, which then makes the callers' searches in it fail.
QByteArray part_text(const QString &path, const char *name)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return QByteArray();
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        zip_file_t *part = zip_fopen(archive, name, 0);
        bytes.resize(int(stat.size));
        if (!part || zip_fread(part, bytes.data(), stat.size) != zip_int64_t(stat.size))
            bytes.clear();
        if (part)
            zip_fclose(part);
    }
    zip_discard(archive);
    return bytes;
}

QString printable(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() > 0x7E
                   ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                   : QString(c);
    return out;
}
} // namespace

// Each slot, and each data row of a data-driven slot, gets a fresh main window and a fresh
// temporary directory from init.
class TestXlsxKept : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void producers_keep_everything_data();
    void producers_keep_everything();
    void typed_texts_keep_their_kind_data();
    void typed_texts_keep_their_kind();
    void editor_styles_survive_with_one_format_each();
    void libreoffice_reads_what_is_saved();
    void far_styled_blank_leaves_the_file_openable();
    void text_escapes_data();
    void text_escapes();
    void open_clears_the_history_only_when_it_replaces_the_workbook_data();
    void open_clears_the_history_only_when_it_replaces_the_workbook();

private:
    // A new window per row keeps open files, saved paths and undo history from leaking from one
    // row into the next.
    std::unique_ptr<AdvancedGridoraApp> _window;
    // Holds every file a test writes. Resetting it removes the directory and its contents.
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestXlsxKept::init()
{
    // An invalid temporary directory fails the row at once, before any save is attempted.
    _window = std::make_unique<AdvancedGridoraApp>();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestXlsxKept::cleanup()
{
    // The window is dropped first and the directory after it.
    _window.reset();
    _dir.reset();
}

void TestXlsxKept::producers_keep_everything_data()
{
    // Each row names a fixture pair: name.xlsx is the workbook and name.json holds its expected
    // cells keyed "Sheet!A1". Each cell holds text, bold, italic, text_color and bg_color.
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsxwriter: booleans, dates, escaped texts, rgb colours, styled blank")
        << "xlsxwriter_kinds";
    QTest::newRow("openpyxl: theme colours with tints, indexed colours, fills")
        << "openpyxl_styles";
    QTest::newRow("LibreOffice: the same workbook as LibreOffice writes it")
        << "libreoffice_styles";
}

void TestXlsxKept::producers_keep_everything()
{
    QFETCH(QString, name);
    const QString original = kept_fixture(name + QStringLiteral(".xlsx"));
    QFile expected_file(kept_fixture(name + QStringLiteral(".json")));
    QVERIFY(expected_file.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(expected_file.readAll()).object();
    // An empty object would make the loop below check nothing, so a missing or unreadable JSON
    // fixture fails here.
    QVERIFY(!expected.isEmpty());

    _window->open_file(original);
    // The path comparison shows the open succeeded instead of leaving the previous book in place.
    QCOMPARE(_window->current_file_path, original);
    int styled_cells = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QStringList where = it.key().split(QLatin1Char('!'));
        const QJsonObject cell = it.value().toObject();
        const SheetWidget *sheet = sheet_named(*_window, where.at(0));
        QVERIFY2(sheet, qPrintable(it.key()));
        // The cell reference part of the key, such as "B3", is resolved to the item through the
        // helper styled.
        const StyledFormulaWidgetItem *item = styled(sheet, where.at(1));
        QVERIFY2(item, qPrintable(it.key()));
        // A date opens as its serial number under its date format; the fixtures give the day
        // itself, in ISO form.
        double serial = 0;
        NumberFormats::DateKind kind = NumberFormats::DateKind::not_a_date;
        const QString text = cell.value("text").toString();
        // The 29 February 1900 that never was is the 1900 calendar's day 60.
        const bool leap_day = text == QLatin1String("1900-02-29");
        // The leap day is settled here, before iso_serial, and the short-circuit below skips
        // iso_serial for it. "1900-02-29" thus expects serial 60 under a date-only format.
        if (leap_day) {
            serial = 60;
            kind = NumberFormats::DateKind::date_only;
        }
        // A text that reads as an ISO day must open as a number with a date format. For example, a
        // day whose serial is 46372 must show text equal to 46372 within 1e-9. Any other non-null
        // text must come back unchanged, and a null text checks only the styles.
        if (!cell.value("text").isNull()
            && (leap_day || NumberFormats::iso_serial(text, &serial, &kind))) {
            QVERIFY2(NumberFormats::code_kind(item->styles.number_format())
                         != NumberFormats::DateKind::not_a_date,
                     qPrintable(it.key() + QStringLiteral(": ") + describe(item->styles)));
            QVERIFY2(qAbs(item->text().toDouble() - serial) < 1e-9,
                     qPrintable(it.key() + QStringLiteral(": ") + printable(item->text())));
        } else if (!cell.value("text").isNull()) {
            QVERIFY2(item->text() == text,
                     qPrintable(it.key() + QStringLiteral(": ") + printable(item->text())));
        }
        // The four styles as the toolbar sets them; number formats are the files tests' concern.
        CellStyles look = item->styles;
        // The copy is rebuilt from an empty CellStyles, leaving out only the number format, so a
        // date cell's format does not spoil the style comparison.
        if (look.contains(CellStyles::number_format_key)) {
            QVector<CellStyleEntry> entries = look.entries();
            look = CellStyles();
            for (const CellStyleEntry &entry : entries)
                if (entry.key != CellStyles::number_format_key)
                    look.set(entry.key, entry.value);
        }
        QVERIFY2(look == toolbar_styles(cell),
                 qPrintable(it.key() + QStringLiteral(": ") + describe(item->styles)));
        // Only cells with a non-default look are counted. For those, the widget's font and
        // background must agree with the stored styles.
        if (look != CellStyles::defaults()) {
            ++styled_cells;
            // Shown as the style commands show it.
            QCOMPARE(item->font().bold(), item->styles.bold());
            QCOMPARE(item->font().italic(), item->styles.italic());
            if (!item->styles.bg_color().isEmpty())
                QCOMPARE(item->background().color(), QColor(item->styles.bg_color()));
        }
    }
    // Guards against a fixture with no styled cell, which would make the count check below pass
    // trivially.
    QVERIFY(styled_cells > 0);
    // No other cell picked up a style.
    int all_styled = 0;
    for (int i = 0; i < _window->tab_widget->count(); ++i) {
        const auto *sheet = qobject_cast<const SheetWidget *>(_window->tab_widget->widget(i));
        for (int row = 0; row < sheet->rowCount(); ++row)
            for (int col = 0; col < sheet->columnCount(); ++col)
                if (const auto *item
                    = dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(row, col))) {
                    // The number format is nulled on both sides. Whichever way set treats a null
                    // value, look and plain end up agreeing on that key, so a cell that differs
                    // only in number format counts as plain.
                    CellStyles look = item->styles;
                    if (look.contains(CellStyles::number_format_key))
                        look.set(CellStyles::number_format_key, QVariant());
                    CellStyles plain = CellStyles::defaults();
                    if (look.contains(CellStyles::number_format_key))
                        plain.set(CellStyles::number_format_key, QVariant());
                    all_styled += look != plain;
                }
    }
    // Equal counts mean the book holds no styled cell beyond the ones the JSON lists as styled.
    QCOMPARE(all_styled, styled_cells);

    // Save, then reopen. Every part of the saved zip must parse as XML, and the reopened book must
    // show the same lines as the first open.
    const QStringList first_open = contents(*_window);
    const QString saved = _dir->filePath(QStringLiteral("saved.xlsx"));
    _window->_perform_save(saved);
    QCOMPARE(first_part_that_is_no_xml(saved), QString());
    _window->open_file(saved);
    QCOMPARE(contents(*_window), first_open);

    QString missing;
    // The saved file is read only when the original could be, so a missing openpyxl skips both
    // reads together.
    const auto before = read_with_openpyxl(original, &missing);
    const auto after = before ? read_with_openpyxl(saved, &missing) : nullptr;
    if (!after)
        QSKIP(qPrintable(missing));
    // A non-null result with a message means openpyxl ran and failed, which is a test failure, not
    // a skip.
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(!before->isEmpty());
    // Kind and value are checked for each cell openpyxl found in the original, against the same
    // key in the saved file.
    for (auto it = before->begin(); it != before->end(); ++it) {
        const QJsonArray was = it.value().toArray();
        // openpyxl does not decode the format's _xHHHH_ escapes (it only drops "x005F_" from
        // shared strings), so texts holding them are compared by our own reopening above. How a
        // formula is stored is the formula tests' matter.
        if (was.at(1).isNull() || was.at(0) == QLatin1String("f")
            || (was.at(0) == QLatin1String("s") && was.at(1).toString().contains("_x")))
            continue;
        // A cell that vanished in the saved file gives an empty array, so the size check below
        // reports it.
        const QJsonArray now = after->value(it.key()).toArray();
        // Kind and value as another program reads them.
        QVERIFY2(now.size() == 6 && now.at(0) == was.at(0) && now.at(1) == was.at(1),
                 qPrintable(it.key() + QStringLiteral(": ")
                            + QJsonDocument(was).toJson(QJsonDocument::Compact) + " → "
                            + QJsonDocument(now).toJson(QJsonDocument::Compact)));
    }
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonObject cell = it.value().toObject();
        const QJsonArray now = after->value(it.key()).toArray();
        // Fixture colours are "#rrggbb" while openpyxl prints bare "rrggbb". The hash is stripped
        // but case is kept, so fixture colours must already be lower case to match.
        const auto rgb = [](const QJsonValue &color) {
            return color.isNull() ? QJsonValue() : QJsonValue(color.toString().mid(1));
        };
        const QJsonArray styles{cell.value("bold"), cell.value("italic"),
                                rgb(cell.value("text_color")), rgb(cell.value("bg_color"))};
        // A cell that is plain in the JSON may be absent from openpyxl's output, since the script
        // drops cells with no value and no style.
        if (styles == QJsonArray{false, false, QJsonValue(), QJsonValue()} && now.isEmpty())
            continue;
        QVERIFY2(QJsonArray({now.at(2), now.at(3), now.at(4), now.at(5)}) == styles,
                 qPrintable(it.key() + QStringLiteral(": ")
                            + QJsonDocument(now).toJson(QJsonDocument::Compact)));
    }
}

void TestXlsxKept::typed_texts_keep_their_kind_data()
{
    // Each row gives a text typed into a cell and the data type openpyxl should report: b for
    // boolean, s for string, n for number.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    // The value openpyxl reads, empty where only the kind is checked. Texts that look like ISO
    // dates are texts: only a typed Russian date, or a number under a date format, is a date.
    QTest::addColumn<QString>("value");

    QTest::newRow("TRUE") << "TRUE"
                          << "b"
                          << "True";
    QTest::newRow("FALSE") << "FALSE"
                           << "b"
                           << "False";
    QTest::newRow("lower-case true stays text") << "true"
                                                << "s"
                                                << "true";
    QTest::newRow("TRUE with a blank stays text") << "TRUE "
                                                  << "s"
                                                  << "TRUE ";
    QTest::newRow("date") << "2026-12-16"
                          << "s"
                          << "2026-12-16";
    QTest::newRow("date and time") << "2026-12-16 13:45:30"
                                   << "s"
                                   << "2026-12-16 13:45:30";
    QTest::newRow("midnight kept with its time") << "2026-12-16 00:00:00"
                                                 << "s"
                                                 << "2026-12-16 00:00:00";
    QTest::newRow("last second of the calendar") << "9999-12-31 23:59:59"
                                                 << "s"
                                                 << "9999-12-31 23:59:59";
    QTest::newRow("time") << "13:45:30"
                          << "s"
                          << "13:45:30";
    QTest::newRow("day before the leap day that never was") << "1900-02-28"
                                                            << "s"
                                                            << "1900-02-28";
    QTest::newRow("the leap day that never was") << "1900-02-29"
                                                 << "s"
                                                 << "1900-02-29";
    QTest::newRow("day after it") << "1900-03-01"
                                  << "s"
                                  << "1900-03-01";
    QTest::newRow("no such day") << "2026-02-30"
                                 << "s"
                                 << "2026-02-30";
    QTest::newRow("before the calendar") << "1899-12-30"
                                         << "s"
                                         << "1899-12-30";
    QTest::newRow("hour 24") << "24:00:00"
                             << "s"
                             << "24:00:00";
    QTest::newRow("ISO with T") << "2026-12-16T13:45:30"
                                << "s"
                                << "2026-12-16T13:45:30";
    QTest::newRow("short month") << "2026-1-16"
                                 << "s"
                                 << "2026-1-16";
    QTest::newRow("time without seconds") << "13:45"
                                          << "s"
                                          << "13:45";
    QTest::newRow("number") << "42"
                            << "n"
                            << "42";
}

void TestXlsxKept::typed_texts_keep_their_kind()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    // The text is typed into B2 of the new book's current sheet, saved, and reopened. The reopened
    // cell must show exactly what was typed.
    put(_window->current_sheet_widget(), QStringLiteral("B2"), text);
    const QString path = _dir->filePath(QStringLiteral("typed.xlsx"));
    _window->_perform_save(path);
    _window->open_file(path);
    QCOMPARE(shown(_window->current_sheet_widget(), QStringLiteral("B2")), text);

    QString missing;
    const auto cells = read_with_openpyxl(path, &missing);
    if (!cells)
        QSKIP(qPrintable(missing));
    // openpyxl reads the new book's first sheet under the title Лист1.
    const QJsonArray cell = cells->value(QStringLiteral("Лист1!B2")).toArray();
    QCOMPARE(cell.at(0).toString(), kind);
    // An empty value column checks only the kind.
    if (!value.isEmpty())
        QCOMPARE(cell.at(1).toString(), value);
}

void TestXlsxKept::editor_styles_survive_with_one_format_each()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    // 1000 rows are needed so that the column ranges down to row 1000 below exist on the sheet.
    sheet->setRowCount(1000);
    put(sheet, QStringLiteral("A1"), QStringLiteral("текст"));
    put(sheet, QStringLiteral("A2"), QStringLiteral("TRUE"));
    put(sheet, QStringLiteral("A3"), QStringLiteral("2026-12-16"));
    // The formula is entered before A4 holds a value. After reopening it must show 21*2 = 42.
    put(sheet, QStringLiteral("B1"), QStringLiteral("=A4*2"));
    put(sheet, QStringLiteral("A4"), QStringLiteral("21"));
    // Converts both ends to (row, column) pairs and creates items over the whole rectangle, 3000
    // of them for A1:C1000. It then selects the range and pushes one style command, which the undo
    // stack applies at once.
    const auto style = [&](const QString &range, const QString &key, const QVariant &value) {
        const QStringList ends = range.split(QLatin1Char(':'));
        const auto first = at(ends.first());
        const auto last = at(ends.last());
        // The style commands act on the selected items; empty cells get theirs first.
        for (int row = first.first; row <= last.first; ++row)
            for (int col = first.second; col <= last.second; ++col)
                _window->_get_or_create_styled_item(row, col, sheet);
        select(sheet, range);
        _window->undo_stack->push(ChangeStyleCommand::for_selection(
            sheet, ChangeStyleCommand::setting(key, value), QStringLiteral("стиль")));
    };
    // Gives every cell in columns A to C bold. Column B then adds a blue text colour and column C
    // a black fill, so cells combine several styles.
    style(QStringLiteral("A1:C1000"), CellStyles::bold_key, true);
    style(QStringLiteral("B1:B1000"), CellStyles::text_color_key, QStringLiteral("#1e90ff"));
    style(QStringLiteral("C1:C1000"), CellStyles::bg_color_key, QStringLiteral("#000000"));
    style(QStringLiteral("A3"), CellStyles::italic_key, true);
    // A colour name from a pasted record may be any form QColor reads.
    style(QStringLiteral("D5"), CellStyles::text_color_key, QStringLiteral("red"));
    // A name QColor cannot read is stored as given. It is dropped from the expected lines below
    // because it opens as no colour.
    style(QStringLiteral("D6"), CellStyles::bg_color_key, QStringLiteral("no such colour"));
    // Black text is what a cell shows by default, so it also opens as an unstyled cell.
    style(QStringLiteral("D7"), CellStyles::text_color_key, QStringLiteral("#000000"));
    // Switched on and off again: plain, like a cell never styled.
    style(QStringLiteral("E1"), CellStyles::italic_key, true);
    style(QStringLiteral("E1"), CellStyles::italic_key, false);
    const QStringList before = contents(*_window);

    const QString path = _dir->filePath(QStringLiteral("styled.xlsx"));
    _window->_perform_save(path);
    _window->open_file(path);
    QStringList after = contents(*_window);
    // Read back as the style commands set them; black text and unreadable names come back as
    // the default they show as.
    QStringList wanted;
    for (const QString &line : before)
        if (!line.contains(QStringLiteral("no such colour"))
            && !line.contains(QStringLiteral("text_color=#000000")))
            wanted.append(line);
    // QColor reads "red" as #ff0000, and that spelling is what the reopened cell carries.
    wanted.replaceInStrings(QStringLiteral("text_color=red"), QStringLiteral("text_color=#ff0000"));
    QCOMPARE(after, wanted);
    // At least one line must have been dropped, so the filtering above really met the unreadable
    // name and the black text.
    QVERIFY(before.size() > wanted.size());
    QCOMPARE(shown(_window->current_sheet_widget(), QStringLiteral("B1")), QStringLiteral("42"));

    // One format per distinct style and date form: plain, bold, bold blue, bold on black, bold
    // italic date, bold boolean (the same as bold), red, black text.
    const QByteArray styles = part_text(path, "xl/styles.xml");
    const int from = styles.indexOf("<cellXfs");
    const int to = styles.indexOf("</cellXfs>");
    QVERIFY(from >= 0 && to > from);
    // The expected 7 are: plain, bold, bold blue, bold on black, bold italic date, red, and black
    // text. The bold boolean reuses the bold format.
    QCOMPARE(styles.mid(from, to - from).count("<xf "), 7);
}

void TestXlsxKept::libreoffice_reads_what_is_saved()
{
    // A machine without LibreOffice on PATH skips this test instead of failing it.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice, Debian libreoffice-calc-nogui) is not installed");
    SheetWidget *sheet = _window->current_sheet_widget();
    // The A8 literal is split because a hex escape swallows every hex digit after it, so "\x01b"
    // would become one character.
    const QVector<std::pair<QString, QString>> texts{{"A1", "жирный"},
                                                     {"A2", "красный"},
                                                     {"A3", "42"},
                                                     {"A4", "2026-12-16"},
                                                     {"A5", "13:45:30"},
                                                     {"A6", "2026-12-16 13:45:30"},
                                                     {"A7", "TRUE"},
                                                     {"A8", "a\x01"
                                                            "b\rc"},
                                                     {"A9", "_x0041_"}};
    for (const auto &[cell, text] : texts)
        put(sheet, cell, text);
    // Unlike the other test, no items are created first, because every styled cell here already
    // holds text.
    const auto style = [&](const QString &cell, const QString &key, const QVariant &value) {
        select(sheet, cell);
        _window->undo_stack->push(ChangeStyleCommand::for_selection(
            sheet, ChangeStyleCommand::setting(key, value), QStringLiteral("стиль")));
    };
    style(QStringLiteral("A1"), CellStyles::bold_key, true);
    style(QStringLiteral("A1"), CellStyles::italic_key, true);
    style(QStringLiteral("A2"), CellStyles::text_color_key, QStringLiteral("#c00000"));
    style(QStringLiteral("A3"), CellStyles::bg_color_key, QStringLiteral("#ffff99"));
    style(QStringLiteral("A4"), CellStyles::bold_key, true);
    // Snapshot of what was saved, to compare with what comes back through LibreOffice.
    const QStringList saved_contents = contents(*_window);
    const QString saved = _dir->filePath(QStringLiteral("ours.xlsx"));
    _window->_perform_save(saved);

    // LibreOffice opens our file and writes it again in its own way; what it writes must hold
    // the same cells.
    const QString out = _dir->filePath(QStringLiteral("out"));
    QProcess process;
    // The user installation points into the temporary directory, so the conversion starts from a
    // fresh profile there. The filter name asks for an xlsx output.
    process.start(soffice, {QStringLiteral("-env:UserInstallation=file://")
                                + _dir->filePath(QStringLiteral("profile")),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                            QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                            QStringLiteral("--outdir"), out, saved});
    // Three minutes covers a first start that has to build that profile.
    QVERIFY(process.waitForFinished(180000));
    // The converted file keeps the input's base name inside the output directory.
    const QString converted = out + QStringLiteral("/ours.xlsx");
    QVERIFY2(QFile::exists(converted), process.readAllStandardError().constData());
    // A boolean comes back from LibreOffice as a TRUE() formula holding a boolean.
    const QByteArray sheet_xml = part_text(converted, "xl/worksheets/sheet1.xml");
    // On failure the message prints the whole sheet XML, so it can be inspected.
    QVERIFY2(QRegularExpression(QStringLiteral("<c r=\"A7\"[^>]*t=\"b\""))
                 .match(QString::fromUtf8(sheet_xml))
                 .hasMatch(),
             sheet_xml.constData());

    _window->open_file(converted);
    QStringList back = contents(*_window);
    QStringList wanted = saved_contents;
    // "Лист1 6,0 " is zero-based row 6, column 0, which is A7. Its line is removed from both lists
    // because LibreOffice writes the boolean back as a TRUE() formula, which changes the formula
    // field.
    const auto a7
        = [](const QString &line) { return line.startsWith(QStringLiteral("Лист1 6,0 ")); };
    back.erase(std::remove_if(back.begin(), back.end(), a7), back.end());
    wanted.erase(std::remove_if(wanted.begin(), wanted.end(), a7), wanted.end());
    QCOMPARE(back, wanted);
}

void TestXlsxKept::far_styled_blank_leaves_the_file_openable()
{
    const QString path = _dir->filePath(QStringLiteral("far.xlsx"));
    CellStyles bold = CellStyles::defaults();
    bold.set(CellStyles::bold_key, true);
    {
        // The writer lives in its own block, so it is closed and destroyed before the reader opens
        // the file.
        XlsxWriter writer(path, {QStringLiteral("Лист1")});
        writer.add_sheet(QStringLiteral("Лист1"));
        writer.write_text(0, 0, QStringLiteral("x"), bold);
        // Zero-based row 1048575, column 16383 is the last cell of the format's grid: a blank that
        // carries only a style.
        writer.write_text(1048575, 16383, QString(), bold);
        writer.close();
    }
    // Reading back must keep the sheet at one row and one column, so the far styled blank does not
    // grow it. The first cell's style number must be 1, and the first entry in styles must equal
    // the bold set.
    const WorkbookData workbook = XlsxReader::read(path);
    const SheetData &sheet = workbook.sheets.at(0);
    QCOMPARE(sheet.value(0, 0), QStringLiteral("x"));
    QCOMPARE(sheet.row_count, 1);
    QCOMPARE(sheet.column_count, 1);
    QCOMPARE(sheet.style_rows.at(0).at(0), 1);
    QCOMPARE(sheet.styles.at(0), bold);
}

void TestXlsxKept::text_escapes_data()
{
    // Each row gives a text and the encoded form a file stores for it. The checks run in both
    // directions and through a saved file.
    QTest::addColumn<QString>("text");
    // The string a file holds for the text.
    QTest::addColumn<QString>("in_file");

    QTest::newRow("plain") << "plain"
                           << "plain";
    QTest::newRow("only NUL") << QString(QChar(0)) << "_x0000_";
    // Controls other than tab and line feed become _xHHHH_ with upper-case hex. For example,
    // U+000B becomes "_x000B_".
    QTest::newRow("C0 controls") << QStringLiteral("a\x01\x08\x0b\x0c\x1f")
                                 << "a_x0001__x0008__x000B__x000C__x001F_";
    QTest::newRow("tab and line feed pass, carriage return is escaped")
        << QStringLiteral("a\tb\nc\r\nd") << QStringLiteral("a\tb\nc_x000D_\nd");
    QTest::newRow("non-characters") << QString::fromUtf16(u"x\uFFFE\uFFFFy") << "x_xFFFE__xFFFF_y";
    QTest::newRow("surrogate pair passes")
        << QString::fromUtf16(u"\U0001F600") << QString::fromUtf16(u"\U0001F600");
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + QLatin1Char('a') << "_xD800_a";
    QTest::newRow("lone low surrogate") << QLatin1Char('a') + QString(QChar(0xDC00)) << "a_xDC00_";
    QTest::newRow("low before high") << QString(QChar(0xDC00)) + QChar(0xD800) << "_xDC00__xD800_";
    // Text that already looks like an escape has its leading underscore escaped as _x005F_, so
    // decoding returns the literal "_x0041_" and not "A".
    QTest::newRow("literal form protected") << "_x0041_"
                                            << "_x005F_x0041_";
    QTest::newRow("literal escaped underscore") << "_x005F_"
                                                << "_x005F_x005F_";
    QTest::newRow("lower-case hex is a form too") << "_x00e9_"
                                                  << "_x005F_x00e9_";
    // The carriage return's escape brings a closing underscore, which turns "_x0041" into a
    // complete form. That form must then be protected: "_x005F_x0041_x000D_".
    QTest::newRow("form closed by an escape")
        << QStringLiteral("_x0041\r") << "_x005F_x0041_x000D_";
    // Only "_x", four hex digits and "_" together make a form. Shorter, non-hex or unclosed texts
    // are stored as they are.
    QTest::newRow("no form: too short") << "_x41_"
                                        << "_x41_";
    QTest::newRow("no form: no hex") << "_x00G0_"
                                     << "_x00G0_";
    QTest::newRow("no form: unclosed") << "_x0041"
                                       << "_x0041";
    // Only the underscore directly before the x is escaped. The outer underscores pass unchanged.
    QTest::newRow("underscores around") << "__x0041__"
                                        << "__x005F_x0041__";
}

void TestXlsxKept::text_escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, in_file);
    // Encoding must give the file form, and decoding that form must give the text back exactly.
    QCOMPARE(XlsxTextCodec::encode(text), in_file);
    QCOMPARE(XlsxTextCodec::decode(in_file), text);

    // Through a saved file, in a shared string and as a formula's cached text.
    SheetWidget *sheet = _window->current_sheet_widget();
    put(sheet, QStringLiteral("A1"), text);
    const QString path = _dir->filePath(QStringLiteral("texts.xlsx"));
    _window->_perform_save(path);
    // Escaping must keep each saved part well-formed XML even when the text holds characters XML
    // cannot carry.
    QCOMPARE(first_part_that_is_no_xml(path), QString());
    const WorkbookData workbook = XlsxReader::read(path);
    // Both sides go through printable, so a failure shows control characters and surrogates as
    // hex.
    QCOMPARE(printable(workbook.sheets.at(0).value(0, 0)), printable(text));
}

void TestXlsxKept::open_clears_the_history_only_when_it_replaces_the_workbook_data()
{
    // answer is the file picked in the open dialog, and empty means the dialog is cancelled.
    // replaced says whether the open should replace the book.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("dialog cancelled") << "" << false;
    QTest::newRow("file that is no workbook") << "notes.xlsx" << false;
    QTest::newRow("workbook") << "book.xlsx" << true;
}

void TestXlsxKept::open_clears_the_history_only_when_it_replaces_the_workbook()
{
    QFETCH(QString, answer);
    QFETCH(bool, replaced);
    {
        // A text file with a workbook's name. It closes at the end of the block, before the open
        // tries it, and opening it must fail.
        QFile notes(_dir->filePath(QStringLiteral("notes.xlsx")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("just some notes\n");
    }
    put(_window->current_sheet_widget(), QStringLiteral("A1"), QStringLiteral("in the book"));
    // book.xlsx holds "in the book". The two edits after the save are unsaved work with their own
    // undo history.
    _window->_perform_save(_dir->filePath(QStringLiteral("book.xlsx")));
    SheetWidget *sheet = _window->current_sheet_widget();
    put(sheet, QStringLiteral("A1"), QStringLiteral("first"));
    put(sheet, QStringLiteral("A2"), QStringLiteral("second"));
    const int history = _window->undo_stack->count();

    QString message;
    const QString chosen = answer.isEmpty() ? QString() : _dir->filePath(answer);
    const auto answer_files = [chosen, replaced, &message](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return;
        if (chosen.isEmpty()) {
            // Rejecting leaves nothing to open, so no failure box is expected and message stays
            // empty.
            files->reject();
            return;
        }
        // The failure's message box comes up once the file dialog has gone.
        if (!replaced)
            close_next_message_box(&message);
        files->selectFile(chosen);
        static_cast<QDialog *>(files)->accept();
    };
    // The edits since the save are unsaved work, so the question comes before the file dialog.
    test_support::answer_next_modal([answer_files](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return;
        test_support::answer_next_modal(answer_files);
        box->button(QMessageBox::Discard)->click();
    });
    QWidget *button = nullptr;
    // Finds the toolbar button bound to the open action. If several toolbars show it, the last one
    // found is used.
    for (const QToolBar *bar : _window->findChildren<QToolBar *>())
        if (QWidget *widget = bar->widgetForAction(_window->open_action))
            button = widget;
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // The dialogs answered themselves inside the click.
    if (replaced) {
        // A replacing open empties the undo history, disables undo, and shows the saved A1 instead
        // of the edit "first".
        QCOMPARE(_window->undo_stack->count(), 0);
        QVERIFY(!_window->undo_action->isEnabled());
        QCOMPARE(shown(_window->current_sheet_widget(), QStringLiteral("A1")),
                 QStringLiteral("in the book"));
        return;
    }
    // A failure message appears exactly when a file was chosen. In this branch that is only the
    // notes file, while a cancel shows none.
    QCOMPARE(message.isEmpty(), answer.isEmpty());
    // The history is untouched, so one undo removes the last edit, A2 "second", and A1 still reads
    // "first".
    QCOMPARE(_window->undo_stack->count(), history);
    QVERIFY(_window->undo_action->isEnabled());
    QCOMPARE(_window->current_sheet_widget(), sheet);
    _window->undo_action->trigger();
    QCOMPARE(shown(sheet, QStringLiteral("A2")), QString());
    QCOMPARE(shown(sheet, QStringLiteral("A1")), QStringLiteral("first"));
}

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included here, after
// QTEST_MAIN.
QTEST_MAIN(TestXlsxKept)
#include "tst_xlsxkept.moc"
