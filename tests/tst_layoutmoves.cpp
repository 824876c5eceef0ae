/*
 * Tests that ranges and line settings follow inserted and deleted rows or columns. They call
 * LayoutMove::moved_ranges directly on range texts, and they run the row and column header menus
 * of a live window, then check that undo and redo bring each state back. init builds and shows a
 * fresh window before each test, and cleanup deletes it, so no test sees another's sheet.
 * _header_menu arms the menu choice first and then sends the context menu event that opens the
 * menu. stands_on_cells turns a layout into plain lines so a whole layout compares in one
 * QCOMPARE.
 */
#include "app/sheetlayoutview.h"
#include "cells/layoutmove.h"
#include "sheettesthelpers.h"
#include "support/modaldialogs.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QtTest>

using namespace sheet_test;

namespace {
// What of a layout stands on cells, one line each, to compare before and after.
QStringList stands_on_cells(const SheetLayout &layout)
{
    // Lines come in a fixed order: notes, links, validations, merges, rows, then columns. The
    // expected lists in the tests are written in that same order.
    QStringList lines;
    // Row and column are 0-based here, so a note at {2, 2} is named C3.
    for (const SheetLayout::Note &note : layout.notes)
        lines.append(
            QStringLiteral("note %1 %2").arg(CellAddress::name(note.row, note.col), note.text));
    for (const SheetLayout::Link &link : layout.links)
        lines.append(
            QStringLiteral("link %1 %2").arg(CellAddress::name(link.row, link.col), link.url));
    // A validation is listed by its range text and its first formula, as stored, so the test sees
    // exactly how LayoutMove rewrote both.
    for (const SheetLayout::Validation &validation : layout.validations)
        lines.append(
            QStringLiteral("validation %1 %2").arg(validation.ranges, validation.formula1));
    for (const SheetLayout::Range &merge : layout.merges)
        lines.append(QStringLiteral("merge %1:%2")
                         .arg(CellAddress::name(merge.top, merge.left),
                              CellAddress::name(merge.bottom, merge.right)));
    for (const SheetLayout::Row &row : layout.rows)
        lines.append(QStringLiteral("row %1 %2 %3").arg(row.row).arg(row.height).arg(row.hidden));
    for (const SheetLayout::Columns &span : layout.columns)
        lines.append(QStringLiteral("columns %1-%2 %3 %4")
                         .arg(span.first)
                         .arg(span.last)
                         .arg(span.width)
                         .arg(span.hidden));
    return lines;
}
} // namespace

// Each slot ending in _data feeds rows to the slot of the same name. QtTest runs init before each
// row and cleanup after it.
class TestLayoutMoves : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ranges_follow_like_references_data();
    void ranges_follow_like_references();
    void notes_links_and_validations_follow_lines_data();
    void notes_links_and_validations_follow_lines();
    void undo_brings_back_the_look_of_deleted_lines_data();
    void undo_brings_back_the_look_of_deleted_lines();
    void a_row_of_the_file_keeps_its_height_when_a_cell_turns_bold();

private:
    // Runs an entry of the row (column) header's menu on a section.
    void _header_menu(bool columns, int section, const QString &entry);

    // Created in init and deleted in cleanup. _sheet is the window's current sheet and is owned by
    // the window, so it is never deleted here.
    AdvancedGridoraApp *_window = nullptr;
    SheetWidget *_sheet = nullptr;
};

void TestLayoutMoves::init()
{
    _window = new AdvancedGridoraApp;
    _window->resize(900, 600);
    _window->show();
    // The window must be exposed before _header_menu runs, because that method reads section
    // positions from the header viewport.
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _sheet = _window->current_sheet_widget();
}

void TestLayoutMoves::cleanup()
{
    delete _window;
    _window = nullptr;
}

void TestLayoutMoves::_header_menu(bool columns, int section, const QString &entry)
{
    QHeaderView *header = columns ? _sheet->horizontalHeader() : _sheet->verticalHeader();
    // The choice is armed before the event is sent, so it is already waiting when the header's
    // menu opens.
    test_support::choose_in_next_menu(entry);
    // This is the section's rectangle in viewport coordinates. Its centre is the local position,
    // and the same point mapped to global gives the menu its place on screen.
    const QRect rect = columns ? QRect(header->sectionViewportPosition(section), 0,
                                       header->sectionSize(section), header->height())
                               : QRect(0, header->sectionViewportPosition(section), header->width(),
                                       header->sectionSize(section));
    QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                            header->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(header->viewport(), &event);
}

