/*
 * Checks how a cell's look travels through the program. It covers xlsx fixtures read into per-cell
 * style sets, a save and re-read compared by an external Python script, style sets sent through
 * the clipboard codec, and the look bar's actions applied to cells, undone and redone. init gives
 * each test a fresh EditingDriver that drives a shown window, and cleanup destroys it, so no state
 * passes from one data row to the next. In the data rows a null QVariant means the key must read
 * as unset. Drawing tests render a single cell into an image and look for ink, and layout tests
 * compare row heights with the vertical header's default section size.
 */
#include "editingdriver.h"
#include "support/testfiles.h"

#include "app/celldelegate.h"
#include "app/celllookbar.h"
#include "app/narrowtext.h"
#include "app/workbookfiles.h"
#include "cells/cellstyles.h"
#include "editing/changestylecommand.h"
#include "editing/clipboardcodec.h"
#include "files/workbookdata.h"
#include "files/xlsxreader.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHeaderView>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

// Builds the path of a checked-in fixture in the cell style data folder of the source tree, using
// test_support::source_file.
QString fixture(const QString &name)
{
    return test_support::source_file(QStringLiteral("tests/data/xlsx/cellstyle/") + name);
}

// The styles a read sheet gives the cell at a reference such as "B3".
CellStyles styles_at(const SheetData &sheet, const QString &reference)
{
    // The reference must have exactly one column letter followed by a row number. For "B3", col is
    // 'B' - 'A' = 1 and row is 3 - 1 = 2, both zero-based.
    const int col = reference.at(0).unicode() - 'A';
    const int row = reference.mid(1).toInt() - 1;
    // A cell past the stored grid, either in a row beyond style_rows or past the end of that row,
    // has no style of its own and gets an empty CellStyles.
    if (row >= sheet.style_rows.size() || col >= sheet.style_rows.at(row).size())
        return CellStyles();
    // style_rows holds indexes into styles counted from one, so a stored 0 becomes -1 here and
    // gives an empty set. A stored 3 picks styles.at(2).
    const int index = sheet.style_rows.at(row).at(col) - 1;
    return index >= 0 ? sheet.styles.at(index) : CellStyles();
}

// Whether anything but the background is drawn inside a rectangle of an image.
bool inked(const QImage &image, const QRect &rect, const QColor &background)
{
    // Only the interior is scanned, from one pixel inside the top and left edges to one before
    // bottom() and right(). Lines drawn along the rectangle's own border therefore never count as
    // ink.
    for (int y = rect.top() + 1; y < rect.bottom(); ++y)
        for (int x = rect.left() + 1; x < rect.right(); ++x)
            if (image.pixelColor(x, y) != background)
                return true;
    return false;
}

} // namespace

// A Qt Test case run by QTEST_MAIN. Each *_data slot fills the rows that its namesake fetches, and
// every test slot runs between init and cleanup.
class TestCellStyle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void files_give_cells_their_look_data();
    void files_give_cells_their_look();
    void bad_styles_are_held_within_bounds_and_the_rest_kept_data();
    void bad_styles_are_held_within_bounds_and_the_rest_kept();
    void saved_looks_read_back_equal_data();
    void saved_looks_read_back_equal();
    void clipboard_carries_every_key_data();
    void clipboard_carries_every_key();
    void narrow_numbers_give_way_data();
    void narrow_numbers_give_way();
    void text_flows_over_empty_neighbours_data();
    void text_flows_over_empty_neighbours();
    void alignment_and_wrap_buttons_data();
    void alignment_and_wrap_buttons();
    void font_and_size_boxes();
    void borders_button_data();
    void borders_button();
    void wrapped_text_grows_a_row_that_is_not_fixed();
    void turned_text_grows_its_row();

private:
    // Made in init and reset in cleanup, so each test and data row starts from a new window and an
    // empty undo stack.
    std::unique_ptr<EditingDriver> _driver;
};

void TestCellStyle::init()
{
    _driver = std::make_unique<EditingDriver>();
    // The window must be on screen before any test clicks or renders it, and a failed check here
    // fails the row.
    QVERIFY(_driver->shown());
}

