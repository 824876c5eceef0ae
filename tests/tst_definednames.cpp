/*
 * Tests workbook defined names and sheet-span references in `AdvancedGridoraApp`. Names are read
 * from xlsx, computed in formulas, saved and reread, shifted by row edits, edited through the
 * names dialog and the name box, and checked for refused spellings. Formula texts are also checked
 * to be saved as typed. QtTest calls `init` and `cleanup` around every test function, so each test
 * gets a fresh window and temporary directory. Expected values come from `.expected` files;
 * python3, openpyxl and `soffice` are used where installed, and their tests are skipped otherwise.
 * `name_list` flattens a name list into one string, which is compared with `fixture_names`.
 */
#include "sheettesthelpers.h"
#include "support/modaldialogs.h"
#include "support/openpyxlreader.h"
#include "support/testfiles.h"

#include "app/advancedgridoraapp.h"
#include "app/namebox.h"
#include "app/namesdialog.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "editing/insertdeleterowscommand.h"
#include "files/workbookdata.h"
#include "files/xlsxreader.h"
#include "formula/definednames.h"
#include "formula/formulaparser.h"
#include "formula/formulatree.h"
#include "formula/recalculator.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <utility>

using sheet_test::put;
using sheet_test::shown;

// Defined names: read from a file, computed in formulas as LibreOffice computes them, written
// back, following rows, refused where they clash; and formula texts saved as they were written.
class TestDefinedNames : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls `init` before and `cleanup` after every test function, including each data row
    // of a data-driven test.
    void init();
    void cleanup();
    // Each `_data` slot fills the rows that QtTest feeds, one at a time, to the slot of the same
    // name without the suffix.
    void names_compute_as_libreoffice_does_data();
    void names_compute_as_libreoffice_does();
    void names_are_read_with_their_sheets_and_flags();
    void names_survive_a_save();
    void names_and_a_sheet_filter_share_the_workbook_names();
    void libreoffice_computes_the_saved_names();
    void names_follow_inserted_and_deleted_rows();
    void a_changed_name_recomputes_its_formulas();
    void names_dialog_adds_changes_and_deletes_names();
    void the_name_box_goes_to_a_name();
    // With unions in arguments and intersections.
    void sheet_spans_compute_as_libreoffice_does_data();
    void sheet_spans_compute_as_libreoffice_does();
    void sheet_spans_read_print_and_follow_their_cells();
    void name_refusals_data();
    void name_refusals();
    void sheet_quoting_data();
    void sheet_quoting();
    void formulas_are_saved_as_written_data();
    void formulas_are_saved_as_written();

private:
    // Opens the fixture made by LibreOffice's script.
    void open_fixture();
    // Finds an open sheet by its tab text; returns `nullptr` when no tab has that text.
    SheetWidget *sheet(const QString &name) const;

    // Created in `init` and deleted in `cleanup`, so no test sees another test's workbook, names
    // or undo history.
    AdvancedGridoraApp *_window = nullptr;
    // Scratch directory for files a test saves; deleting it in `cleanup` removes its contents,
    // since `QTemporaryDir` removes itself by default.
    QTemporaryDir *_dir = nullptr;
};

namespace {

// "<sheet>!<cell>" → the value LibreOffice computed, from names.expected.
QList<QStringList> expected_values(const QString &name = QStringLiteral("names"))
{
    // Each returned line holds three fields, used by the callers as: "sheet!cell", a label that
    // becomes the QtTest row name, and the value text LibreOffice computed.
    return test_support::expected_lines(test_support::source_file(
        QStringLiteral("tests/data/names/") + name + QStringLiteral(".expected")));
}

// Flattens names into "name@scope=formula" entries joined by "; ". A workbook-wide name has an
// empty scope, so it prints as "rate@=0.05". Order is kept, so a comparison also checks the order
// the names come in.
QString name_list(const QVector<DefinedName> &names)
{
    QStringList out;
    // Only the hidden flag is appended, as " hidden"; a visible name gets no suffix.
    for (const DefinedName &name : names)
        out.append(name.name + QLatin1Char('@') + name.scope + QLatin1Char('=') + name.formula
                   + (name.hidden ? QStringLiteral(" hidden") : QString()));
    return out.join(QLatin1String("; "));
}

// The names expected from `names.xlsx`, in the order the reader yields them. The last entry is the
// hidden filter name scoped to Data, which some checks below cut off. `Local` appears twice, once
// workbook-wide and once scoped to Data, so the same name in two scopes counts as two names.
const QString fixture_names = QStringLiteral(
    "rate@=0.05; AirportCode@=Data!$A$1:$B$3; NR_To_A1@Defines=Defines!$A$1; "
    "Total@=SUM(Data!$C$1:$C$3); Double@=Total*2; Local@=1; Local@Data=2; Cell1@=Data!$C$2; "
    "Amounts@=Data!$C$1:$C$3; _xlnm._FilterDatabase@Data=Data!$A$1:$C$3 hidden");

} // namespace

