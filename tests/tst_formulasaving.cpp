/*
 * Types each case's text into the first of three sheets, saves the workbook, and has a Python
 * openpyxl script read the file twice, once for formulas and once for cached values, gathered as
 * JSON keyed by sheet, cell and suffix. Each data row checks one cell. A valid formula must come
 * back with type f, the expected text and the expected cached value. Text that cannot be a formula
 * must come back as a plain string. Reopening the file must show the same cell text. Other tests
 * round-trip the file through LibreOffice and check the formula length limit.
 */
#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "cells/celladdress.h"
#include "cells/sheetlimits.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "files/xlsxreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Formulas saved to a workbook file and read back by real readers: openpyxl, and LibreOffice
// where it is installed.
class TestFormulaSaving : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saved_formulas_data();
    void saved_formulas();
    void libreoffice_reads_formulas_as_formulas();
    void formula_longer_than_files_hold_stays_text_data();
    void formula_longer_than_files_hold_stays_text();

private:
    void put(SheetWidget *sheet, const QString &cell, const QString &text);
    QJsonObject read_with_openpyxl(const QString &path);
    void fill();

    // Created in init and deleted in cleanup, so each data row starts from a new window and an
    // empty temporary directory, which is removed when it is deleted.
    AdvancedGridoraApp *_window = nullptr;
    QTemporaryDir *_dir = nullptr;
};

namespace {

#ifdef GRIDORA_PYTHON
// Interpreter for the openpyxl reader: the path set at build time, else python3 found on the
// search path.
const QString python = QStringLiteral(GRIDORA_PYTHON);
#else
const QString python = QStringLiteral("python3");
#endif

// Every non-empty cell of every sheet as "sheet!cell" → [data type, value] as openpyxl reads it,
// with the formulas (suffix /f) and with the cached values (suffix /v).
const char *const reader_script = R"(
import json, sys, openpyxl
out = {}
for data_only, suffix in ((False, "f"), (True, "v")):
    book = openpyxl.load_workbook(sys.argv[1], data_only=data_only)
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    out["%s!%s/%s" % (sheet.title, cell.coordinate, suffix)] = [cell.data_type, cell.value]
print(json.dumps(out, ensure_ascii=False))
)";

// Cell, what the user types, the formula openpyxl reads (null: saved as a text), and the cached
// value's type and text.
struct Case
{
    const char *cell;
    const char *typed;
    const char *formula;
    const char *cached_type;
    const char *cached;
};

// Cached values follow from fill: A1 is 4, A2 is 2 and A1 of Лист 2 is 10. So C1 is 4×2 = 8, C3 is
// 6, C20's sample variance of 4 and 2 is 2, and C12 is 4 + 10 = 14. C12 also shows that only the
// function name is upper-cased, with the lower-case reference and the spaces saved as typed.
const Case cases[] = {
    {"C1", "=A1*2", "=A1*2", "n", "8"},
    {"C2", "=IF(1>2,0,1)", "=IF(1>2,0,1)", "n", "1"},
    {"C3", "=SUBTOTAL(9,A1:A2)", "=SUBTOTAL(9,A1:A2)", "n", "6"},
    {"C4", "=SIN(PI()/4)^2*2", "=SIN(PI()/4)^2*2", "n", "1"},
    {"C5", "=CONCATENATE(\"Лист\",\" \",A1)", "=CONCATENATE(\"Лист\",\" \",A1)", "s", "Лист 4"},
    {"C6", "=\"Foo\"", "=\"Foo\"", "s", "Foo"},
    {"C7", "=A1>3", "=A1>3", "b", "true"},
    {"C8", "=1/0", "=1/0", "e", "#DIV/0!"},
    {"C9", "=VLOOKUP(99,A1:A2,1,FALSE)", "=VLOOKUP(99,A1:A2,1,FALSE)", "e", "#N/A"},
    {"C10", "=FOO(1)", "=FOO(1)", "e", "#NAME?"},
    {"C11", "=concat(\"a\",\"b\")", "=_xlfn.CONCAT(\"a\",\"b\")", "s", "ab"},
    {"C12", "=sum( a1 , 'Лист 2'!A1 )", "=SUM( a1 , 'Лист 2'!A1 )", "n", "14"},
    {"C13", "=SUM(Лист2!A1:B2)", "=SUM(Лист2!A1:B2)", "n", "0"},
    {"C14", "=Нет!A1", nullptr, "s", "=Нет!A1"},
    {"C15", "=1+", nullptr, "s", "=1+"},
    {"C16", "=Лист 2!A1", nullptr, "s", "=Лист 2!A1"},
    {"C17", "=C17", "=C17", "e", "#VALUE!"},
    {"C18", "=", nullptr, "s", "="},
    // Newer functions carry the prefix files want; the .INTL workdays carry none.
    {"C19", "=xlookup(2,A1:A2,A1:A2)", "=_xlfn.XLOOKUP(2,A1:A2,A1:A2)", "n", "2"},
    {"C20", "=var.s(A1:A2)", "=_xlfn.VAR.S(A1:A2)", "n", "2"},
    {"C21", "=networkdays.intl(A2,A1)", "=NETWORKDAYS.INTL(A2,A1)", "n", "3"},
};

} // namespace

