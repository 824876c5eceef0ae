/*
 * Tests copy, cut and paste on a sheet, and the sheet's right-click menu. Copy writes the first
 * selected range as a JSON block through ClipboardCodec, with an HTML table beside it. Paste
 * either reads a block back into cells as one undo step or puts plain text into the current cell
 * as an edit. Each test builds a new AdvancedGridoraApp in init, empties the system clipboard and
 * deletes the window in cleanup. The helpers address cells by references such as "B2", and menu
 * tests answer a popup menu from a zero-delay timer.
 */
#include "editing/clipboardcodec.h"
#include "sheettesthelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QtTest>

using namespace sheet_test;

class TestClipboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copy_writes_the_range_as_a_block();
    void copy_writes_each_cell_as_it_holds_data();
    void copy_writes_each_cell_as_it_holds();
    void copy_and_cut_take_the_first_range_only();
    void copy_and_cut_without_selection_do_nothing();
    void copy_puts_an_html_table_beside_the_text();
    void cut_empties_and_undo_restores();
    void block_at_the_edge_grows_the_sheet();
    void block_beyond_the_limits_is_refused();
    void formula_is_pasted_as_it_was_copied();
    void null_element_leaves_its_cell_alone();
    void record_text_is_never_taken_for_a_formula();
    void redo_of_a_paste_gives_the_pasted_styles();
    void paste_of_any_text_data();
    void paste_of_any_text();
    void plain_text_paste_undo_restores_the_target_cell();
    void empty_block_records_a_step_that_changes_nothing();
    void nothing_to_paste_records_nothing();

    void context_menu_lists_the_entries();
    void context_menu_copies_and_pastes();
    void context_menu_cuts();
    void context_menu_inserts_and_deletes_rows();
    void copy_in_one_sheet_paste_in_another();

private:
    void set_clipboard(const QString &text) { QApplication::clipboard()->setText(text); }
    QString clipboard_text() const { return QApplication::clipboard()->text(); }
    // Right-clicks a cell and picks an entry of the menu that opens, as a user does; an empty
    // entry dismisses the menu. Returns the menu's entries as they were listed.
    QStringList choose_from_menu(SheetWidget *sheet, const QString &cell, const QString &entry);

    AdvancedGridoraApp *_window = nullptr;
    SheetWidget *_sheet = nullptr;
};

void TestClipboard::init()
{
    _window = new AdvancedGridoraApp;
    _sheet = _window->current_sheet_widget();
    // The system clipboard is shared by every test, so it is emptied before each one.
    QApplication::clipboard()->clear();
}

void TestClipboard::cleanup()
{
    delete _window;
}

void TestClipboard::copy_writes_the_range_as_a_block()
{
    put(_sheet, "A1", "a1");
    put(_sheet, "B1", "b1");
    put(_sheet, "B2", "b2");
    select(_sheet, "A1:B2");
    // Copying must not push an undo step.
    const int pushed = _window->undo_stack->count();

    _sheet->copy_cells();

    const std::optional<CellBlock> block = ClipboardCodec::read_block(clipboard_text());
    QVERIFY(block);
    QCOMPARE(block->size(), 2);
    QCOMPARE(block->at(0).size(), 2);
    QCOMPARE(block->at(1).size(), 2);
    QCOMPARE(block->at(0).at(0)->text, QString("a1"));
    QCOMPARE(block->at(0).at(1)->text, QString("b1"));
    // A2 was empty, and the block holds an empty record for it rather than leaving a gap.
    QCOMPARE(block->at(1).at(0)->text, QString());
    QCOMPARE(block->at(1).at(1)->text, QString("b2"));
    QCOMPARE(_window->undo_stack->count(), pushed);
    // The empty cell now holds an empty styled item.
    QVERIFY(styled(_sheet, "A2"));
    QCOMPARE(styled(_sheet, "A2")->styles, CellStyles::defaults());
}