void TestDefinedNames::init()
{
    _window = new AdvancedGridoraApp();
    _dir = new QTemporaryDir();
}

void TestDefinedNames::cleanup()
{
    // The undo stack is marked clean just before the window is deleted.
    _window->undo_stack->setClean();
    delete _window;
    _window = nullptr;
    delete _dir;
    _dir = nullptr;
}

void TestDefinedNames::open_fixture()
{
    QString failure;
    // The failure text is filled only on error and becomes the message of a failed check.
    QVERIFY2(WorkbookFiles::open_quietly(
                 *_window, test_support::source_file(QStringLiteral("tests/data/names/names.xlsx")),
                 &failure),
             qPrintable(failure));
}

SheetWidget *TestDefinedNames::sheet(const QString &name) const
{
    // Tabs are scanned in order and the first one whose text matches wins; renaming a tab (as the
    // span test does) changes what this finds.
    for (int i = 0; i < _window->tab_widget->count(); ++i) {
        if (_window->tab_widget->tabText(i) == name)
            return qobject_cast<SheetWidget *>(_window->tab_widget->widget(i));
    }
    return nullptr;
}

// One row per line of `names.expected`. "Data!E6" is split on '!' into sheet "Data" and cell "E6",
// with the line's second field as the row name.
void TestDefinedNames::names_compute_as_libreoffice_does_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");
    const QList<QStringList> lines = expected_values();
    // An empty or missing expectations file would otherwise give zero rows and a test that
    // silently passes.
    QVERIFY(!lines.isEmpty());
    for (const QStringList &line : lines) {
        const QStringList where = line.at(0).split(QLatin1Char('!'));
        QTest::newRow(qPrintable(line.at(1))) << where.at(0) << where.at(1) << line.at(2);
    }
}

void TestDefinedNames::names_compute_as_libreoffice_does()
{
    QFETCH(QString, sheet);
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    // The fixture is opened again for every row, because `cleanup` throws the window away after
    // each one.
    open_fixture();
    // Guards against a sheet name in the expectations that the fixture lacks, so `shown` never
    // gets `nullptr`.
    QVERIFY(this->sheet(sheet));
    QCOMPARE(shown(this->sheet(sheet), cell), expected);
}

void TestDefinedNames::names_are_read_with_their_sheets_and_flags()
{
    // Reads the file directly with `XlsxReader`, without a window, so this checks the reader
    // alone.
    const WorkbookData workbook = XlsxReader::read(
        test_support::source_file(QStringLiteral("tests/data/names/names.xlsx")));
    QCOMPARE(name_list(workbook.defined_names), fixture_names);
    // LibreOffice writes them in its own order, its filter's name left out: the same otherwise.
    QStringList read = name_list(XlsxReader::read(test_support::source_file(QStringLiteral(
                                                      "tests/data/names/names.libreoffice.xlsx")))
                                     .defined_names)
                           .split(QLatin1String("; "));
    // `removeLast` drops the hidden `_xlnm._FilterDatabase` entry, the last of `fixture_names`.
    // Both lists are then sorted, so only the set of names is compared, not LibreOffice's order.
    QStringList expected = fixture_names.split(QLatin1String("; "));
    expected.removeLast();
    read.sort();
    expected.sort();
    QCOMPARE(read, expected);
}