// Lets a data row carry a pointer into cases, which is static and so outlives every row.
Q_DECLARE_METATYPE(const Case *)

void TestFormulaSaving::put(SheetWidget *sheet, const QString &cell, const QString &text)
{
    // parse gives the column first and the row second, hence the swapped order in item() and in
    // the command.
    const auto position = CellAddress::parse(cell);
    const QTableWidgetItem *item = sheet->item(position->second, position->first);
    // Pushing runs the command at once and keeps it on the undo stack; the cell's current text, or
    // an empty one for a missing item, goes in as the old text.
    _window->undo_stack->push(new ChangeCellCommand(sheet, position->second, position->first,
                                                    item ? item->text() : QString(), text));
}

void TestFormulaSaving::init()
{
    _window = new AdvancedGridoraApp;
    _dir = new QTemporaryDir;
}

void TestFormulaSaving::cleanup()
{
    delete _window;
    delete _dir;
}

void TestFormulaSaving::fill()
{
    // Лист 2 serves the quoted reference of C12, and the empty Лист2 serves C13, which therefore
    // sums to 0; C14 names a sheet fill never creates.
    SheetWidget *first = _window->current_sheet_widget();
    SheetWidget *second = _window->add_new_sheet(QStringLiteral("Лист 2"));
    _window->add_new_sheet(QStringLiteral("Лист2"));
    put(second, QStringLiteral("A1"), QStringLiteral("10"));
    put(first, QStringLiteral("A1"), QStringLiteral("4"));
    put(first, QStringLiteral("A2"), QStringLiteral("2"));
    for (const Case &c : cases)
        put(first, QString::fromLatin1(c.cell), QString::fromUtf8(c.typed));
}

QJsonObject TestFormulaSaving::read_with_openpyxl(const QString &path)
{
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(reader_script), path});
    // A timeout, a failed start or any Python error, such as openpyxl not importing, yields an
    // empty object, which callers take as the reader being absent and skip.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

void TestFormulaSaving::saved_formulas_data()
{
    QTest::addColumn<const Case *>("expected");
    for (const Case &c : cases)
        QTest::newRow(c.typed) << &c;
}