void TestCellStyle::cleanup()
{
    _driver.reset();
}

void TestCellStyle::files_give_cells_their_look_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // Both fixtures must give the same look for every listed cell. Each row name joins the file,
    // the cell and the key's text.
    for (const char *file : {"styles_openpyxl.xlsx", "styles_libreoffice.xlsx"}) {
        const auto row = [file](const char *cell, const QString &key, const QVariant &value) {
            QTest::addRow("%s %s %s", file, cell, qPrintable(key))
                << QString::fromLatin1(file) << QString::fromLatin1(cell) << key << value;
        };
        row("A1", CellStyles::h_align_key, QStringLiteral("left"));
        row("A2", CellStyles::h_align_key, QStringLiteral("center"));
        row("A3", CellStyles::h_align_key, QStringLiteral("right"));
        row("A4", CellStyles::h_align_key, QStringLiteral("fill"));
        row("A5", CellStyles::h_align_key, QStringLiteral("justify"));
        row("B1", CellStyles::v_align_key, QStringLiteral("top"));
        row("B2", CellStyles::v_align_key, QStringLiteral("center"));
        // A null value expects the reader to leave the key unset for B3.
        row("B3", CellStyles::v_align_key, QVariant());
        row("C1", CellStyles::wrap_key, true);
        row("C2", CellStyles::indent_key, 2);
        row("C3", CellStyles::rotation_key, 90);
        row("C4", CellStyles::rotation_key, -90);
        row("D1", CellStyles::font_name_key, QStringLiteral("Times New Roman"));
        // The test compares values through toString, so 14.0 must read back as a number whose text
        // matches that of 14.0.
        row("D1", CellStyles::font_size_key, 14.0);
        row("D2", CellStyles::underline_key, true);
        row("D3", CellStyles::strike_key, true);
        row("D4", CellStyles::font_size_key, 12.0);
        row("D4", CellStyles::bold_key, true);
        // The default font (Arial 10) is no font of a cell's own.
        row("D2", CellStyles::font_name_key, QVariant());
        // Border values are a line style followed by an optional #rrggbb colour.
        row("E1", CellStyles::border_left_key, QStringLiteral("thin #0000ff"));
        row("E2", CellStyles::border_top_key, QStringLiteral("medium #008000"));
        row("E3", CellStyles::border_right_key, QStringLiteral("thick #0000ff"));
        row("E4", CellStyles::border_bottom_key, QStringLiteral("dashed #008000"));
        row("E5", CellStyles::border_left_key, QStringLiteral("dotted #0000ff"));
        row("E6", CellStyles::border_bottom_key, QStringLiteral("double #008000"));
        row("E7", CellStyles::border_top_key, QStringLiteral("hair #0000ff"));
        row("F2", CellStyles::border_diagonal_key, QStringLiteral("thin #ff0000"));
        row("F2", CellStyles::diagonal_key, QStringLiteral("both"));
        // F4 has a line with no colour at all.
        row("F4", CellStyles::border_bottom_key, QStringLiteral("medium"));
        // F4 has a bottom border but no top, so reading one side must not fill in the others.
        row("F4", CellStyles::border_top_key, QVariant());
    }
    // LibreOffice writes "center across" as plain centring.
    QTest::addRow("openpyxl A6") << QStringLiteral("styles_openpyxl.xlsx") << QStringLiteral("A6")
                                 << CellStyles::h_align_key
                                 << QVariant(QStringLiteral("center_across"));
}

void TestCellStyle::files_give_cells_their_look()
{
    QFETCH(QString, file);
    QFETCH(QString, cell);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // XlsxReader::read returns the whole workbook by value, and only its first sheet is examined
    // here.
    const WorkbookData book = XlsxReader::read(fixture(file));
    // Both fixtures declare Arial 10 as the default font, which is why D2's font name is expected
    // to be unset rather than "Arial".
    QCOMPARE(book.default_font_name, QStringLiteral("Arial"));
    QCOMPARE(book.default_font_size, 10.0);
    const CellStyles styles = styles_at(book.sheets.at(0), cell);
    const QVariant got = styles.value(key);
    // A null expectation needs a null value. Otherwise both sides are compared as strings, so true
    // matches "true" and 2 matches "2".
    if (value.isNull())
        QVERIFY2(got.isNull(), qPrintable(got.toString()));
    else
        QCOMPARE(got.toString(), value.toString());
}

