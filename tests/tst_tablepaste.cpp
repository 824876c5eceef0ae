/*
 * Checks how tables from other programs come into the sheet and how a copy goes out.
 * ForeignTable::from_tsv and from_html turn clipboard text into rows of strings, and each data
 * slot feeds its namesake through QFETCH. The EditingDriver cases work a live window: they put
 * data on the system clipboard, then press keys, so each paste reads whatever was set just before
 * it. Undo is then checked step by step, and each driven case ends with the undo stack marked
 * clean.
 */
#include "editingdriver.h"

#include "app/advancedgridoraapp.h"
#include "app/namebox.h"
#include "app/sheetwidget.h"
#include "editing/foreigntable.h"
#include "support/cellnames.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

using test_support::at;

using Rows = QVector<QStringList>;
// Lets QTest::addColumn<Rows> and QFETCH carry a QVector<QStringList> as test data; without it the
// data columns below would not compile.
Q_DECLARE_METATYPE(Rows)

// Tables from other programs: HTML tables and tab-separated text read into rows of texts, pasted
// by Ctrl+Shift+V as typed input, and the tab-separated flavour that copy adds.
class TestTablePaste : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs each _data slot with the slot of the same name without the suffix, and runs the
    // latter once per row the former adds.
    void tab_separated_text_reads_into_rows_data();
    void tab_separated_text_reads_into_rows();
    void html_tables_read_into_rows_data();
    void html_tables_read_into_rows();
    void ctrl_shift_v_pastes_a_table_as_typed_input();
    void copy_gives_other_programs_a_table();
};

void TestTablePaste::tab_separated_text_reads_into_rows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("rows");

    // Rows end at a line feed and fields at a tab; the final line feed adds no empty row.
    QTest::newRow("rows and fields") << "a\tb\n1\t2\n" << Rows{{"a", "b"}, {"1", "2"}};
    // CR LF counts as one row break, and a last row with no line break is still read.
    QTest::newRow("no line feed at the end, CR LF between")
        << "a\tb\r\n1\t2" << Rows{{"a", "b"}, {"1", "2"}};
    // Neighbouring tabs give an empty string, a leading tab an empty first field, and rows may
    // differ in length.
    QTest::newRow("empty fields") << "a\t\tb\n\tc\n" << Rows{{"a", "", "b"}, {"", "c"}};
    // A field that starts with a quote runs to its closing quote, so a tab and a line feed inside
    // it stay in the field and a doubled quote becomes one; the three quoted fields make one row
    // of three.
    QTest::newRow("quoted tab, line feed and quotes")
        << "\"x\ty\"\t\"one\ntwo\"\t\"say \"\"hi\"\"\"\n"
        << Rows{{"x\ty", "one\ntwo", "say \"hi\""}};
    // A quote that is not at the start of a field is plain text.
    QTest::newRow("a quote inside a field is kept") << "5\" pipe\tok\n" << Rows{{"5\" pipe", "ok"}};
}

void TestTablePaste::tab_separated_text_reads_into_rows()
{
    QFETCH(QString, text);
    QFETCH(Rows, rows);
    // After reading, the rows go back through to_tsv; for the quoted case that text must quote the
    // tab, line feed and quotes again to read back into the same three fields.
    QCOMPARE(ForeignTable::from_tsv(text), rows);
    // What copy writes reads back the same.
    QCOMPARE(ForeignTable::from_tsv(ForeignTable::to_tsv(rows)), rows);
}

void TestTablePaste::html_tables_read_into_rows_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<Rows>("rows");

    // th and td cells both give fields, and entities are decoded.
    QTest::newRow("header and data cells, entities")
        << "<table><tr><th>Имя</th><th>Сумма</th></tr>"
           "<tr><td>Иван &amp; Ко</td><td>1&nbsp;234,5</td></tr></table>"
        << Rows{{"Имя", "Сумма"}, {"Иван & Ко", "1 234,5"}};
    // Text outside the table is ignored, colspan=2 puts an empty field after "wide", br becomes a
    // line feed and formatting tags drop away; the second row's empty third cell is not kept, so
    // that row has two fields.
    QTest::newRow("spans, line breaks, formatting")
        << "<html><body><p>до</p><table border=1><tr><td colspan=\"2\"><b>wide</b></td>"
           "<td>x<br>y</td></tr><tr><td>1</td><td><font color=red>2</font></td><td></td></tr>"
           "</table></body></html>"
        << Rows{{"wide", "", "x\ny"}, {"1", "2"}};
}

void TestTablePaste::html_tables_read_into_rows()
{
    QFETCH(QString, html);
    QFETCH(Rows, rows);
    // from_html returns an optional: a table gives its rows, and HTML without any table gives
    // nullopt, not an empty list.
    QCOMPARE(ForeignTable::from_html(html), std::optional<Rows>(rows));
    QCOMPARE(ForeignTable::from_html(QStringLiteral("<p>no table</p>")), std::nullopt);
}