void TestDefinedNames::names_survive_a_save()
{
    open_fixture();
    // Saving and rereading must reproduce `fixture_names` exactly, including order, scopes and the
    // hidden flag.
    const QString path = _dir->filePath(QStringLiteral("saved.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    QCOMPARE(name_list(XlsxReader::read(path).defined_names), fixture_names);

    // openpyxl reads them alike, sheets by their position.
    const QString python = QStringLiteral("/usr/bin/python3");
    // A missing interpreter skips only the openpyxl half; the round trip through `XlsxReader`
    // above has already been checked.
    if (!QFile::exists(python))
        QSKIP("/usr/bin/python3 is not installed");
    QProcess reader;
    // The Python script prints each name in `name_list`'s own format. It maps `localSheetId`, a
    // sheet position, to the sheet's name, so the two outputs can be compared as text.
    reader.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print("; ".join("%s@%s=%s%s" % (d.name, "" if d.localSheetId is None else book.sheetnames[int(d.localSheetId)],
                d.attr_text, " hidden" if d.hidden else "") for d in book.defined_names.definedName))
)"),
                          path});
    QVERIFY(reader.waitForFinished(60000));
    // A missing openpyxl module shows as a nonzero exit with `ModuleNotFoundError` on stderr and
    // skips; any other nonzero exit fails at the next check.
    if (reader.exitCode() != 0 && reader.readAllStandardError().contains("ModuleNotFoundError"))
        QSKIP("openpyxl is not installed");
    // The expected text is `fixture_names` cut at its last "; ", which drops the filter entry that
    // openpyxl keeps apart.
    QCOMPARE(reader.exitCode(), 0);
    // openpyxl keeps the names it reserves (_xlnm.) apart, the filter's among them.
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
             fixture_names.left(fixture_names.lastIndexOf(QLatin1String("; "))));
}

void TestDefinedNames::names_and_a_sheet_filter_share_the_workbook_names()
{
    // The writer's own name for a sheet's filter must not crowd out the workbook's names: the
    // format holds one list of names, and each must reach it once.
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(*_window,
                                         test_support::source_file(QStringLiteral(
                                             "tests/data/xlsx/layout/openpyxl_layout.xlsx")),
                                         &failure),
             qPrintable(failure));
    // Starts from whatever names the opened file already has, so the filter's name and the new one
    // are saved together.
    QVector<DefinedName> names = _window->defined_names();
    // A default `DefinedName` keeps an empty scope, which makes "total" workbook-wide, the same
    // list the filter's name is written to.
    DefinedName total;
    total.name = QStringLiteral("total");
    total.formula = QStringLiteral("SUM($B$3:$B$5)");
    names.append(total);
    _window->set_defined_names(names);
    const QString path = _dir->filePath(QStringLiteral("filtered.xlsx"));
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    const QVector<DefinedName> read = XlsxReader::read(path).defined_names;
    // Counts rather than a list comparison: the test cares only that each name reaches the saved
    // file exactly once, not about the other names or their order.
    int totals = 0;
    int filters = 0;
    for (const DefinedName &name : read) {
        totals += name.name == QLatin1String("total") ? 1 : 0;
        filters += name.name == QLatin1String("_xlnm._FilterDatabase") ? 1 : 0;
    }
    QCOMPARE(totals, 1);
    QCOMPARE(filters, 1);
}

