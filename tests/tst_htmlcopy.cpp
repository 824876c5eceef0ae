/*
 * Exercises HtmlCopy::table on one-cell blocks built from a text and a list of styles. Each data
 * row names fragments the HTML must contain and the text a reader takes back, which
 * ForeignTable::from_html checks. A second test copies a styled selection from a real sheet and
 * passes the clipboard's HTML through LibreOffice's HTML filter into an xlsx file. It then reads
 * that file with openpyxl to confirm values, fonts, colours, fill, number format and alignment.
 * That test skips when LibreOffice, /usr/bin/python3 or openpyxl is missing.
 */
#include "app/htmlcopy.h"
#include "editing/foreigntable.h"
#include "sheettesthelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace sheet_test;

// The HTML table that copy gives other programs: the cells as they are shown, with their look,
// and LibreOffice taking values, fonts, colours and alignment from it.
class TestHtmlCopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void a_cell_is_written_as_it_looks_data();
    void a_cell_is_written_as_it_looks();
    void libreoffice_takes_values_and_looks();

private:
    AdvancedGridoraApp *_window = nullptr;
    SheetWidget *_sheet = nullptr;
};

void TestHtmlCopy::init()
{
    _window = new AdvancedGridoraApp;
    // _sheet is the new window's current sheet, which the copy test fills.
    _sheet = _window->current_sheet_widget();
}

void TestHtmlCopy::cleanup()
{
    _window->undo_stack->setClean();
    delete _window;
}

using Styles = QVector<std::pair<QString, QVariant>>;
// Registers the list of style pairs so that QFETCH can carry it.
Q_DECLARE_METATYPE(Styles)

void TestHtmlCopy::a_cell_is_written_as_it_looks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Styles>("styles");
    QTest::addColumn<QString>("shown");
    // Pieces that the cell's HTML holds.
    QTest::addColumn<QStringList>("pieces");

    // The < must come out as &lt; in a cell with no attributes or styling tags.
    QTest::newRow("plain text") << "a<b" << Styles{} << "a<b" << QStringList{"<td>a&lt;b</td>"};
    // Each style must appear both as nested tags, bold outermost, and as a CSS property.
    QTest::newRow("bold, italic, underline")
        << "x"
        << Styles{{CellStyles::bold_key, true},
                  {CellStyles::italic_key, true},
                  {CellStyles::underline_key, true}}
        << "x"
        << QStringList{"<b><i><u>x</u></i></b>", "font-weight:bold", "font-style:italic",
                       "text-decoration:underline"};
    // Colours and alignment likewise appear both as attributes (font color, bgcolor, align) and as
    // CSS.
    QTest::newRow("colours and alignment") << "x"
                                           << Styles{{CellStyles::text_color_key, "#ff0000"},
                                                     {CellStyles::bg_color_key, "#ffff00"},
                                                     {CellStyles::h_align_key, "center"}}
                                           << "x" << QStringList{"<font color=\"#ff0000\">x</font>",
                                                                 "bgcolor=\"#ffff00\"",
                                                                 "align=\"center\"",
                                                                 "color:#ff0000",
                                                                 "background-color:#ffff00",
                                                                 "text-align:center"};
    // A number cell is aligned right and keeps its raw value in sdval and its format in sdnum,
    // while its shown text, read back, is the formatted 3.14.
    QTest::newRow("a number stands right, with its value")
        << "3.14159" << Styles{{CellStyles::number_format_key, "0.00"}} << "3.14"
        << QStringList{"align=\"right\"", "sdval=\"3.14159\"", "sdnum=\"1033;1033;0.00\""};
    QTest::newRow("a date as it is shown")
        << "46007" << Styles{{CellStyles::number_format_key, "dd.mm.yyyy"}} << "16.12.2025"
        << QStringList{"sdval=\"46007\""};
    // -5 falls in the format's negative section, so its [Red] sets the font colour to #ff0000 even
    // though the cell's own text colour is blue.
    QTest::newRow("the format's colour wins")
        << "-5"
        << Styles{{CellStyles::number_format_key, "0;[Red]-0"},
                  {CellStyles::text_color_key, "#0000ff"}}
        << "-5" << QStringList{"<font color=\"#ff0000\">"};
    // The @ format keeps 0012 as text: the cell has no attributes at all, so no right alignment.
    QTest::newRow("a number held as text stays left")
        << "0012" << Styles{{CellStyles::number_format_key, "@"}} << "0012"
        << QStringList{"<td>0012</td>"};
    // A line break becomes a br tag, and from_html reads it back as a newline.
    QTest::newRow("lines") << "one\ntwo" << Styles{} << "one\ntwo" << QStringList{"one<br>two"};
    // A font name comes from the file: it must not end the attribute or open a tag.
    QTest::newRow("a font name with markup")
        << "x" << Styles{{CellStyles::font_name_key, "A\"><script>&B"}} << "x"
        << QStringList{"font-family:'A&gt;&lt;script&gt;&amp;B'",
                       "face=\"A&quot;&gt;&lt;script&gt;&amp;B\""};
}