void TestCellStyle::bad_styles_are_held_within_bounds_and_the_rest_kept_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // Each row name gives the bad value the fixture holds, and the expectation is what the reader
    // keeps. Font sizes are held between 1 and 409, so 0 becomes 1 and 10000 becomes 409.
    QTest::newRow("size 0") << "D1" << CellStyles::font_size_key << QVariant(1.0);
    QTest::newRow("size 10000") << "D4" << CellStyles::font_size_key << QVariant(409.0);
    // Clamping the size must not cost D4 its other keys, so bold survives.
    QTest::newRow("size 10000 keeps bold") << "D4" << CellStyles::bold_key << QVariant(true);
    // An unrecognised border line reads as unset, while E1's other sides stay as written.
    QTest::newRow("unknown line") << "E1" << CellStyles::border_left_key << QVariant();
    QTest::newRow("its other lines")
        << "E1" << CellStyles::border_top_key << QVariant(QStringLiteral("thin #0000ff"));
    // An unknown alignment reads as unset in A1, while A2's valid alignment is kept.
    QTest::newRow("unknown alignment") << "A1" << CellStyles::h_align_key << QVariant();
    QTest::newRow("other alignments")
        << "A2" << CellStyles::h_align_key << QVariant(QStringLiteral("center"));
    // When read from a file, a rotation of 400 reads as unset. The clipboard test below expects
    // the same 400 to be clamped to 90 instead.
    QTest::newRow("rotation 400") << "C3" << CellStyles::rotation_key << QVariant();
    QTest::newRow("wrap kept") << "C1" << CellStyles::wrap_key << QVariant(true);
}

void TestCellStyle::bad_styles_are_held_within_bounds_and_the_rest_kept()
{
    QFETCH(QString, cell);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    const WorkbookData book = XlsxReader::read(fixture(QStringLiteral("bad_styles.xlsx")));
    // A1's text must still load even though the sheet's styles are bad.
    QCOMPARE(book.sheets.at(0).value(0, 0), QStringLiteral("h left"));
    const QVariant got = styles_at(book.sheets.at(0), cell).value(key);
    if (value.isNull())
        QVERIFY2(got.isNull(), qPrintable(got.toString()));
    else
        QCOMPARE(got.toString(), value.toString());
}

void TestCellStyle::saved_looks_read_back_equal_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("openpyxl") << QStringLiteral("styles_openpyxl.xlsx");
    QTest::newRow("LibreOffice") << QStringLiteral("styles_libreoffice.xlsx");
}

void TestCellStyle::saved_looks_read_back_equal()
{
    QFETCH(QString, file);
    // GRIDORA_PYTHON is fixed when the build is configured and is empty when no Python 3 was
    // found, in which case the test skips.
    const QString python = QStringLiteral(GRIDORA_PYTHON);
    if (python.isEmpty())
        QSKIP("No Python 3 was found when the build was configured: openpyxl cannot read files");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString failure;
    // The fixture is opened into the driver's window and written out again by the app's own saver.
    // failure carries the reason into the assertion message.
    QVERIFY2(WorkbookFiles::open_quietly(_driver->window, fixture(file), &failure),
             qPrintable(failure));
    const QString saved = dir.filePath(QStringLiteral("saved.xlsx"));
    QVERIFY2(WorkbookFiles::save_quietly(_driver->window, saved, &failure), qPrintable(failure));
    // Runs read_styles.py on one file and parses its standard output as one JSON object keyed by
    // cell. Exit code 77 is taken as the script's sign that openpyxl is missing. Output that fails
    // to parse yields an empty object, and the wait gives up after 60 seconds.
    const auto looks = [&python](const QString &path) {
        QProcess process;
        process.start(python, {fixture(QStringLiteral("read_styles.py")), path});
        process.waitForFinished(60000);
        if (process.exitCode() == 77)
            return QJsonObject({{"skip", true}});
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    };
    const QJsonObject before = looks(fixture(file));
    if (before.contains("skip"))
        QSKIP("openpyxl is not installed: it cannot read the files");
    const QJsonObject after = looks(saved);
    // Requiring at least 30 cells guards against a script that printed little or nothing, because
    // an empty before would pass the loop below without checking anything.
    QVERIFY(before.size() >= 30);
    // Each cell's look must be equal before and after saving. The message shows both as compact
    // JSON.
    for (const QString &cell : before.keys())
        QVERIFY2(before.value(cell) == after.value(cell),
                 qPrintable(
                     cell + QStringLiteral(": ")
                     + QJsonDocument(before.value(cell).toObject()).toJson(QJsonDocument::Compact)
                     + QStringLiteral(" became ")
                     + QJsonDocument(after.value(cell).toObject()).toJson(QJsonDocument::Compact)));
    // The key lists must also match, so the saved file gains no styled cells that the fixture
    // lacked.
    QCOMPARE(after.keys(), before.keys());
}