void TestClipboard::copy_writes_each_cell_as_it_holds_data()
{
    // The setup words act in turn on C4: "formula" enters =1+2, "cut" cuts the cell and "bold"
    // then sets bold. line is the exact text the copy must produce.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("line");

    QTest::newRow("empty cell") << ""
                                << R"([[{"text": "", "formula": "", "styles": {"bold": false, )"
                                   R"("italic": false, "text_color": null, "bg_color": null}}]])";
    // After a cut the style set is empty rather than the defaults, so the record's styles are {}.
    // Bold then adds only that one key.
    QTest::newRow("after a cut") << "cut"
                                 << R"([[{"text": "", "formula": "", "styles": {}}]])";
    QTest::newRow("after a cut and Bold")
        << "cut bold"
        << R"([[{"text": "", "formula": "", "styles": {"bold": true}}]])";
    // A formula cell carries both its shown value, 3, and its formula.
    QTest::newRow("formula showing its value")
        << "formula"
        << R"([[{"text": "3", "formula": "=1+2", "styles": {"bold": false, )"
           R"("italic": false, "text_color": null, "bg_color": null}}]])";
}

void TestClipboard::copy_writes_each_cell_as_it_holds()
{
    QFETCH(QString, setup);
    QFETCH(QString, line);

    // C4 is selected first so that the cut and the copy act on it.
    select(_sheet, "C4");
    if (setup.contains("formula"))
        put(_sheet, "C4", "=1+2");
    if (setup.contains("cut"))
        _sheet->cut_cells();
    if (setup.contains("bold"))
        set_style(_sheet, "C4", CellStyles::bold_key, true);

    _sheet->copy_cells();
    // The whole text is compared, which also pins the key order and spacing.
    QCOMPARE(clipboard_text(), line);
}

void TestClipboard::copy_and_cut_take_the_first_range_only()
{
    put(_sheet, "A1", "a1");
    put(_sheet, "C1", "c1");
    put(_sheet, "C2", "c2");
    // With two ranges selected, copy takes only A1:A2, giving two rows of one cell each. Cut
    // likewise empties only that range, so C1 and C2 keep their text.
    select(_sheet, "A1:A2");
    add_to_selection(_sheet, "C1:C2");
    QCOMPARE(_sheet->selectedRanges().size(), 2);

    _sheet->copy_cells();
    std::optional<CellBlock> block = ClipboardCodec::read_block(clipboard_text());
    QVERIFY(block);
    QCOMPARE(block->size(), 2);
    QCOMPARE(block->at(0).size(), 1);
    QCOMPARE(block->at(0).at(0)->text, QString("a1"));

    _sheet->cut_cells();
    QCOMPARE(shown(_sheet, "A1"), QString());
    QCOMPARE(shown(_sheet, "C1"), QString("c1"));
    QCOMPARE(shown(_sheet, "C2"), QString("c2"));
}

void TestClipboard::copy_and_cut_without_selection_do_nothing()
{
    put(_sheet, "A1", "a1");
    // Without a selection, the clipboard keeps its earlier text and no undo step is pushed.
    set_clipboard("kept");
    _sheet->clearSelection();
    const int pushed = _window->undo_stack->count();

    _sheet->copy_cells();
    _sheet->cut_cells();

    QCOMPARE(clipboard_text(), QString("kept"));
    QCOMPARE(_window->undo_stack->count(), pushed);
    QCOMPARE(shown(_sheet, "A1"), QString("a1"));
}

void TestClipboard::copy_puts_an_html_table_beside_the_text()
{
    // A text full of HTML special characters checks escaping, since < > " & and ' must become
    // entities in the table cell.
    put(_sheet, "A1", R"(<b>"Tom" & 'Jerry'</b>)");
    put(_sheet, "B1", "=2*4");
    put(_sheet, "B2", "x");
    select(_sheet, "A1:B2");

    _sheet->copy_cells();

    const QMimeData *mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime->hasHtml());
    // A table of the shown texts, escaped, the number carrying its value for LibreOffice.
    const QString html = mime->html();
    QVERIFY(html.contains(QStringLiteral("<td>&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;"
                                         "&lt;/b&gt;</td>")));
    // B1 shows 8. The table carries that value in an sdval attribute and never the formula text.
    QVERIFY(html.contains(QStringLiteral("sdval=\"8\"")));
    QVERIFY(!html.contains(QStringLiteral("=2*4")));
    // The text stays exactly the block's line.
    const std::optional<CellBlock> block = ClipboardCodec::read_block(mime->text());
    QVERIFY(block);
    // The plain text must be exactly what write_block gives for the parsed block, so adding the
    // HTML changes nothing in it.
    QCOMPARE(mime->text(), ClipboardCodec::write_block(*block));
    QCOMPARE(block->at(0).at(1)->formula, QString("=2*4"));
}