void TestHtmlCopy::a_cell_is_written_as_it_looks()
{
    QFETCH(QString, text);
    QFETCH(Styles, styles);
    QFETCH(QString, shown);
    QFETCH(QStringList, pieces);
    CellRecord record;
    record.text = text;
    for (const auto &[key, value] : styles)
        record.styles.set(key, value);
    // A block of one row holding one cell.
    const QString html = HtmlCopy::table(CellBlock{CellRecordRow{record}});
    for (const QString &piece : pieces)
        QVERIFY2(html.contains(piece), qPrintable(html));
    // What a reader of the table takes as the cell's text.
    QCOMPARE(ForeignTable::from_html(html), std::optional(QVector<QStringList>{{shown}}));
}

void TestHtmlCopy::libreoffice_takes_values_and_looks()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("/usr/bin/python3 is not installed");
    // A bold red text, an italic number shown to two decimals, a formula on a yellow fill, an
    // underlined centred text, and a negative number that its format colours red.
    put(_sheet, "A1", "Итог");
    set_style(_sheet, "A1", CellStyles::bold_key, true);
    set_style(_sheet, "A1", CellStyles::text_color_key, "#ff0000");
    put(_sheet, "B1", "3.14159");
    set_style(_sheet, "B1", CellStyles::italic_key, true);
    set_style(_sheet, "B1", CellStyles::number_format_key, "0.00");
    put(_sheet, "C1", "=2*21");
    set_style(_sheet, "C1", CellStyles::bg_color_key, "#ffff00");
    put(_sheet, "A2", "u");
    set_style(_sheet, "A2", CellStyles::underline_key, true);
    set_style(_sheet, "A2", CellStyles::h_align_key, "center");
    put(_sheet, "B2", "-5");
    set_style(_sheet, "B2", CellStyles::number_format_key, "0;[Red]-0");
    // The selection covers the five filled cells and the empty C2.
    select(_sheet, "A1:C2");
    _sheet->copy_cells();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile page(dir.filePath(QStringLiteral("copy.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    // The clipboard's HTML is written as UTF-8 into a file, since the conversion reads from a
    // path.
    page.write(QApplication::clipboard()->mimeData()->html().toUtf8());
    page.close();
    QProcess office;
    // The HTML (StarCalc) filter is named so the page is imported into a spreadsheet, with the
    // profile kept inside the temporary directory.
    office.start(soffice,
                 {QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"),
                  QStringLiteral("--headless"), QStringLiteral("--infilter=HTML (StarCalc)"),
                  QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                  QStringLiteral("--outdir"), dir.path(), page.fileName()});
    QVERIFY(office.waitForFinished(180000));
    const QString converted = dir.filePath(QStringLiteral("copy.xlsx"));
    QVERIFY2(QFile::exists(converted), office.readAllStandardError().constData());

    QProcess reader;
    // Maps each coordinate to its value and look: colours are ARGB strings, and empty strings
    // stand for no underline, no string colour, no fill or no alignment.
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, json, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
cells = {}
for row in sheet.iter_rows():
    for c in row:
        cells[c.coordinate] = {
            "value": c.value, "bold": bool(c.font.b), "italic": bool(c.font.i),
            "underline": c.font.u or "", "format": c.number_format,
            "color": (c.font.color.rgb if c.font.color is not None and isinstance(c.font.color.rgb, str) else ""),
            "fill": (c.fill.fgColor.rgb if c.fill.fill_type else ""),
            "align": c.alignment.horizontal or ""}
print(json.dumps(cells))
)"),
                                                      converted});
    QVERIFY(reader.waitForFinished(60000));
    // A missing openpyxl shows only on the error stream, so that is checked before the output is
    // parsed.
    if (reader.readAllStandardError().contains("ModuleNotFoundError"))
        QSKIP("openpyxl is not installed");
    const QJsonObject cells = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    const QJsonObject a1 = cells.value("A1").toObject();
    QCOMPARE(a1.value("value").toString(), QStringLiteral("Итог"));
    QVERIFY(a1.value("bold").toBool());
    QCOMPARE(a1.value("color").toString(), QStringLiteral("FFFF0000"));
    const QJsonObject b1 = cells.value("B1").toObject();
    // B1 keeps its full value from sdval, and its format ends with 0.00 whatever LibreOffice puts
    // in front of it.
    QCOMPARE(b1.value("value").toDouble(), 3.14159);
    QVERIFY(b1.value("italic").toBool());
    QVERIFY2(b1.value("format").toString().endsWith(QLatin1String("0.00")),
             qPrintable(b1.value("format").toString()));
    const QJsonObject c1 = cells.value("C1").toObject();
    // C1 arrives as the computed 42.
    QCOMPARE(c1.value("value").toDouble(), 42.0);
    QCOMPARE(c1.value("fill").toString(), QStringLiteral("FFFFFF00"));
    const QJsonObject a2 = cells.value("A2").toObject();
    QCOMPARE(a2.value("underline").toString(), QStringLiteral("single"));
    QCOMPARE(a2.value("align").toString(), QStringLiteral("center"));
    const QJsonObject b2 = cells.value("B2").toObject();
    QCOMPARE(b2.value("value").toDouble(), -5.0);
    // B2's red comes from the [Red] section of its format, written as the font colour.
    QCOMPARE(b2.value("color").toString(), QStringLiteral("FFFF0000"));
}

QTEST_MAIN(TestHtmlCopy)
#include "tst_htmlcopy.moc"