void TestDefinedNames::libreoffice_computes_the_saved_names()
{
    // The test runs only where `soffice` is on PATH; `findExecutable` returns an empty string
    // otherwise.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    open_fixture();
    const QString path = _dir->filePath(QStringLiteral("saved.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    // LibreOffice recomputes the saved file into another one, whose values we then read.
    const QString out = _dir->filePath(QStringLiteral("out"));
    QProcess office;
    // The user profile is pointed into the temporary directory, so the headless run uses a fresh
    // profile of its own. `--convert-to xlsx` makes LibreOffice load, recompute and write the
    // saved file into `out` under the same base name.
    office.start(soffice,
                 {QStringLiteral("-env:UserInstallation=file://") + _dir->filePath("profile"),
                  QStringLiteral("--headless"), QStringLiteral("--calc"),
                  QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                  QStringLiteral("--outdir"), out, path});
    // LibreOffice startup can be slow, hence three minutes. A timeout fails the test instead of
    // hanging.
    QVERIFY(office.waitForFinished(180000));
    const QString converted = out + QStringLiteral("/saved.xlsx");
    // If conversion produced nothing, LibreOffice's stderr becomes the failure message.
    QVERIFY2(QFile::exists(converted), office.readAllStandardError().constData());
    // The values LibreOffice computed and cached, as openpyxl reads them.
    const test_support::CachedValues cached = test_support::cached_values(
        converted, test_support::source_file(QStringLiteral("tests/data/names/names.expected")));
    // `missing` names a tool that could not be run, which skips the test; `failure` is an error
    // while reading, which fails it.
    if (!cached.missing.isEmpty())
        QSKIP(qPrintable(cached.missing));
    QVERIFY2(cached.failure.isEmpty(), qPrintable(cached.failure));
    QStringList expected;
    // Rebuilds the expectations as "sheet!cell", a tab, then the value, e.g. "Data!E6\t40", the
    // form `cached.lines` is compared in.
    for (const QStringList &line : expected_values())
        expected.append(line.at(0) + QLatin1Char('\t') + line.at(2));
    QCOMPARE(cached.lines, expected);
}

void TestDefinedNames::names_follow_inserted_and_deleted_rows()
{
    open_fixture();
    SheetWidget *data = sheet(QStringLiteral("Data"));
    QVERIFY(data);
    // Inserts two rows before row index 0, so every reference to Data moves down two rows.
    // $A$1:$B$3 becomes $A$3:$B$5, and $C$2 becomes $C$4, also inside the formula of Total.
    _window->undo_stack->push(new InsertDeleteRowsCommand(data, QStringLiteral("insert"), 0, 2));
    const QString inserted = name_list(_window->defined_names());
    // The whole list is the failure message, so a wrong shift shows every name at once.
    QVERIFY2(inserted.contains(QLatin1String("AirportCode@=Data!$A$3:$B$5")), qPrintable(inserted));
    QVERIFY(inserted.contains(QLatin1String("Cell1@=Data!$C$4")));
    QVERIFY(inserted.contains(QLatin1String("Total@=SUM(Data!$C$3:$C$5)")));
    // A name on another sheet stays.
    QVERIFY(inserted.contains(QLatin1String("NR_To_A1@Defines=Defines!$A$1")));
    // Cells move with the rows as well; E8 now shows the 40 that E6 showed before the insertion.
    QCOMPARE(shown(data, QStringLiteral("E4")), QStringLiteral("Saint Petersburg"));
    QCOMPARE(shown(data, QStringLiteral("E8")), QStringLiteral("40"));

    // One undo must restore the list exactly, in order, through the same
    // `InsertDeleteRowsCommand`.
    _window->undo_stack->undo();
    QCOMPARE(name_list(_window->defined_names()), fixture_names);
    QCOMPARE(shown(data, QStringLiteral("E6")), QStringLiteral("40"));

    // Deleting a row inside the table shrinks it; deleting the one cell a name names leaves
    // #REF!, as references do.
    _window->undo_stack->push(new InsertDeleteRowsCommand(data, QStringLiteral("delete"), 1, 1));
    const QString deleted = name_list(_window->defined_names());
    QVERIFY2(deleted.contains(QLatin1String("AirportCode@=Data!$A$1:$B$2")), qPrintable(deleted));
    QVERIFY(deleted.contains(QLatin1String("Cell1@=Data!#REF!")));
    QCOMPARE(shown(data, QStringLiteral("E3")), QStringLiteral("40"));
    // Undo must bring back $C$2 from #REF! and restore the list exactly, so the deletion keeps the
    // old formulas, not just the shift.
    _window->undo_stack->undo();
    QCOMPARE(name_list(_window->defined_names()), fixture_names);
}

void TestDefinedNames::a_changed_name_recomputes_its_formulas()
{
    open_fixture();
    SheetWidget *data = sheet(QStringLiteral("Data"));
    // A cell the name reads changes: the formulas through the name follow.
    put(data, QStringLiteral("C2"), QStringLiteral("25"));
    QCOMPARE(shown(data, QStringLiteral("E6")), QStringLiteral("50"));
    QCOMPARE(shown(data, QStringLiteral("E4")), QStringLiteral("65"));
    QCOMPARE(shown(data, QStringLiteral("E5")), QStringLiteral("132"));
    // A name given a new formula.
    QVector<DefinedName> names = _window->defined_names();
    // Index 0 is "rate", the first name in the fixture's order.
    names[0].formula = QStringLiteral("0.1");
    _window->set_defined_names(names);
    // Replacing the names alone does not recompute here; `recalculate_all_sheets` brings the cells
    // up to date.
    _window->recalculate_all_sheets();
    QCOMPARE(shown(data, QStringLiteral("E1")), QStringLiteral("10"));
    // A name that comes back to itself ends in #NAME?, as does a name nobody defined.
    names.append({QStringLiteral("Loop"), QStringLiteral("Loop+1"), QString(), false});
    _window->set_defined_names(names);
    put(data, QStringLiteral("F1"), QStringLiteral("=Loop"));
    put(data, QStringLiteral("F2"), QStringLiteral("=Nobody*2"));
    // Rows 0 and 1 of column 5 are F1 and F2. The Name error code is checked on the recalculator's
    // stored value, not on the shown text.
    for (const int row : {0, 1}) {
        const auto value = _window->recalculator()->last_value(data, row, 5);
        QVERIFY(value && value->is_error());
        QCOMPARE(value->error_code(), FormulaValue::Error::Name);
    }
}

void TestDefinedNames::names_dialog_adds_changes_and_deletes_names()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    // Tab text of the first sheet, used both in typed formulas and as the scope "tmp" gets below.
    const QString own = _window->tab_widget->tabText(0);
    put(sheet, QStringLiteral("A1"), QStringLiteral("4"));
    // The command count before the dialog opens, so only the steps the dialog pushes are counted
    // below.
    const int commands_before = _window->undo_stack->count();
    QString refused;
    QStringList listed;
    // The callback runs when the next modal opens, here the dialog that the menu action shows
    // below. Everything it records is checked after the dialog returns.
    test_support::answer_next_modal([&](QWidget *widget) {
        auto *dialog = qobject_cast<NamesDialog *>(widget);
        if (!dialog)
            return;
        const auto type = [](QLineEdit *field, const QString &text) {
            // Clearing the field first matters because the same fields are reused for each step of
            // this script.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            // Typed as one key event: the sheet's name may hold letters that no key of the
            // test's keyboard makes.
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
        };
        const auto choose = [dialog](int row) {
            QTableWidget *list = dialog->list();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row, 0)).center());
        };
        type(dialog->name_edit(), QStringLiteral("margin"));
        // "margin" names a cell of the first sheet, which holds 4 from the `put` above.
        type(dialog->formula_edit(), QLatin1Char('=') + own + QStringLiteral("!$A$1"));
        QTest::mouseClick(dialog->add_button(), Qt::LeftButton);
        // A name that is a cell's address is refused and changes nothing.
        type(dialog->name_edit(), QStringLiteral("B2"));
        // The refusal's message box is closed when it appears and its text is captured into
        // `refused`; no name is added.
        test_support::close_next_message_box(&refused);
        QTest::mouseClick(dialog->add_button(), Qt::LeftButton);
        type(dialog->name_edit(), QStringLiteral("tmp"));
        type(dialog->formula_edit(), QStringLiteral("5"));
        // Scope index 1 is the first sheet: after undoing the deletion, "tmp" shows as "tmp@"
        // followed by that sheet's name.
        dialog->scope_box()->setCurrentIndex(1);
        QTest::mouseClick(dialog->add_button(), Qt::LeftButton);
        // Row 0 is "margin", so its formula is changed to double A1. Row 1 is then "tmp", which is
        // deleted.
        choose(0);
        type(dialog->formula_edit(), QLatin1Char('=') + own + QStringLiteral("!$A$1*2"));
        QTest::mouseClick(dialog->change_button(), Qt::LeftButton);
        choose(1);
        QTest::mouseClick(dialog->delete_button(), Qt::LeftButton);
        // Reads what the list shows after the steps: name, scope label and formula. Only "margin"
        // should remain, with scope "Книга".
        for (int row = 0; row < dialog->list()->rowCount(); ++row)
            listed.append(dialog->list()->item(row, 0)->text() + QLatin1Char(' ')
                          + dialog->list()->item(row, 1)->text() + QLatin1Char(' ')
                          + dialog->list()->item(row, 2)->text());
        // Rejecting closes the dialog without further changes; the edits were already applied step
        // by step, as the history count below shows.
        dialog->reject();
    });
    // "Имена…" of the Формулы menu.
    for (QAction *action : _window->findChildren<QAction *>())
        if (action->text() == QStringLiteral("Имена…"))
            action->trigger();

    // The refused name "B2" must leave no trace: the list and the history count below hold only
    // the accepted steps.
    QCOMPARE(refused, QStringLiteral("Имя «B2» совпадает с адресом ячейки."));
    QCOMPARE(listed,
             QStringList{QStringLiteral("margin Книга =") + own + QStringLiteral("!$A$1*2")});
    QCOMPARE(name_list(_window->defined_names()),
             QStringLiteral("margin@=") + own + QStringLiteral("!$A$1*2"));
    // Added, added, changed, deleted: four steps of the history.
    QCOMPARE(_window->undo_stack->count(), commands_before + 4);
    // With A1 at 4 and margin doubling it, B1 computes 4*2+1 = 9.
    put(sheet, QStringLiteral("B1"), QStringLiteral("=margin+1"));
    QCOMPARE(shown(sheet, QStringLiteral("B1")), QStringLiteral("9"));
    _window->undo_stack->undo(); // B1
    // The second undo restores "tmp", scoped to the first sheet, after "margin".
    _window->undo_stack->undo(); // the deletion
    QCOMPARE(name_list(_window->defined_names()), QStringLiteral("margin@=") + own
                                                      + QStringLiteral("!$A$1*2; tmp@") + own
                                                      + QStringLiteral("=5"));
    _window->undo_stack->undo(); // the change
    // After undoing the change, margin is $A$1 again, so B1 computes 4+1 = 5.
    put(sheet, QStringLiteral("B1"), QStringLiteral("=margin+1"));
    QCOMPARE(shown(sheet, QStringLiteral("B1")), QStringLiteral("5"));
}