void TestCellStyle::clipboard_carries_every_key_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("pasted");
    // Each row sets one key on top of the defaults. value is what is copied, and pasted is what
    // the read block must hold, with null meaning unset.
    QTest::newRow("h_align") << CellStyles::h_align_key << QVariant(QStringLiteral("center_across"))
                             << QVariant(QStringLiteral("center_across"));
    QTest::newRow("v_align") << CellStyles::v_align_key << QVariant(QStringLiteral("top"))
                             << QVariant(QStringLiteral("top"));
    QTest::newRow("wrap") << CellStyles::wrap_key << QVariant(true) << QVariant(true);
    QTest::newRow("indent") << CellStyles::indent_key << QVariant(3) << QVariant(3);
    QTest::newRow("rotation") << CellStyles::rotation_key << QVariant(-90) << QVariant(-90);
    QTest::newRow("font_name") << CellStyles::font_name_key << QVariant(QStringLiteral("Arial"))
                               << QVariant(QStringLiteral("Arial"));
    QTest::newRow("font_size") << CellStyles::font_size_key << QVariant(10.5) << QVariant(10.5);
    QTest::newRow("underline") << CellStyles::underline_key << QVariant(true) << QVariant(true);
    QTest::newRow("strike") << CellStyles::strike_key << QVariant(true) << QVariant(true);
    QTest::newRow("border") << CellStyles::border_bottom_key
                            << QVariant(QStringLiteral("double #008000"))
                            << QVariant(QStringLiteral("double #008000"));
    QTest::newRow("diagonal") << CellStyles::diagonal_key << QVariant(QStringLiteral("up"))
                              << QVariant(QStringLiteral("up"));
    // What no cell can show is held within bounds or read as unset.
    QTest::newRow("size 0") << CellStyles::font_size_key << QVariant(0.0) << QVariant(1.0);
    // Sizes are held between 1 and 409 on paste, so 10000 reads as 409 and 0 as 1.
    QTest::newRow("size 10000") << CellStyles::font_size_key << QVariant(10000.0)
                                << QVariant(409.0);
    // On paste a rotation of 400 is clamped to 90, unlike the file reader, which drops it.
    QTest::newRow("rotation 400") << CellStyles::rotation_key << QVariant(400) << QVariant(90);
    // Unknown alignment and border line names read back as null values, yet their keys stay in the
    // set.
    QTest::newRow("unknown alignment")
        << CellStyles::h_align_key << QVariant(QStringLiteral("sideways")) << QVariant();
    QTest::newRow("unknown line") << CellStyles::border_left_key
                                  << QVariant(QStringLiteral("wavy #000000")) << QVariant();
}