void TestClipboard::cut_empties_and_undo_restores()
{
    // D3 depends on A1, so emptying A1 must recompute it: 5+1 = 6 before the cut and 1 after.
    put(_sheet, "A1", "5");
    set_style(_sheet, "A1", CellStyles::bold_key, true);
    put(_sheet, "B1", "=A1*2");
    put(_sheet, "D3", "=A1+1");
    QCOMPARE(shown(_sheet, "B1"), QString("10"));
    select(_sheet, "A1:B1");

    _sheet->cut_cells();

    const QString copied = clipboard_text();
    const std::optional<CellBlock> block = ClipboardCodec::read_block(copied);
    QVERIFY(block);
    QCOMPARE(block->at(0).at(0)->text, QString("5"));
    QVERIFY(block->at(0).at(0)->styles.bold());
    // The cut block keeps B1's formula next to its shown value of 10.
    QCOMPARE(block->at(0).at(1)->formula, QString("=A1*2"));
    QCOMPARE(block->at(0).at(1)->text, QString("10"));
    QCOMPARE(_window->undo_stack->undoText(), QString("Вырезать"));

    // Emptied cells have an empty style set and draw black text on white, and D3 recomputes.
    const auto check_emptied = [this] {
        for (const QString cell : {"A1", "B1"}) {
            QCOMPARE(shown(_sheet, cell), QString());
            QCOMPARE(formula(_sheet, cell), QString());
            QCOMPARE(styled(_sheet, cell)->styles, CellStyles());
            QVERIFY(!bold(_sheet, cell));
            QCOMPARE(styled(_sheet, cell)->foreground().color(), QColor(Qt::black));
            QCOMPARE(styled(_sheet, cell)->background().color(), QColor(Qt::white));
        }
        QCOMPARE(shown(_sheet, "D3"), QString("1"));
    };
    check_emptied();

    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, "A1"), QString("5"));
    QVERIFY(bold(_sheet, "A1"));
    QCOMPARE(formula(_sheet, "B1"), QString("=A1*2"));
    QCOMPARE(shown(_sheet, "B1"), QString("10"));
    QCOMPARE(shown(_sheet, "D3"), QString("6"));

    _window->undo_stack->redo();
    check_emptied();
    // Redo leaves the clipboard as the cut left it.
    QCOMPARE(clipboard_text(), copied);
}

void TestClipboard::block_at_the_edge_grows_the_sheet()
{
    // The sheet starts at 50 rows by 26 columns, A to Z. A 3×3 block at Y49 reaches AA51, so the
    // sheet grows to 51 rows and 27 columns.
    put(_sheet, "Y49", "old");
    set_style(_sheet, "Y49", CellStyles::italic_key, true);
    CellBlock block;
    for (int r = 0; r < 3; ++r) {
        CellRecordRow row;
        for (int c = 0; c < 3; ++c)
            row.append(CellRecord{QString("p%1%2").arg(r).arg(c), "", CellStyles()});
        block.append(row);
    }
    set_clipboard(ClipboardCodec::write_block(block));
    select(_sheet, "Y49");

    _sheet->paste_cells();

    QCOMPARE(_sheet->rowCount(), 51);
    QCOMPARE(_sheet->columnCount(), 27);
    QCOMPARE(_sheet->horizontalHeaderItem(26)->text(), QString("AA"));
    QCOMPARE(shown(_sheet, "Y49"), QString("p00"));
    QVERIFY(!styled(_sheet, "Y49")->font().italic());
    QCOMPARE(shown(_sheet, "AA49"), QString("p02"));
    QCOMPARE(shown(_sheet, "Y51"), QString("p20"));
    QCOMPARE(shown(_sheet, "AA51"), QString("p22"));
    // The cells just outside the block, Y48 and X49, stay without items.
    QVERIFY(!_sheet->item(47, 24));
    QVERIFY(!_sheet->item(48, 23));
    QCOMPARE(_window->undo_stack->undoText(), QString("Вставка данных"));

    // The cells go back to what they were; the sheet keeps its new size.
    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, "Y49"), QString("old"));
    QVERIFY(styled(_sheet, "Y49")->font().italic());
    for (const QString cell : {"Z49", "AA49", "Y50", "Z51", "AA51"})
        QCOMPARE(shown(_sheet, cell), QString());
    QCOMPARE(_sheet->rowCount(), 51);
    _window->undo_stack->redo();
    QCOMPARE(shown(_sheet, "AA51"), QString("p22"));
}