void TestDefinedNames::the_name_box_goes_to_a_name()
{
    open_fixture();
    SheetWidget *defines = sheet(QStringLiteral("Defines"));
    // The current sheet is Defines, where the Defines-scoped NR_To_A1 is visible.
    _window->tab_widget->setCurrentWidget(defines);
    // The sheet's own name, from its sheet.
    QTest::keyClicks(_window->findChild<NameBox *>(), QStringLiteral("nr_to_a1"));
    QTest::keyClick(_window->findChild<NameBox *>(), Qt::Key_Return);
    // NR_To_A1 points at Defines!$A$1, so the cursor lands on row 0, column 0.
    QCOMPARE(_window->current_sheet_widget(), defines);
    QCOMPARE(defines->currentRow(), 0);
    QCOMPARE(defines->currentColumn(), 0);
    // A workbook's name that names a range on another sheet.
    _window->findChild<NameBox *>()->selectAll();
    QTest::keyClicks(_window->findChild<NameBox *>(), QStringLiteral("AirportCode"));
    QTest::keyClick(_window->findChild<NameBox *>(), Qt::Key_Return);
    SheetWidget *data = sheet(QStringLiteral("Data"));
    // A workbook name pointing at Data switches to that sheet. $A$1:$B$3 becomes one selection
    // covering rows 0–2 and columns 0–1.
    QCOMPARE(_window->current_sheet_widget(), data);
    QCOMPARE(data->selectedRanges().size(), 1);
    const QTableWidgetSelectionRange range = data->selectedRanges().first();
    QCOMPARE(
        QList<int>({range.topRow(), range.leftColumn(), range.bottomRow(), range.rightColumn()}),
        QList<int>({0, 0, 2, 1}));
}