void TestCellStyle::clipboard_carries_every_key()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, pasted);
    // A one-cell record: the text "x" with the default style set, plus the key under test.
    CellRecord record;
    record.text = QStringLiteral("x");
    record.styles = CellStyles::defaults();
    record.styles.set(key, value);
    // write_block turns a block of one row holding one record into clipboard text, and read_block
    // parses it back. An empty optional means the text was not taken as a block.
    const std::optional<CellBlock> block
        = ClipboardCodec::read_block(ClipboardCodec::write_block({CellRecordRow{record}}));
    QVERIFY(block);
    const CellStyles read = block->at(0).at(0)->styles;
    // The key must survive even when its value is dropped: contains stays true while value is
    // null.
    QVERIFY(read.contains(key));
    QCOMPARE(read.value(key).isNull(), pasted.isNull());
    if (!pasted.isNull())
        QCOMPARE(read.value(key).toString(), pasted.toString());
    // The keys keep their order.
    QCOMPARE(read.entries().last().key, key);
}

void TestCellStyle::narrow_numbers_give_way_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("general");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("expected");
    // shown is the formatted number and general says whether the cell uses the general format. The
    // space allowed is the width of room, and expected is what must fit. For example, 2.71828 in
    // the width of "2.72" rounds to 2.72.
    QTest::newRow("fits") << "1900124535.123" << true << "1900124535.123"
                          << "1900124535.123";
    QTest::newRow("fewer decimals") << "1900124535.123" << true << "1900124535.1"
                                    << "1900124535.1";
    QTest::newRow("no decimals") << "1900124535.123" << true << "1900124535"
                                 << "1900124535";
    QTest::newRow("rounded") << "2.71828" << true << "2.72"
                             << "2.72";
    // With no room for the integer digits, a general number switches to an exponent, so 1900124535
    // becomes 1.9E+09.
    QTest::newRow("exponent") << "1900124535" << true << "1.9E+09"
                              << "1.9E+09";
    QTest::newRow("negative") << "-1900124535" << true << "-1.9E+09"
                              << "-1.9E+09";
    // A tiny value becomes an exponent rather than rounding to 0.
    QTest::newRow("small stays non-zero") << "0.0000123456" << true << "1.23E-05"
                                          << "1.23E-05";
    // A number in a fixed format is not shortened, so when it does not fit it becomes hashes, here
    // "####" in room for exactly that.
    QTest::newRow("fixed format") << "1234567.89" << false << "####"
                                  << "####";
    QTest::newRow("fixed format fits") << "12.50" << false << "12.50"
                                       << "12.50";
}

void TestCellStyle::narrow_numbers_give_way()
{
    QFETCH(QString, shown);
    QFETCH(bool, general);
    QFETCH(QString, room);
    QFETCH(QString, expected);
    // A fixed-width font keeps every digit the same width, so the room and the expected text
    // measure alike on any machine.
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    // A pixel to spare: the room is what the expected text needs, however it is rounded.
    QCOMPARE(NarrowText::fitted(shown, general, metrics, metrics.horizontalAdvance(room) + 1),
             expected);
}

void TestCellStyle::text_flows_over_empty_neighbours_data()
{
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<int>("text_col");
    QTest::addColumn<int>("blocker_col");
    QTest::addColumn<int>("checked_col");
    QTest::addColumn<bool>("inked");
    // A long text goes in text_col, blocker_col optionally holds a cell with a space (-1 for
    // none), and checked_col is the neighbour that is rendered. With zero-based columns,
    // left-aligned text in B spills into C unless C holds something. Right-aligned text in D
    // spills left into C, but not past a held C into B.
    QTest::newRow("left flows right") << "" << 1 << -1 << 2 << true;
    QTest::newRow("a held cell stops it") << "" << 1 << 2 << 3 << false;
    QTest::newRow("right flows left") << "right" << 3 << -1 << 2 << true;
    QTest::newRow("right flows no further than a held cell") << "right" << 3 << 2 << 1 << false;
    // Wrapped text is kept inside its own column, so its neighbour stays blank.
    QTest::newRow("wrapped text stays in its cell") << "wrap" << 1 << -1 << 2 << false;
}