void TestClipboard::block_beyond_the_limits_is_refused()
{
    // 10,000 rows of 1,000 cells at Y49: more cells than a workbook may hold.
    const QString row = R"([{"text": "v"}, {"text": "w"})" + QString(", {}").repeated(998) + "]";
    QString text = "[";
    text.reserve(10000 * (row.size() + 2));
    for (int r = 0; r < 10000; ++r)
        text += (r ? ", " : "") + row;
    text += "]";
    set_clipboard(text);
    text.clear();
    put(_sheet, "Y49", "kept");
    // The stack is cleared so that a refused paste can be seen to leave it at zero.
    _window->undo_stack->clear();
    select(_sheet, "Y49");

    QString warning;
    // paste_cells shows a modal warning. This timer runs inside that modal loop, stores the box's
    // text and accepts it so the paste can return.
    QTimer::singleShot(0, [&warning] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            warning = box->text();
            box->accept();
        }
    });
    _sheet->paste_cells();

    QVERIFY2(warning.startsWith("Данные не помещаются на лист"), qPrintable(warning));
    // Refused means no growth, no undo step, Y49 unchanged and Z50 still without an item.
    QCOMPARE(_sheet->rowCount(), 50);
    QCOMPARE(_sheet->columnCount(), 26);
    QCOMPARE(_window->undo_stack->count(), 0);
    QCOMPARE(shown(_sheet, "Y49"), QString("kept"));
    QVERIFY(!_sheet->item(49, 25));
}

void TestClipboard::formula_is_pasted_as_it_was_copied()
{
    put(_sheet, "A1", "4");
    put(_sheet, "B1", "=A1*2");
    select(_sheet, "B1");
    _sheet->copy_cells();
    select(_sheet, "C5");

    _sheet->paste_cells();

    // The formula is pasted as it was, not shifted: at C5 it still reads A1 and shows 4*2 = 8.
    QCOMPARE(formula(_sheet, "C5"), QString("=A1*2"));
    QCOMPARE(shown(_sheet, "C5"), QString("8"));
}

void TestClipboard::null_element_leaves_its_cell_alone()
{
    put(_sheet, "B2", "kept");
    set_style(_sheet, "B2", CellStyles::bold_key, true);
    put(_sheet, "C2", "old");
    // A null record leaves the cell it lands on untouched, text and style. C2's record has only
    // text, so C2 gets no formula and an empty style set.
    set_clipboard(R"([[null, {"text": "x"}]])");
    select(_sheet, "B2");

    _sheet->paste_cells();

    QCOMPARE(shown(_sheet, "B2"), QString("kept"));
    QVERIFY(bold(_sheet, "B2"));
    QCOMPARE(shown(_sheet, "C2"), QString("x"));
    QCOMPARE(formula(_sheet, "C2"), QString());
    QCOMPARE(styled(_sheet, "C2")->styles, CellStyles());

    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, "B2"), QString("kept"));
    QVERIFY(bold(_sheet, "B2"));
    QCOMPARE(shown(_sheet, "C2"), QString("old"));
}

void TestClipboard::record_text_is_never_taken_for_a_formula()
{
    // A record's text that starts with = is shown as it is. Only the formula member makes a cell a
    // formula.
    set_clipboard(R"([[{"text": "=1+2", "formula": ""}]])");
    select(_sheet, "A1");

    _sheet->paste_cells();

    QCOMPARE(shown(_sheet, "A1"), QString("=1+2"));
    QCOMPARE(formula(_sheet, "A1"), QString());
}

void TestClipboard::redo_of_a_paste_gives_the_pasted_styles()
{
    put(_sheet, "A1", "before");
    // The pasted styles set bold to false explicitly, so redoing the paste must restore false
    // rather than drop the key.
    set_clipboard(R"([[{"text": "pasted", "formula": "", "styles": {"bold": false}}]])");
    select(_sheet, "A1");

    _sheet->paste_cells();
    // set_bold pushes a step of its own on top of the paste.
    _window->set_bold(true);
    QVERIFY(bold(_sheet, "A1"));
    QCOMPARE(_window->undo_stack->undoText(), QString("Полужирный"));

    // Two undos go back to before the paste. Redoing them must give bold false exactly, and then
    // bold again.
    _window->undo_stack->undo();
    QVERIFY(!bold(_sheet, "A1"));
    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, "A1"), QString("before"));
    _window->undo_stack->redo();
    QCOMPARE(shown(_sheet, "A1"), QString("pasted"));
    QVERIFY(!bold(_sheet, "A1"));
    QCOMPARE(styled(_sheet, "A1")->styles.value(CellStyles::bold_key), QVariant(false));
    _window->undo_stack->redo();
    QVERIFY(bold(_sheet, "A1"));
}