void TestDefinedNames::sheet_spans_compute_as_libreoffice_does_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");
    const QList<QStringList> lines = expected_values(QStringLiteral("sheet_spans"));
    QVERIFY(!lines.isEmpty());
    // `section` keeps what follows the first '!', so "Итог!A1" gives cell "A1". Every row is
    // checked on the sheet Итог.
    for (const QStringList &line : lines)
        QTest::newRow(qPrintable(line.at(1)))
            << line.at(0).section(QLatin1Char('!'), 1) << line.at(2);
}

void TestDefinedNames::sheet_spans_compute_as_libreoffice_does()
{
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(
                 *_window,
                 test_support::source_file(QStringLiteral("tests/data/names/sheet_spans.xlsx")),
                 &failure),
             qPrintable(failure));
    SheetWidget *total = sheet(QStringLiteral("Итог"));
    // Values that are not errors are compared as shown text.
    if (!expected.startsWith(QLatin1Char('#'))) {
        QCOMPARE(shown(total, cell), expected);
        return;
    }
    // Every error shows alike: its code is the value's.
    const auto [row, col] = test_support::at(cell);
    // For errors, the stored value's code is turned into text and compared, since the cell itself
    // shows the same text for every code.
    const auto value = _window->recalculator()->last_value(total, row, col);
    QVERIFY(value && value->is_error());
    QCOMPARE(FormulaValue::error_text(value->error_code()), expected);
}