void TestCellStyle::text_flows_over_empty_neighbours()
{
    QFETCH(QString, alignment);
    QFETCH(int, text_col);
    QFETCH(int, blocker_col);
    QFETCH(int, checked_col);
    QFETCH(bool, inked);
    SheetWidget *sheet = _driver->sheet();
    // A long run of wide letters is wider than one column, so unwrapped text must spill over.
    _driver->put(0, text_col, QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    // A single space is enough to make a cell held and stop the text from flowing past it.
    if (blocker_col >= 0)
        _driver->put(0, blocker_col, QStringLiteral(" "));
    {
        // The sheet's signals are blocked while styles are written straight into the item, so
        // nothing connected to them reacts to this direct edit. The block ends with the scope.
        const QSignalBlocker blocker(sheet);
        StyledFormulaWidgetItem *item = _driver->styled(0, text_col);
        if (alignment == QLatin1String("wrap"))
            item->styles.set(CellStyles::wrap_key, true);
        else if (!alignment.isEmpty())
            item->styles.set(CellStyles::h_align_key, alignment);
    }
    // The one cell checked is drawn alone, as a repaint of only that cell draws it: what flows
    // over it is its own to draw.
    const QRect checked = sheet->visualRect(sheet->model()->index(0, checked_col));
    QImage image(sheet->viewport()->size(), QImage::Format_RGB32);
    const QColor background(Qt::white);
    image.fill(background);
    // Using the cell's top-left as the target offset puts the rendered region at the same
    // coordinates in the image, so checked can be scanned directly.
    sheet->viewport()->render(&image, checked.topLeft(), QRegion(checked), QWidget::DrawChildren);
    // adjusted takes one more pixel off the right and bottom, so inked skips two pixels at those
    // edges and one at the top and left.
    QCOMPARE(::inked(image, checked.adjusted(0, 0, -1, -1), background), inked);
    // Drawing never changes what a cell holds.
    QCOMPARE(_driver->cell_text(0, text_col),
             QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
}

void TestCellStyle::alignment_and_wrap_buttons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // button is the action's visible text, found by searching the window. The test selects A1:A2
    // and expects the key set on both cells.
    QTest::newRow("left") << "По левому краю" << CellStyles::h_align_key
                          << QVariant(QStringLiteral("left"));
    QTest::newRow("centre") << "По центру" << CellStyles::h_align_key
                            << QVariant(QStringLiteral("center"));
    QTest::newRow("right") << "По правому краю" << CellStyles::h_align_key
                           << QVariant(QStringLiteral("right"));
    QTest::newRow("wrap") << "Переносить текст" << CellStyles::wrap_key << QVariant(true);
}

void TestCellStyle::alignment_and_wrap_buttons()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    _driver->put(0, 0, QStringLiteral("a"));
    _driver->put(1, 0, QStringLiteral("42"));
    // Pressing A1 and then Shift-pressing A2 selects both cells, so one click applies to the whole
    // range.
    _driver->press(0, 0);
    _driver->press(1, 0, Qt::ShiftModifier);
    QAction *action = nullptr;
    // If several actions share the text, the last one found is used.
    for (QAction *candidate : _driver->window.findChildren<QAction *>())
        if (candidate->text() == button)
            action = candidate;
    QVERIFY(action);
    QVERIFY(_driver->click(action));
    for (int row : {0, 1})
        QCOMPARE(_driver->styled(row, 0)->styles.value(key), value);
    // The action is checkable and must show the current cell's new state.
    QVERIFY(action->isChecked());
    _driver->window.undo_stack->undo();
    // After undo, the key may be absent or, for wrap, false. Both count as the default.
    for (int row : {0, 1})
        QVERIFY(_driver->styled(row, 0)->styles.value(key).isNull()
                || _driver->styled(row, 0)->styles.value(key) == QVariant(false));
    _driver->window.undo_stack->redo();
    QCOMPARE(_driver->styled(1, 0)->styles.value(key), value);
    // Pressed again, the alignment goes back to the default.
    if (key == CellStyles::h_align_key) {
        _driver->press(0, 0);
        _driver->press(1, 0, Qt::ShiftModifier);
        QVERIFY(action->isChecked());
        QVERIFY(_driver->click(action));
        QVERIFY(_driver->styled(0, 0)->styles.value(key).isNull());
    }
}