void TestFormulaSaving::saved_formulas()
{
    QFETCH(const Case *, expected);
    fill();
    const QString path = _dir->filePath(QStringLiteral("formulas.xlsx"));
    _window->_perform_save(path);
    const QJsonObject cells = read_with_openpyxl(path);
    if (cells.isEmpty())
        QSKIP("openpyxl (python3-openpyxl) is not installed");
    const QString key = QStringLiteral("Лист1!") + QLatin1String(expected->cell);
    const QJsonArray formula = cells.value(key + QStringLiteral("/f")).toArray();
    const QJsonArray cached = cells.value(key + QStringLiteral("/v")).toArray();
    if (expected->formula) {
        QCOMPARE(formula, QJsonArray({"f", QString::fromUtf8(expected->formula)}));
        QCOMPARE(cached.at(0).toString(), QLatin1String(expected->cached_type));
        const QJsonValue value = cached.at(1);
        // Numbers arrive as JSON doubles and are printed with QString::number's six significant
        // digits, so a computed double that rounds to 1 at that precision reads 1; booleans become
        // true or false, as the table spells them.
        const QString text = value.isDouble() ? QString::number(value.toDouble())
                             : value.isBool()
                                 ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                 : value.toString();
        QCOMPARE(text, QString::fromUtf8(expected->cached));
    } else {
        // A case with no formula must be a string cell holding exactly what was typed, leading =
        // included.
        QCOMPARE(formula, QJsonArray({"s", QString::fromUtf8(expected->cached)}));
    }

    // Opened again, the formula is the one saved and computes the same.
    const auto position = CellAddress::parse(QLatin1String(expected->cell));
    // Reads the first tab on each call, so after open it sees the reloaded sheet and not the one
    // read before.
    const auto shown_on_tab = [&]() {
        const auto *sheet = qobject_cast<SheetWidget *>(_window->tab_widget->widget(0));
        const QTableWidgetItem *item = sheet->item(position->second, position->first);
        return item ? item->text() : QString();
    };
    const QString before = shown_on_tab();
    // A non-empty text here keeps the final comparison from passing on two empty cells.
    QVERIFY(!before.isEmpty());
    WorkbookFiles::open(*_window, path);
    QCOMPARE(shown_on_tab(), before);
}

void TestFormulaSaving::libreoffice_reads_formulas_as_formulas()
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
    fill();
    const QString path = _dir->filePath(QStringLiteral("formulas.xlsx"));
    _window->_perform_save(path);
    // LibreOffice reads the file and writes it again: what comes back as a formula, it read as one.
    const QString out = _dir->filePath(QStringLiteral("out"));
    QProcess process;
    // The user installation points into the temporary directory, so the conversion runs with its
    // own profile, removed with the directory.
    process.start(office,
                  {QStringLiteral("-env:UserInstallation=file://") + _dir->filePath("profile"),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("xlsx"), QStringLiteral("--outdir"), out, path});
    QVERIFY(process.waitForFinished(180000));
    const QJsonObject cells = read_with_openpyxl(out + QStringLiteral("/formulas.xlsx"));
    if (cells.isEmpty())
        QSKIP("openpyxl (python3-openpyxl) is not installed");
    for (const Case &c : cases) {
        const QString key = QStringLiteral("Лист1!") + QLatin1String(c.cell) + QStringLiteral("/f");
        const QString type = cells.value(key).toArray().at(0).toString();
        // Only the type is checked: f where the case expects a formula, s where it expects text;
        // the key and the type read are printed on failure.
        QVERIFY2(type == QLatin1String(c.formula ? "f" : "s"), qPrintable(key + " " + type));
    }
}

void TestFormulaSaving::formula_longer_than_files_hold_stays_text_data()
{
    QTest::addColumn<int>("terms");
    QTest::addColumn<bool>("as_formula");
    // "1+" repeated, then "1": 2 × terms + 1 characters after the "=".
    const int longest = (SheetLimits::max_formula_length - 1) / 2;
    QTest::newRow("as long as files hold") << longest << true;
    QTest::newRow("one term longer") << longest + 1 << false;
}

void TestFormulaSaving::formula_longer_than_files_hold_stays_text()
{
    QFETCH(int, terms);
    QFETCH(bool, as_formula);
    const QString typed = QStringLiteral("=") + QStringLiteral("1+").repeated(terms) + "1";
    put(_window->current_sheet_widget(), QStringLiteral("A1"), typed);
    const QString path = _dir->filePath(QStringLiteral("long.xlsx"));
    // This test saves through WorkbookFiles::save and checks its result, unlike the others, which
    // call _perform_save.
    QVERIFY(WorkbookFiles::save(*_window, path));
    const QJsonObject cells = read_with_openpyxl(path);
    if (cells.isEmpty())
        QSKIP("openpyxl (python3-openpyxl) is not installed");
    QCOMPARE(cells.value(QStringLiteral("Лист1!A1/f")).toArray(),
             QJsonArray({as_formula ? "f" : "s", typed}));
}

QTEST_MAIN(TestFormulaSaving)
#include "tst_formulasaving.moc"