void TestClipboard::paste_of_any_text_data()
{
    // is_block says whether the text must be taken as a block. Anything else is pasted into C3 as
    // plain text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("is_block");

    QTest::newRow("a number from another program") << "42" << false;
    QTest::newRow("a formula as plain text") << " =A1+1 " << false;
    QTest::newRow("two lines and a tab") << "line one\nline\ttwo" << false;
    QTest::newRow("JSON string") << R"("x")" << false;
    QTest::newRow("JSON object") << R"({"text": "x"})" << false;
    QTest::newRow("array of numbers") << "[1, 2, 3]" << false;
    // A block with one member of the wrong type is refused as a whole and treated as plain text.
    QTest::newRow("record whose text is a number") << R"([[{"text": 5}]])" << false;
    QTest::newRow("record whose styles is an array") << R"([[{"styles": []}]])" << false;
    QTest::newRow("record whose bold is a string") << R"([[{"styles": {"bold": "yes"}}]])" << false;
    // The escaped lone surrogate is refused, while the same unpaired character written straight
    // into the text is taken as a block.
    QTest::newRow("lone surrogate escape") << R"([[{"text": "\ud800"}]])" << false;
    QTest::newRow("lone surrogate in the text")
        << "[[{\"text\": \"" + QString(QChar(0xd800)) + "\"}]]" << true;
    QTest::newRow("NUL character") << QString("[[]]") + QChar(0) << false;
    // Very deep nesting and 50 MB of text must come out as plain text.
    QTest::newRow("1,000,000 nested brackets") << QString(1000000, '[') << false;
    QTest::newRow("50 MB of text") << QString(50 * 1024 * 1024, 'z') << false;
    // Duplicate keys and unknown members or style keys still parse as a block.
    QTest::newRow("duplicate keys") << R"([[{"text": "a", "text": "b"}]])" << true;
    QTest::newRow("unknown members and keys")
        << R"([[{"note": {"a": [1]}, "styles": {"size": 12, "bold": true}}]])" << true;
}

void TestClipboard::paste_of_any_text()
{
    QFETCH(QString, text);
    QFETCH(bool, is_block);

    // A1 holds 4, so a pasted formula such as " =A1+1 " shows 5.
    put(_sheet, "A1", "4");
    put(_sheet, "C3", "old");
    set_clipboard(text);
    select(_sheet, "C3");
    const int pushed = _window->undo_stack->count();

    _sheet->paste_cells();

    // Every input pushes exactly one step, named for a block paste or for a plain edit of C3.
    QCOMPARE(_window->undo_stack->count(), pushed + 1);
    if (is_block) {
        QCOMPARE(_window->undo_stack->undoText(), QString("Вставка данных"));
        // A block paste puts in the record's short text. Fewer than three characters covers "x",
        // "a" or "b", one unpaired character and the empty text.
        QVERIFY(shown(_sheet, "C3").size() < 3);
    } else {
        QCOMPARE(_window->undo_stack->undoText(), QString("Изменение ячейки C3"));
        // Plain text goes through derive_formula. When that yields a formula the cell shows its
        // value, 4+1 = 5; otherwise it shows the clipboard text unchanged.
        QCOMPARE(formula(_sheet, "C3"), StyledFormulaWidgetItem::derive_formula(text));
        if (formula(_sheet, "C3").isEmpty())
            QVERIFY(shown(_sheet, "C3") == clipboard_text());
        else
            QCOMPARE(shown(_sheet, "C3"), QString("5"));
    }
    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, "C3"), QString("old"));
}