void TestLayoutMoves::ranges_follow_like_references_data()
{
    // The lines are 0-based indices, while the ranges are written as on a sheet. For example,
    // inserting two rows at index 0 moves B2:C4 down to B4:C6. Inserting at index 2, which is row
    // 3, falls inside B2:C4 and grows it to B2:C5.
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QVector<int>>("lines");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QString>("after");
    QTest::newRow("rows inserted above") << true << true << QVector<int>{0, 1} << "B2:C4 E5"
                                         << "B4:C6 E7";
    QTest::newRow("rows inserted inside grow") << true << true << QVector<int>{2} << "B2:C4"
                                               << "B2:C5";
    QTest::newRow("rows inserted below stay") << true << true << QVector<int>{4} << "B2:C4"
                                              << "B2:C4";
    // Deleting indices 2 and 3 (rows 3 and 4) leaves only row 2 of B2:C4. Deleting indices 1 to 3
    // removes B2:C4 whole and pulls E5 up to E2.
    QTest::newRow("rows deleted inside shrink") << true << false << QVector<int>{2, 3} << "B2:C4"
                                                << "B2:C2";
    QTest::newRow("a range deleted whole goes")
        << true << false << QVector<int>{1, 2, 3} << "B2:C4 E5"
        << "E2";
    // Deleting rows 1 and 5, which are apart, takes two rows out of A1:A6, giving A1:A4, and
    // removes B5 entirely. When every range loses its cells, the result is an empty string.
    QTest::newRow("apart rows deleted") << true << false << QVector<int>{0, 4} << "A1:A6 B5"
                                        << "A1:A4";
    QTest::newRow("everything deleted") << true << false << QVector<int>{1} << "A2 C2:D2"
                                        << "";
    QTest::newRow("columns inserted inside") << false << true << QVector<int>{2} << "B2:C4 D1"
                                             << "B2:D4 E1";
    // Deleting column B narrows B2:C4 to B2:B4, leaves A1 alone and drops B9. The $ marks and
    // lower case are read in, and the output is written upper case without marks.
    QTest::newRow("columns deleted") << false << false << QVector<int>{1} << "B2:C4 A1 B9"
                                     << "B2:B4 A1";
    QTest::newRow("absolute marks and case read") << false << true << QVector<int>{0} << "$b$2:c3"
                                                  << "C2:D3";
    // A:A names whole columns and no single cells, so a row insertion leaves it unchanged while B2
    // becomes B3. At the sheet's last row (1048576), an insertion at index 0 clips
    // A1048575:A1048576 to A1048576 and pushes the lone A1048576 off the sheet.
    QTest::newRow("what names no cells stays") << true << true << QVector<int>{0} << "A:A B2"
                                               << "A:A B3";
    QTest::newRow("pushed past the last row")
        << true << true << QVector<int>{0} << "A1048575:A1048576 A1048576"
        << "A1048576";
}

void TestLayoutMoves::ranges_follow_like_references()
{
    QFETCH(bool, rows);
    QFETCH(bool, insert);
    QFETCH(QVector<int>, lines);
    QFETCH(QString, ranges);
    QFETCH(QString, after);
    const RowChange change
        = insert ? RowChange::insertion(lines.first(), lines.size()) : RowChange::deletion(lines);
    QCOMPARE(LayoutMove::moved_ranges(ranges, change, rows), after);
}

void TestLayoutMoves::notes_links_and_validations_follow_lines_data()
{
    QTest::addColumn<bool>("columns");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("section");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("row inserted") << false << "Вставить строку" << 1
                                  << QStringList{"note C4 три", "link D5 https://example.com/",
                                                 "validation C3:C6 E4 $F$1:$F$4"};
    QTest::newRow("row of the note deleted")
        << false << "Удалить строку" << 2
        << QStringList{"link D3 https://example.com/", "validation C2:C4 $F$1:$F$2"};
    QTest::newRow("column inserted") << true << "Вставить столбец" << 1
                                     << QStringList{"note D3 три", "link E4 https://example.com/",
                                                    "validation D2:D5 F3 $G$1:$G$3"};
    QTest::newRow("column of the note deleted")
        << true << "Удалить столбец" << 2
        << QStringList{"link C4 https://example.com/", "validation D3 $E$1:$E$3"};
}

void TestLayoutMoves::notes_links_and_validations_follow_lines()
{
    QFETCH(bool, columns);
    QFETCH(QString, entry);
    QFETCH(int, section);
    QFETCH(QStringList, after);
    // The cell holding this text is the note's cell, C3, so the test can later check that the text
    // moved together with the note.
    put(_sheet, "C3", "с примечанием");
    SheetLayout layout = _sheet->layout;
    // The note sits at C3 and the link at D4, and the validation covers C2:C5 and E3 with the list
    // $F$1:$F$3. Inserting a row at section 1 gives C4, D5, C3:C6 and E4, and grows the list to
    // $F$1:$F$4. Deleting section 2 removes the note and E3.
    layout.notes.append({2, 2, QStringLiteral("Автор"), QStringLiteral("три")});
    layout.links.append({3, 3, QStringLiteral("https://example.com/"), QString(), QString()});
    SheetLayout::Validation validation;
    validation.type = QStringLiteral("list");
    validation.ranges = QStringLiteral("C2:C5 E3");
    validation.formula1 = QStringLiteral("$F$1:$F$3");
    layout.validations.append(validation);
    SheetLayoutView::apply(_sheet, layout);
    // The before state is taken after apply, so it includes what was added above.
    const QStringList before = stands_on_cells(_sheet->layout);

    _header_menu(columns, section, entry);
    QCOMPARE(stands_on_cells(_sheet->layout), after);
    // The note's mark and tooltip follow the cell that holds the text.
    if (after.first().startsWith(QLatin1String("note"))) {
        // Field 1 of a line such as "note C4 три" is the cell name, here C4.
        const QString cell = after.first().section(QLatin1Char(' '), 1, 1);
        QCOMPARE(shown(_sheet, cell), QStringLiteral("с примечанием"));
    }
    // The test runs undo, redo, then undo again. This shows the command can be replayed and still
    // gives back the exact state it started from.
    _window->undo_stack->undo();
    QCOMPARE(stands_on_cells(_sheet->layout), before);
    _window->undo_stack->redo();
    QCOMPARE(stands_on_cells(_sheet->layout), after);
    _window->undo_stack->undo();
    QCOMPARE(stands_on_cells(_sheet->layout), before);
}