void TestCellStyle::font_and_size_boxes()
{
    _driver->put(0, 0, QStringLiteral("a"));
    _driver->press(0, 0);
    CellLookBar *bar = _driver->window.findChild<CellLookBar *>();
    QVERIFY(bar);
    // The size box is driven as a user would: select all, type 18 and press Return. This must set
    // the style's size and the item's font size.
    bar->size_box->setFocus();
    bar->size_box->lineEdit()->selectAll();
    QTest::keyClicks(bar->size_box->lineEdit(), QStringLiteral("18"));
    QTest::keyClick(bar->size_box->lineEdit(), Qt::Key_Return);
    QCOMPARE(_driver->styled(0, 0)->styles.font_size(), 18.0);
    QCOMPARE(_driver->styled(0, 0)->font().pointSizeF(), 18.0);
    // The font comes from the box's own list so that setCurrentFont can select it. Selecting it
    // changes the cell at once, without Return.
    const QFont other = bar->font_box->itemData(1).isValid() ? QFont(bar->font_box->itemText(1))
                                                             : QFont(bar->font_box->itemText(0));
    bar->font_box->setCurrentFont(other);
    QCOMPARE(_driver->styled(0, 0)->styles.text_value(CellStyles::font_name_key), other.family());
    // The first undo reverts the font change and the second reverts the size, which leaves
    // font_size unset.
    _driver->window.undo_stack->undo();
    _driver->window.undo_stack->undo();
    QVERIFY(_driver->styled(0, 0)->styles.value(CellStyles::font_size_key).isNull());
    // The boxes show the current cell's font.
    _driver->window.undo_stack->redo();
    // Moving to A2 and back makes the bar reload from A1, whose redone size must show as "18".
    _driver->press(1, 0);
    _driver->press(0, 0);
    QCOMPARE(bar->size_box->currentText(), QStringLiteral("18"));
}

void TestCellStyle::borders_button_data()
{
    QTest::addColumn<int>("choice");
    // Per cell of a 2 × 2 selection at B2 (B2, C2, B3, C3): the sides it takes, as "lrtb".
    QTest::addColumn<QStringList>("sides");
    QTest::addColumn<QString>("line");
    // choice is the action's position in the borders menu, given by CellLookBar::Borders, and line
    // is the style every marked side must hold. For "outside" on B2:C3, B2 takes left and top, C2
    // right and top, B3 left and bottom, and C3 right and bottom.
    QTest::newRow("all") << int(CellLookBar::Borders::all)
                         << QStringList{"lrtb", "lrtb", "lrtb", "lrtb"} << "thin";
    QTest::newRow("outside") << int(CellLookBar::Borders::outside)
                             << QStringList{"lt", "rt", "lb", "rb"} << "thin";
    QTest::newRow("bottom") << int(CellLookBar::Borders::bottom) << QStringList{"", "", "b", "b"}
                            << "thin";
    QTest::newRow("thick outside") << int(CellLookBar::Borders::thick_outside)
                                   << QStringList{"lt", "rt", "lb", "rb"} << "thick";
    QTest::newRow("none") << int(CellLookBar::Borders::none) << QStringList{"", "", "", ""} << "";
}