void TestClipboard::plain_text_paste_undo_restores_the_target_cell()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    put(_sheet, "B5", "pressed");
    put(_sheet, "C1", "own");
    // The last cell pressed with the mouse is another than the one pasted into.
    const QRect pressed = _sheet->visualRect(_sheet->model()->index(4, 1));
    // Clicking B5 stores its text as _current_cell_text. C1 is then made current in code, so the
    // paste targets C1, and undo must restore C1's own text, not the clicked cell's.
    QTest::mouseClick(_sheet->viewport(), Qt::LeftButton, {}, pressed.center());
    QCOMPARE(_sheet->_current_cell_text, QString("pressed"));
    _sheet->setCurrentCell(0, 2);
    set_clipboard("new");

    _sheet->paste_cells();

    QCOMPARE(shown(_sheet, "C1"), QString("new"));
    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, "C1"), QString("own"));
    QCOMPARE(formula(_sheet, "C1"), QString());
    QCOMPARE(shown(_sheet, "B5"), QString("pressed"));
}

void TestClipboard::empty_block_records_a_step_that_changes_nothing()
{
    put(_sheet, "A1", "a");
    select(_sheet, "A1");
    const int pushed = _window->undo_stack->count();
    // Both an empty block and a block of empty rows push a named step that changes nothing, and B1
    // stays without an item.
    for (const QString text : {"[]", "[[], []]"}) {
        set_clipboard(text);
        _sheet->paste_cells();
        QCOMPARE(_window->undo_stack->undoText(), QString("Вставка данных"));
        _window->undo_stack->undo();
        _window->undo_stack->redo();
        QCOMPARE(shown(_sheet, "A1"), QString("a"));
        QVERIFY(!_sheet->item(0, 1));
    }
    QCOMPARE(_window->undo_stack->count(), pushed + 2);
}

void TestClipboard::nothing_to_paste_records_nothing()
{
    select(_sheet, "A1");
    // init emptied the clipboard, so there is nothing to paste and nothing is pushed.
    _sheet->paste_cells();
    QCOMPARE(_window->undo_stack->count(), 0);

    set_clipboard("text");
    // With no current cell, the plain text has no target, so nothing is pushed or created.
    _sheet->setCurrentCell(-1, -1);
    _sheet->paste_cells();
    QCOMPARE(_window->undo_stack->count(), 0);
    QVERIFY(!_sheet->item(0, 0));
}

QStringList
TestClipboard::choose_from_menu(SheetWidget *sheet, const QString &cell, const QString &entry)
{
    // at turns a reference such as "C2" into its row and column.
    const auto [row, col] = at(cell);
    const QPoint position = sheet->visualRect(sheet->model()->index(row, col)).center();
    // The right button is pressed and released first, and the context menu event is sent after, as
    // a real right click delivers them.
    QTest::mousePress(sheet->viewport(), Qt::RightButton, {}, position);
    QTest::mouseRelease(sheet->viewport(), Qt::RightButton, {}, position);

    QStringList listed;
    bool answered = false;
    // This timer is meant to run while the popup is open. It lists each entry as its text, or "|"
    // for a separator, adding markers for disabled entries and entries with shortcuts, then clicks
    // the chosen entry or closes the menu.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        answered = true;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            QString description = action->isSeparator() ? "|" : action->text();
            if (!action->isEnabled())
                description += " (disabled)";
            if (!action->shortcut().isEmpty())
                description += " (shortcut)";
            listed.append(description);
            if (action->text() == entry && !entry.isEmpty())
                chosen = action;
        }
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            sheet->viewport()->mapToGlobal(position));
    QApplication::sendEvent(sheet->viewport(), &event);
    // When the timer found no popup, the list says so, which makes a missing menu fail the
    // comparison visibly.
    if (!answered)
        listed.append("<no menu opened>");
    return listed;
}

void TestClipboard::context_menu_lists_the_entries()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    put(_sheet, "B2", "b2");
    const int pushed = _window->undo_stack->count();

    const QStringList listed = choose_from_menu(_sheet, "B2", QString());

    // None of the entries may be disabled or carry a shortcut, and separators split the menu into
    // three groups.
    QCOMPARE(listed,
             (QStringList{"Вырезать", "Копировать", "Вставить", "Вставить как таблицу",
                          "Специальная вставка…", "|", "Примечание…", "|", "Вставить строку",
                          "Удалить строку", "Вставить столбец", "Удалить столбец"}));
    QCOMPARE(_window->undo_stack->count(), pushed);
    QCOMPARE(shown(_sheet, "B2"), QString("b2"));
    QCOMPARE(_sheet->rowCount(), 50);
}