void TestDefinedNames::sheet_spans_read_print_and_follow_their_cells()
{
    // Quoted as a whole where a name needs it, plain otherwise.
    for (const auto &[written, printed] :
         {std::pair<QString, QString>{"SUM(Лист1:Лист3!A1:B2)", "SUM(Лист1:Лист3!A1:B2)"},
          {"SUM('Лист1:Лист3'!A1)", "SUM(Лист1:Лист3!A1)"},
          {"SUM('Лист 2:Лист3'!B1)", "SUM('Лист 2:Лист3'!B1)"}}) {
        const auto tree = FormulaParser::parse(written);
        QVERIFY2(tree, qPrintable(written));
        QCOMPARE(tree->print(), printed);
    }
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(
                 *_window,
                 test_support::source_file(QStringLiteral("tests/data/names/sheet_spans.xlsx")),
                 &failure),
             qPrintable(failure));
    SheetWidget *total = sheet(QStringLiteral("Итог"));
    // The span starts at Лист 2, so B1 sums B1 of every sheet from Лист 2 through Лист3.
    put(total, QStringLiteral("B1"), QStringLiteral("=SUM('Лист 2:Лист3'!B1)"));
    QCOMPARE(shown(total, QStringLiteral("B1")), QStringLiteral("50"));
    // A cell of a sheet inside the span changes: the totals follow.
    put(sheet(QStringLiteral("Лист 2")), QStringLiteral("A1"), QStringLiteral("20"));
    QCOMPARE(shown(total, QStringLiteral("A1")), QStringLiteral("24"));
    // Outside the functions that take spans, a span is no value.
    put(total, QStringLiteral("B2"), QStringLiteral("=Лист1:Лист3!A1+1"));
    const auto value = _window->recalculator()->last_value(total, 1, 1);
    QVERIFY(value && value->is_error());
    QCOMPARE(value->error_code(), FormulaValue::Error::Ref);
    // A sheet at an end of the span renamed: the span names no sheets any more.
    _window->tab_widget->setTabText(2, QStringLiteral("Другой"));
    _window->recalculate_all_sheets();
    QCOMPARE(shown(total, QStringLiteral("A1")), QStringLiteral("#ERROR!"));
}

void TestDefinedNames::name_refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    // An empty refusal means the name is accepted.
    QTest::newRow("plain") << "margin"
                           << "";
    QTest::newRow("with digits and dots") << "Sales.2020_q1"
                                          << "";
    QTest::newRow("cyrillic") << "Ставка"
                              << "";
    // XFD is the last column, so XFE1 is no cell address and is accepted. "xfd1" is refused, so
    // the check ignores case.
    QTest::newRow("past the last column") << "XFE1"
                                          << "";
    QTest::newRow("backslash first") << "\\path"
                                     << "";
    QTest::newRow("a cell") << "A1"
                            << "Имя «A1» совпадает с адресом ячейки.";
    QTest::newRow("the last column") << "xfd1"
                                     << "Имя «xfd1» совпадает с адресом ячейки.";
    QTest::newRow("R1C1") << "R1C1"
                          << "Имя «R1C1» совпадает с адресом ячейки.";
    // A lone "r" is refused, like a full R1C1 address.
    QTest::newRow("R alone") << "r"
                             << "Имя «r» совпадает с адресом ячейки.";
    QTest::newRow("a function") << "sum"
                                << "Имя «sum» совпадает с названием функции.";
    QTest::newRow("a financial function") << "rate"
                                          << "Имя «rate» совпадает с названием функции.";
    QTest::newRow("a boolean") << "TRUE"
                               << "Имя «TRUE» совпадает с логическим значением.";
    QTest::newRow("digit first")
        << "1st"
        << "Имя должно начинаться с буквы, знака подчёркивания или обратной косой черты.";
    QTest::newRow("a blank inside")
        << "my rate"
        << "Имя может содержать только буквы, цифры, точки и знаки подчёркивания.";
    QTest::newRow("empty") << ""
                           << "Имя не может быть пустым.";
}