void TestCellStyle::borders_button()
{
    QFETCH(int, choice);
    QFETCH(QStringList, sides);
    QFETCH(QString, line);
    // Empty cells take borders too; B2 starts with a border that only "none" takes away.
    _driver->put(1, 1, QStringLiteral("x"));
    {
        const QSignalBlocker blocker(_driver->sheet());
        _driver->styled(1, 1)->styles.set(CellStyles::border_diagonal_key, QStringLiteral("thin"));
    }
    _driver->press(1, 1);
    _driver->press(2, 2, Qt::ShiftModifier);
    // One menu choice must push exactly one undo step, covering all four cells.
    const int before = _driver->window.undo_stack->count();
    const QList<QAction *> actions
        = _driver->window.findChild<CellLookBar *>()->borders_button->menu()->actions();
    actions.at(choice)->trigger();
    QCOMPARE(_driver->window.undo_stack->count(), before + 1);
    // The letters are matched to CellStyles::border_keys by position, so index 0 is checked as
    // "l", index 1 as "r", and so on.
    const char *names = "lrtb";
    int index = 0;
    for (int row : {1, 2}) {
        for (int col : {1, 2}) {
            const QString expected = sides.at(index++);
            const StyledFormulaWidgetItem *item = _driver->styled(row, col);
            for (int side = 0; side < 4; ++side) {
                // A cell that still has no item counts as having no border on any side.
                const QString value
                    = item ? item->styles.text_value(CellStyles::border_keys().at(side))
                           : QString();
                QCOMPARE(value, expected.contains(QLatin1Char(names[side])) ? line : QString());
            }
        }
    }
    // Only "none" clears B2's diagonal. The other choices leave it alone.
    QCOMPARE(_driver->styled(1, 1)->styles.text_value(CellStyles::border_diagonal_key),
             choice == int(CellLookBar::Borders::none) ? QString() : QStringLiteral("thin"));
    // One undo brings back the diagonal and removes the new left border together.
    _driver->window.undo_stack->undo();
    QCOMPARE(_driver->styled(1, 1)->styles.text_value(CellStyles::border_diagonal_key),
             QStringLiteral("thin"));
    QVERIFY(_driver->styled(1, 1)->styles.value(CellStyles::border_left_key).isNull());
}

void TestCellStyle::wrapped_text_grows_a_row_that_is_not_fixed()
{
    SheetWidget *sheet = _driver->sheet();
    // The header's default section size is the standard row height that the rows are compared
    // against.
    const int standard = sheet->verticalHeader()->defaultSectionSize();
    // Thirty words wrapped in one column need well over three lines.
    const QString text = QStringLiteral("слово ").repeated(30);
    _driver->put(0, 0, text);
    _driver->put(1, 0, text);
    // Row 1 is marked as fixed, so wrapping must leave its height unchanged.
    sheet->set_row_height_fixed([](int row) { return row == 1; });
    _driver->press(0, 0);
    _driver->press(1, 0, Qt::ShiftModifier);
    QAction *wrap = _driver->window.findChild<CellLookBar *>()->wrap_action;
    QVERIFY(_driver->click(wrap));
    // The message shows the actual height when the row has not grown enough.
    QVERIFY2(sheet->rowHeight(0) > 3 * standard, qPrintable(QString::number(sheet->rowHeight(0))));
    QCOMPARE(sheet->rowHeight(1), standard);
    // A shorter text needs fewer lines.
    _driver->put(0, 0, QStringLiteral("слово"));
    // Editing the text measures the row again: one word fits on one line, so the row shrinks back.
    QCOMPARE(sheet->rowHeight(0), standard);
    _driver->put(0, 0, text);
    QVERIFY(sheet->rowHeight(0) > 3 * standard);
    // Without wrapping the row goes back to its height.
    _driver->press(0, 0);
    // With A1 current, the wrap action shows that A1 wraps, so clicking it turns wrapping off.
    QVERIFY(wrap->isChecked());
    QVERIFY(_driver->click(wrap));
    QVERIFY(!_driver->styled(0, 0)->styles.flag(CellStyles::wrap_key));
    QCOMPARE(sheet->rowHeight(0), standard);
}

void TestCellStyle::turned_text_grows_its_row()
{
    SheetWidget *sheet = _driver->sheet();
    const int standard = sheet->verticalHeader()->defaultSectionSize();
    _driver->put(0, 0, QStringLiteral("длинный текст вверх"));
    _driver->press(0, 0);
    // The rotation is pushed directly as a ChangeStyleCommand on cell (0,0). Text turned 90
    // degrees stands upright, so the row must grow past twice the standard height.
    _driver->window.undo_stack->push(new ChangeStyleCommand(
        sheet, {{0, 0}}, ChangeStyleCommand::setting(CellStyles::rotation_key, 90),
        QStringLiteral("Поворот")));
    QVERIFY2(sheet->rowHeight(0) > 2 * standard, qPrintable(QString::number(sheet->rowHeight(0))));
    _driver->window.undo_stack->undo();
    // Undoing the rotation must bring the row back to the standard height.
    QCOMPARE(sheet->rowHeight(0), standard);
}

QTEST_MAIN(TestCellStyle)
#include "tst_cellstyle.moc"