void TestClipboard::context_menu_copies_and_pastes()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    put(_sheet, "A1", "5");
    set_style(_sheet, "A1", CellStyles::bold_key, true);
    put(_sheet, "C3", "old");

    choose_from_menu(_sheet, "A1", "Копировать");
    QVERIFY(ClipboardCodec::read_block(clipboard_text()));
    choose_from_menu(_sheet, "C3", "Вставить");

    QCOMPARE(shown(_sheet, "C3"), QString("5"));
    QVERIFY(bold(_sheet, "C3"));
    QCOMPARE(_window->undo_stack->undoText(), QString("Вставка данных"));
    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, "C3"), QString("old"));
    QVERIFY(!bold(_sheet, "C3"));

    // Plain text pasted from the menu goes into the cell clicked.
    set_clipboard("42");
    // Plain text pasted from the menu lands in the right-clicked D4 as an edit step.
    choose_from_menu(_sheet, "D4", "Вставить");
    QCOMPARE(shown(_sheet, "D4"), QString("42"));
    QCOMPARE(_window->undo_stack->undoText(), QString("Изменение ячейки D4"));
}

void TestClipboard::context_menu_cuts()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    put(_sheet, "B2", "b2");

    choose_from_menu(_sheet, "B2", "Вырезать");

    QCOMPARE(shown(_sheet, "B2"), QString());
    QCOMPARE(_window->undo_stack->undoText(), QString("Вырезать"));
    const std::optional<CellBlock> block = ClipboardCodec::read_block(clipboard_text());
    QVERIFY(block);
    QCOMPARE(block->at(0).at(0)->text, QString("b2"));

    choose_from_menu(_sheet, "E5", "Вставить");
    QCOMPARE(shown(_sheet, "E5"), QString("b2"));
}

void TestClipboard::context_menu_inserts_and_deletes_rows()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    put(_sheet, "B3", "third");
    put(_sheet, "B4", "fourth");

    // Inserting at row 3 pushes B3's text down to B4 and grows the sheet from 50 rows to 51.
    choose_from_menu(_sheet, "B3", "Вставить строку");
    QCOMPARE(_sheet->rowCount(), 51);
    QCOMPARE(shown(_sheet, "B4"), QString("third"));
    QCOMPARE(_window->undo_stack->undoText(), QString("Вставка 1 строк"));

    // Deleting row 4, which now holds "third", moves "fourth" up from B5 to B4.
    choose_from_menu(_sheet, "C4", "Удалить строку");
    QCOMPARE(_sheet->rowCount(), 50);
    QCOMPARE(shown(_sheet, "B4"), QString("fourth"));
    QCOMPARE(_window->undo_stack->undoText(), QString("Удаление 1 строк"));

    _window->undo_stack->undo();
    QCOMPARE(shown(_sheet, "B4"), QString("third"));
}

void TestClipboard::copy_in_one_sheet_paste_in_another()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // An emoji outside the basic plane checks that the text crosses sheets with its surrogate pair
    // intact.
    put(_sheet, "A1", QString::fromUtf8("Итог \U0001F600"));
    set_style(_sheet, "A1", CellStyles::bold_key, true);
    set_style(_sheet, "A1", CellStyles::bg_color_key, QStringLiteral("#1e90ff"));
    put(_sheet, "B1", "=2+3");
    select(_sheet, "A1:B1");
    choose_from_menu(_sheet, "A1", "Копировать");

    // add_new_sheet makes the new sheet current. The paste goes to its C2, and the first sheet's
    // C2 stays empty.
    SheetWidget *second = _window->add_new_sheet();
    QCOMPARE(_window->current_sheet_widget(), second);
    choose_from_menu(second, "C2", "Вставить");

    QCOMPARE(shown(second, "C2"), QString::fromUtf8("Итог \U0001F600"));
    QVERIFY(bold(second, "C2"));
    QCOMPARE(styled(second, "C2")->background().color(), QColor("#1e90ff"));
    // B1's formula lands in D2 unchanged and is computed again on the new sheet to show 5.
    QCOMPARE(formula(second, "D2"), QString("=2+3"));
    QCOMPARE(shown(second, "D2"), QString("5"));
    QCOMPARE(shown(_sheet, "C2"), QString());
}

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