void TestDefinedNames::name_refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    // `refusal` returns the message text itself, so every wording is compared verbatim.
    QCOMPARE(DefinedNames::refusal(name), refusal);
}

void TestDefinedNames::sheet_quoting_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("written");
    QTest::newRow("letters") << "Model"
                             << "Model";
    QTest::newRow("cyrillic") << "Лист1"
                              << "Лист1";
    QTest::newRow("reads as a cell") << "AB12"
                                     << "'AB12'";
    QTest::newRow("reads as R1C1") << "R2C3"
                                   << "'R2C3'";
    QTest::newRow("a blank") << "My Sheet"
                             << "'My Sheet'";
    // An apostrophe in a sheet name is doubled inside the quotes.
    QTest::newRow("a quote") << "Bob's"
                             << "'Bob''s'";
}

void TestDefinedNames::sheet_quoting()
{
    QFETCH(QString, sheet);
    QFETCH(QString, written);
    QCOMPARE(FormulaTree::quote_sheet(sheet), written);
    // What is written reads back as the same sheet.
    const auto tree = FormulaParser::parse(written + QStringLiteral("!A1"));
    QVERIFY(tree);
    QCOMPARE(tree->references.front().sheet, sheet);
}

void TestDefinedNames::formulas_are_saved_as_written_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("a sheet that needs no quotes") << "=Model!A5"
                                                  << "Model!A5";
    // Blanks and the line break inside the formula must reach the file unchanged; only the leading
    // '=' is dropped.
    QTest::newRow("blanks and a line break") << "=SUM( A1 ,\nModel!A2 ) * 2"
                                             << "SUM( A1 ,\nModel!A2 ) * 2";
    QTest::newRow("quotes not needed kept") << "='Model'!A5+1"
                                            << "'Model'!A5+1";
    // The only change the saved text allows: the function gets the `_xlfn.` prefix and upper case,
    // while its arguments stay as typed.
    QTest::newRow("a function the format prefixes") << "=concat(A1, \"x\")"
                                                    << "_xlfn.CONCAT(A1, \"x\")";
    QTest::newRow("a sheet-qualified name") << "=Model!rate * 2"
                                            << "Model!rate * 2";
    QTest::newRow("a union and an intersection")
        << "=RANK(A5, (Model!A1,Model!A2) )+SUM(A1:C3 B2:B4)"
        << "RANK(A5, (Model!A1,Model!A2) )+SUM(A1:C3 B2:B4)";
}

void TestDefinedNames::formulas_are_saved_as_written()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    // B1 goes on the sheet that existed first, so its formula lands in `sheet1.xml`. Model is
    // added after it, only to hold the referenced cell A5.
    SheetWidget *first = _window->current_sheet_widget();
    SheetWidget *model = _window->add_new_sheet(QStringLiteral("Model"));
    put(model, QStringLiteral("A5"), QStringLiteral("3"));
    put(first, QStringLiteral("B1"), typed);
    const QString path = _dir->filePath(QStringLiteral("written.xlsx"));
    QString failure;
    QVERIFY2(WorkbookFiles::save_quietly(*_window, path, &failure), qPrintable(failure));
    // The sheet part holds the formula as it was typed.
    QProcess unzip;
    // The script reads `sheet1.xml` from the saved zip and prints the first `<f>` element's text,
    // matched across lines, with XML entities unescaped. It prints with no trailing newline, so
    // the output compares directly.
    unzip.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile, re, html\n"
                        "xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')"
                        ".decode()\n"
                        "print(html.unescape(re.search(r'<f>(.*?)</f>', xml, re.S).group(1)),"
                        " end='')"),
         path});
    // A failed start, not a missing file check, is what skips here when python3 is absent.
    if (!unzip.waitForStarted())
        QSKIP("/usr/bin/python3 is not installed");
    QVERIFY(unzip.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(unzip.readAllStandardOutput()), saved);
}

QTEST_MAIN(TestDefinedNames)
#include "tst_definednames.moc"