void TestLayoutMoves::undo_brings_back_the_look_of_deleted_lines_data()
{
    QTest::addColumn<bool>("columns");
    QTest::newRow("rows") << false;
    QTest::newRow("columns") << true;
}

void TestLayoutMoves::undo_brings_back_the_look_of_deleted_lines()
{
    QFETCH(bool, columns);
    QHeaderView *header = columns ? _sheet->horizontalHeader() : _sheet->verticalHeader();
    // A workbook as a file brings it: lines 3 and 4 (C and D) of their own sizes, the second
    // hidden, a merge and a note inside them, and a merge across them.
    SheetLayout layout = _sheet->layout;
    // Merges are written as {top, left, bottom, right}. For columns, C1:D2 lies inside the deleted
    // columns and B6:E6 crosses them. For rows, A3:B4 lies inside and F2:F5 crosses.
    if (columns) {
        layout.columns.append({2, 2, 20, false});
        layout.columns.append({3, 3, 12, true});
        layout.merges.append({0, 2, 1, 3});
        layout.merges.append({5, 1, 5, 4});
        layout.notes.append({0, 2, QString(), QStringLiteral("внутри")});
    } else {
        layout.rows.append({2, 30, false});
        layout.rows.append({3, 25, true});
        layout.merges.append({2, 0, 3, 1});
        layout.merges.append({1, 5, 4, 5});
        layout.notes.append({2, 0, QString(), QStringLiteral("внутри")});
    }
    SheetLayoutView::apply(_sheet, layout);
    put(_sheet, columns ? "C1" : "A3", "слева сверху");
    const int size = header->sectionSize(2);
    const QStringList before = stands_on_cells(SheetLayoutView::collect(_sheet));
    QVERIFY(header->isSectionHidden(3));
    QVERIFY(size != header->defaultSectionSize());

    select(_sheet, columns ? "C1:D1" : "A3:A4");
    _header_menu(columns, 2,
                 columns ? QStringLiteral("Удалить столбец") : QStringLiteral("Удалить строку"));
    QCOMPARE(_sheet->layout.notes.size(), 0);
    QCOMPARE(_sheet->layout.merges.size(), 1);
    QVERIFY(!header->isSectionHidden(2));

    // Each round ends with a redo, so the second undo starts from a replayed deletion rather than
    // the first one.
    for (int round = 0; round < 2; ++round) {
        _window->undo_stack->undo();
        QCOMPARE(stands_on_cells(SheetLayoutView::collect(_sheet)), before);
        QCOMPARE(header->sectionSize(2), size);
        QVERIFY(header->isSectionHidden(3));
        // The hidden flag must come back on index 3 only, and must not spread to its neighbours.
        QVERIFY(!header->isSectionHidden(2) && !header->isSectionHidden(4));
        QCOMPARE(shown(_sheet, columns ? "C1" : "A3"), QStringLiteral("слева сверху"));
        // The merge inside is shown as one cell again.
        QCOMPARE(columns ? _sheet->columnSpan(0, 2) : _sheet->rowSpan(2, 0), 2);
        _window->undo_stack->redo();
    }
}

void TestLayoutMoves::a_row_of_the_file_keeps_its_height_when_a_cell_turns_bold()
{
    SheetLayout layout = _sheet->layout;
    // Row index 1 (row 2) gets a height of 30 from the layout, as a file would give it.
    layout.rows.append({1, 30, false});
    SheetLayoutView::apply(_sheet, layout);
    const int height = _sheet->rowHeight(1);
    put(_sheet, "B2", "заголовок");
    select(_sheet, "B2");
    _window->bold_action->trigger();
    QVERIFY(bold(_sheet, "B2"));
    // Making a cell bold must not resize a row whose height came from the layout.
    QCOMPARE(_sheet->rowHeight(1), height);
    // A row of no height of its own still fits what its cells need.
    put(_sheet, "B3", "строка");
    select(_sheet, "B3");
    _window->bold_action->trigger();
    // Row index 2 has no height of its own, and here its bold text fits in the default height.
    QCOMPARE(_sheet->rowHeight(2), _sheet->verticalHeader()->defaultSectionSize());
}

QTEST_MAIN(TestLayoutMoves)
#include "tst_layoutmoves.moc"