void TestTablePaste::ctrl_shift_v_pastes_a_table_as_typed_input()
{
    EditingDriver d;
    // The window must be visible before the driver sends clicks and keys to it.
    QVERIFY(d.shown());
    // C3 is bold already: the paste keeps a cell's own styles.
    d.put(2, 2, QStringLiteral("old"));
    // Selecting C3 (row 2, column 2) first makes the bold action apply to that cell.
    d.press(2, 2);
    QVERIFY(d.click(d.window.bold_action));
    QVERIFY(d.styled(2, 2)->styles.bold());
    // With the setup edits cleared, history() below lists only the paste.
    d.window.undo_stack->clear();
    // QClipboard::setMimeData takes ownership of mime, so the test does not delete it.
    auto *mime = new QMimeData;
    mime->setHtml(
        QStringLiteral("<table><tr><td>Дата</td><td>16.12.2025</td></tr>"
                       "<tr><td>Сумма</td><td>1 234,5</td></tr><tr><td>Доля</td><td>15%</td></tr>"
                       "<tr><td>Итог</td><td>=C3*2</td></tr></table>"));
    // The plain text differs from the table, so the checks below show the HTML flavour is read
    // when both are present.
    mime->setText(QStringLiteral("not what is pasted"));
    QApplication::clipboard()->setMimeData(mime);
    // The four-by-two table lands at B2:C5, which puts its second column on C3, the cell made bold
    // above.
    d.press(1, 1);
    d.key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The whole paste is one undo entry.
    QCOMPARE(d.history(), QStringList{QStringLiteral("Вставить как таблицу")});
    QCOMPARE(d.cell_text(1, 1), QStringLiteral("Дата"));
    // The date text is read as typed input would be: the cell holds a number and gets a date
    // format.
    QCOMPARE(d.cell_text(1, 2), QStringLiteral("46007"));
    QCOMPARE(d.styled(1, 2)->styles.number_format(), QStringLiteral("dd.mm.yyyy"));
    // "1 234,5" with a space between thousands and a decimal comma becomes 1234.5, and the bold
    // set on C3 stays.
    QCOMPARE(d.cell_text(2, 2), QStringLiteral("1234.5"));
    QVERIFY(d.styled(2, 2)->styles.bold());
    // Percent text is stored as its fraction, 15% as 0.15.
    QCOMPARE(d.cell_text(3, 2), QStringLiteral("0.15"));
    QCOMPARE(d.cell_formula(4, 2), QStringLiteral("=C3*2"));
    // Formula text stays a formula: C3 now holds 1234.5, so =C3*2 gives 2469.
    QCOMPARE(d.cell_text(4, 2), QStringLiteral("2469"));

    // Tab-separated text alone, near the sheet's last row: the sheet grows.
    QApplication::clipboard()->setText(QStringLiteral("a\t\"b\nc\"\n1\t2\n"));
    // Cell names count rows from 1, so A(last+1) is the sheet's final row, whose index is last.
    const int last = d.sheet()->rowCount() - 1;
    d.window.findChild<NameBox *>()->go_to(QStringLiteral("A%1").arg(last + 1));
    d.key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Two pasted rows starting on the final row need one row more, so rowCount goes from last+1 to
    // last+2.
    QCOMPARE(d.sheet()->rowCount(), last + 2);
    // The quoted field "b\nc" stays one cell with its line feed.
    QCOMPARE(d.cell_text(last, 1), QStringLiteral("b\nc"));
    QCOMPARE(d.cell_text(last + 1, 1), QStringLiteral("2"));

    // The first undo takes back the second paste and the next one the first; the old text and the
    // bold of C3 come back.
    d.window.undo_stack->undo();
    QCOMPARE(d.cell_text(last, 1), QString());
    d.window.undo_stack->undo();
    QCOMPARE(d.cell_text(1, 2), QString());
    QCOMPARE(d.cell_text(2, 2), QStringLiteral("old"));
    QVERIFY(d.styled(2, 2)->styles.bold());
    d.window.undo_stack->setClean();
}

void TestTablePaste::copy_gives_other_programs_a_table()
{
    EditingDriver d;
    QVERIFY(d.shown());
    // A cell text holding a tab must come out quoted in the tab-separated flavour to read back as
    // one field.
    d.put(0, 0, QStringLiteral("a\tb"));
    d.put(0, 1, QStringLiteral("2"));
    // B2 computes 2*3=6, and the tab-separated flavour carries that value, not the formula.
    d.put(1, 1, QStringLiteral("=B1*3"));
    d.press(0, 0);
    // Shift-pressing B2 extends the selection to A1:B2.
    d.press(1, 1, Qt::ShiftModifier);
    d.key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime->hasFormat(QStringLiteral("text/tab-separated-values")));
    QCOMPARE(ForeignTable::from_tsv(
                 QString::fromUtf8(mime->data(QStringLiteral("text/tab-separated-values")))),
             (Rows{{"a\tb", "2"}, {"", "6"}}));
    // And the sheet's own paste still reads its own text.
    d.press(4, 0);
    // Plain Ctrl+V uses the sheet's own paste, which still puts "a\tb" into one cell, A5, and "2"
    // into B5.
    d.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(d.cell_text(4, 0), QStringLiteral("a\tb"));
    QCOMPARE(d.cell_text(4, 1), QStringLiteral("2"));
    d.window.undo_stack->setClean();
}

QTEST_MAIN(TestTablePaste)
#include "tst_tablepaste.moc"
