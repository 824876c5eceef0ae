/*
 * Qt Test suite for ClipboardCodec, the code that moves a CellBlock (rows of optional CellRecords,
 * each with text, formula and styles) to and from the clipboard. It checks that write_block
 * produces one printable-ASCII JSON line with fixed spacing and member order, and that read_block
 * accepts that shape with some leniency (white space, member order, nulls, unknown members) but
 * returns nothing for any other text. It also checks that clipping by rows and columns still
 * validates the whole input, and that write_html escapes the shown texts. Data-driven cases pair a
 * _data function that builds named rows with a body that fetches the columns, and canonical()
 * turns a read result back into written text so reads can be compared as strings.
 */
#include "editing/clipboardcodec.h"

#include <QtTest>

// Without this declaration QTest::addColumn<CellBlock> and QFETCH(CellBlock, ...) cannot store or
// fetch the type.
Q_DECLARE_METATYPE(CellBlock)

class TestClipboardCodec : public QObject
{
    Q_OBJECT

private slots:
    void example_line_is_written_exactly();
    void block_shapes_are_written_data();
    void block_shapes_are_written();
    void strings_are_escaped_data();
    void strings_are_escaped();
    void blocks_are_read_data();
    void blocks_are_read();
    void other_texts_are_not_blocks_data();
    void other_texts_are_not_blocks();
    void reading_keeps_only_the_clip_but_checks_everything();
    void huge_inputs_are_read_at_once_data();
    void huge_inputs_are_read_at_once();
    void html_table_holds_escaped_shown_texts();
};

namespace {

// Sets the entries in the order given, so tests can check that the written styles map keeps
// insertion order rather than sorting its keys.
CellStyles styles_with(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    CellStyles styles;
    for (const auto &entry : entries)
        styles.set(entry.first, entry.second);
    return styles;
}

// The written form of this, as pinned below, is bold true, italic false, and both colours null, in
// that order.
CellStyles defaults_with_bold()
{
    CellStyles styles = CellStyles::defaults();
    styles.set(CellStyles::bold_key, true);
    return styles;
}

// Reserving first keeps the million-repeat inputs below from regrowing the buffer on each append.
QByteArray repeated(const QByteArray &part, int times)
{
    QByteArray out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out.append(part);
    return out;
}

// A block as a JSON text with members and keys as the writer orders them: the canonical form
// against which everything read is compared.
QString canonical(const QByteArray &json)
{
    const std::optional<CellBlock> block = ClipboardCodec::read_block(json);
    // The marker cannot equal any written block, because written blocks always start with '['.
    return block ? ClipboardCodec::write_block(*block) : QStringLiteral("<not a block>");
}

} // namespace

// Pins the exact bytes: ", " and ": " as separators, members in the order text, formula, styles,
// and default styles with all four keys present.
void TestClipboardCodec::example_line_is_written_exactly()
{
    const CellBlock block{{CellRecord{"3", "=1+2", defaults_with_bold()},
                           CellRecord{QString::fromUtf8("Итог"), "", CellStyles::defaults()}}};
    const QString expected = QStringLiteral(
        R"([[{"text": "3", "formula": "=1+2", "styles": {"bold": true, "italic": false, )"
        R"("text_color": null, "bg_color": null}}, {"text": "\u0418\u0442\u043e\u0433", )"
        R"("formula": "", "styles": {"bold": false, "italic": false, "text_color": null, )"
        R"("bg_color": null}}]])");
    QCOMPARE(ClipboardCodec::write_block(block), expected);
    // And the reader takes it back unchanged.
    const std::optional<CellBlock> read = ClipboardCodec::read_block(expected);
    QVERIFY(read);
    // Equality covers the styles too, so the defaults and the bold flag must survive the round
    // trip.
    QVERIFY(*read == block);
}

void TestClipboardCodec::block_shapes_are_written_data()
{
    QTest::addColumn<CellBlock>("block");
    QTest::addColumn<QString>("line");

    // An empty block writes as an empty array, and rows without elements write as empty arrays.
    QTest::newRow("no rows") << CellBlock{} << "[]";
    QTest::newRow("rows without elements") << CellBlock{{}, {}} << "[[], []]";
    QTest::newRow("blank record after a cut")
        << CellBlock{{CellRecord::blank()}} << R"([[{"text": "", "formula": "", "styles": {}}]])";
    QTest::newRow("map holding one colour")
        << CellBlock{{CellRecord{"x", "", styles_with({{"text_color", "#1e90ff"}})}}}
        << R"([[{"text": "x", "formula": "", "styles": {"text_color": "#1e90ff"}}]])";
    QTest::newRow("keys in the map's own order")
        << CellBlock{{CellRecord{"", "", styles_with({{"bg_color", "#ff0000"}, {"bold", false}})}}}
        << R"([[{"text": "", "formula": "", "styles": {"bg_color": "#ff0000", "bold": false}}]])";
    QTest::newRow("number format")
        << CellBlock{{CellRecord{"46007", "", styles_with({{"number_format", "dd.mm.yyyy"}})}}}
        << R"([[{"text": "46007", "formula": "", "styles": {"number_format": "dd.mm.yyyy"}}]])";
    // Absent elements (std::nullopt) write as JSON null and hold their place in the row.
    QTest::newRow("null elements and two rows")
        << CellBlock{{std::nullopt, CellRecord{"a", "", CellStyles()}},
                     {CellRecord{"b", "", CellStyles()}}}
        << R"([[null, {"text": "a", "formula": "", "styles": {}}], )"
           R"([{"text": "b", "formula": "", "styles": {}}]])";
}

// Each row of data must be written exactly and then read back equal to the original block.
void TestClipboardCodec::block_shapes_are_written()
{
    QFETCH(CellBlock, block);
    QFETCH(QString, line);
    QCOMPARE(ClipboardCodec::write_block(block), line);
    const std::optional<CellBlock> read = ClipboardCodec::read_block(line);
    QVERIFY(read);
    QVERIFY(*read == block);
}

// reads_back is false only for lone surrogates, which the writer replaces, so the text read back
// differs from the input.
void TestClipboardCodec::strings_are_escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<bool>("reads_back");

    // The writer leaves printable ASCII alone, including brackets, braces, colons and commas
    // inside strings.
    QTest::newRow("printable ASCII stays") << " az~{}[]:,"
                                           << R"(" az~{}[]:,")" << true;
    // The forward slash is not escaped on output, although the reader accepts an escaped slash.
    QTest::newRow("slash stays") << "a/b"
                                 << R"("a/b")" << true;
    QTest::newRow("quote and backslash") << QString("say \"\\ end") << R"("say \"\\ end")" << true;
    QTest::newRow("Cyrillic") << QString::fromUtf8("Итог") << R"("\u0418\u0442\u043e\u0433")"
                              << true;
    QTest::newRow("beyond U+FFFF as a surrogate pair")
        << QString::fromUtf8("\U0001F600") << R"("\ud83d\ude00")" << true;
    QTest::newRow("named controls") << QString("\b\f\n\r\t") << R"("\b\f\n\r\t")" << true;
    // The length argument is given explicitly so that exactly these two control bytes form the
    // text.
    QTest::newRow("other controls")
        << QString::fromLatin1("\x01\x1f", 2) << R"("\u0001\u001f")" << true;
    QTest::newRow("NUL") << QString(QChar(0)) << R"("\u0000")" << true;
    // DEL is printable in no sense, so it is escaped even though it lies in ASCII.
    QTest::newRow("DEL") << QString(QChar(0x7f)) << R"("\u007f")" << true;
    QTest::newRow("Latin-1 and top of the plane")
        << (QString(QChar(0x80)) + QChar(0xe9) + QChar(0xfeff) + QChar(0xffff))
        << R"("\u0080\u00e9\ufeff\uffff")" << true;
    // Half a pair is no character: it goes out as the replacement character.
    QTest::newRow("lone high surrogate")
        << (QString(QChar(0xd800)) + "x") << R"("\ufffdx")" << false;
    // A lone surrogate is written as the replacement character.
    QTest::newRow("lone low surrogate") << QString(QChar(0xdc00)) << R"("\ufffd")" << false;
}

void TestClipboardCodec::strings_are_escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QFETCH(bool, reads_back);

    QByteArray out;
    // append_json_string appends a quoted literal to a byte buffer; the literal is ASCII, so
    // reading it as Latin-1 loses nothing.
    ClipboardCodec::append_json_string(out, text);
    QCOMPARE(QString::fromLatin1(out), literal);

    const QString line = ClipboardCodec::write_block({{CellRecord{text, "", CellStyles()}}});
    QCOMPARE(line, R"([[{"text": )" + literal + R"(, "formula": "", "styles": {}}]])");
    // Every character must lie in 0x20 to 0x7e; this holds only because every other character is
    // escaped.
    for (const QChar c : line)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, "the line is printable ASCII");

    // Even lone surrogates must produce a line the reader accepts, since they were replaced on
    // output.
    const std::optional<CellBlock> read = ClipboardCodec::read_block(line);
    QVERIFY2(read, "whatever the writer makes, the reader takes");
    if (reads_back)
        QCOMPARE(read->at(0).at(0)->text, text);
}

void TestClipboardCodec::blocks_are_read_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    // What a record with no members, or with null members, canonicalizes to.
    const QString blank = R"({"text": "", "formula": "", "styles": {}})";

    QTest::newRow("empty array") << QByteArray("[]") << "[]";
    QTest::newRow("array of empty arrays") << QByteArray("[[],[]]") << "[[], []]";
    // Space, CR, LF and tab are accepted before, after and between tokens.
    QTest::newRow("white space around and inside")
        << QByteArray(" \r\n\t[ [ { } ] ,[ ] ]\n") << "[[" + blank + "], []]";
    QTest::newRow("missing members read empty") << QByteArray("[[{}]]") << "[[" + blank + "]]";
    QTest::newRow("null members read empty")
        << QByteArray(R"([[{"text": null, "formula": null, "styles": null}]])")
        << "[[" + blank + "]]";
    // A null element stays an absent element, unlike a record with members missing, which becomes
    // a blank record.
    QTest::newRow("null element then a text only record")
        << QByteArray(R"([[null, {"text": "x"}]])")
        << R"([[null, {"text": "x", "formula": "", "styles": {}}]])";
    QTest::newRow("rows of different lengths") << QByteArray(R"([[{}], [null, null, {}]])")
                                               << "[[" + blank + "], [null, null, " + blank + "]]";
    QTest::newRow("styles keep their order")
        << QByteArray(R"([[{"styles": {"bg_color": "#ff0000", "italic": true, "bold": false}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"bg_color": "#ff0000", "italic": true, )"
           R"("bold": false}}]])";
    QTest::newRow("members in any order")
        << QByteArray(R"([[{"styles": {}, "formula": "=1+2", "text": "3"}]])")
        << R"([[{"text": "3", "formula": "=1+2", "styles": {}}]])";
    // A formula is taken only from the formula member; text beginning with '=' is not turned into
    // one.
    QTest::newRow("text that looks like a formula stays text")
        << QByteArray(R"([[{"text": "=1+2", "formula": ""}]])")
        << R"([[{"text": "=1+2", "formula": "", "styles": {}}]])";
    // Unknown members are skipped whatever they hold, including numbers and nested structures that
    // would be rejected as values of known members.
    QTest::newRow("other members are ignored, whatever they hold")
        << QByteArray(R"([[{"x": [1, {"y": [true, null]}], "text": "a", "z": -3.5e2}]])")
        << R"([[{"text": "a", "formula": "", "styles": {}}]])";
    // Only known style keys survive; unknown ones are dropped without rejecting the record.
    QTest::newRow("other style keys are dropped")
        << QByteArray(R"([[{"styles": {"font": "Arial", "bold": true, "size": {"a": [12]}}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"bold": true}}]])";
    // For a repeated member the last value counts, and a null formula reads as empty.
    QTest::newRow("repeated member: the last wins")
        << QByteArray(R"([[{"text": "a", "text": "b", "formula": "=1", "formula": null}]])")
        << R"([[{"text": "b", "formula": "", "styles": {}}]])";
    // A repeated style key stays where it first appeared, but takes the later value.
    QTest::newRow("repeated style key keeps its place, takes the last value")
        << QByteArray(R"([[{"styles": {"bold": true, "italic": true, "bold": false}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"bold": false, "italic": true}}]])";
    QTest::newRow("repeated styles: the last map wins")
        << QByteArray(R"([[{"styles": {"bold": true}, "styles": {"italic": true}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"italic": true}}]])";
    // Colour strings the reader accepts are kept exactly as given, letter case included.
    QTest::newRow("colour names QColor reads are kept")
        << QByteArray(R"([[{"styles": {"text_color": "red", "bg_color": "#1E90FF"}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"text_color": "red", )"
           R"("bg_color": "#1E90FF"}}]])";
    // An empty colour string is kept as an empty string rather than becoming null.
    QTest::newRow("empty colour name is kept")
        << QByteArray(R"([[{"styles": {"text_color": ""}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"text_color": ""}}]])";
    QTest::newRow("number format kept, unknown keys dropped")
        << QByteArray(R"([[{"styles": {"number_format": "#,##0.00\\ \"₽\"", "x": 1}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"number_format": "#,##0.00\\ \"\u20bd\""}}]])";
    // A null number format is kept as null, unlike a null bold, which rejects the whole text.
    QTest::newRow("General as null format")
        << QByteArray(R"([[{"styles": {"number_format": null}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"number_format": null}}]])";
    // Colour strings the reader cannot read become null instead of rejecting the record.
    QTest::newRow("unreadable colour names read as unset")
        << QByteArray(R"([[{"styles": {"text_color": "no such colour", "bg_color": "#12"}}]])")
        << R"([[{"text": "", "formula": "", "styles": {"text_color": null, "bg_color": null}}]])";
    // Escapes, an escaped slash, raw UTF-8 and a surrogate pair escape all decode to the same kind
    // of text.
    QTest::newRow("escapes and raw UTF-8 read alike")
        << QByteArray(R"([[{"text": "\u0418\u0442\/)"
                      "\xd0\xbe\xd0\xb3"
                      R"(\ud83d\ude00"}]])")
        << R"([[{"text": "\u0418\u0442/\u043e\u0433\ud83d\ude00", "formula": "", "styles": {}}]])";
    // A UTF-8 byte order mark before the array is skipped.
    QTest::newRow("byte order mark before the text") << QByteArray("\xef\xbb\xbf[[]]") << "[[]]";
    // 100,000 levels of nesting inside an ignored member must still be read as a valid block.
    QTest::newRow("deep nesting inside an ignored member")
        << (R"([[{"x": )" + repeated("[", 100000) + repeated("]", 100000) + "}]]")
        << "[[" + blank + "]]";
}

void TestClipboardCodec::blocks_are_read()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(canonical(json), expected);
}

// Each of these texts must be rejected so that it is pasted as plain text: wrong top-level shape,
// wrong member or style types, broken JSON syntax, or bad encoding.
void TestClipboardCodec::other_texts_are_not_blocks_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("white space") << QByteArray(" \n ");
    QTest::newRow("plain text") << QByteArray("42 apples");
    QTest::newRow("bare number") << QByteArray("42");
    // A JSON string that contains a block is still just a string.
    QTest::newRow("string") << QByteArray(R"("[[]]")");
    QTest::newRow("object") << QByteArray(R"({"text": "x"})");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("array of numbers") << QByteArray("[1, 2]");
    QTest::newRow("array of nulls") << QByteArray("[null]");
    QTest::newRow("array of objects") << QByteArray("[{}]");
    QTest::newRow("row holding a number") << QByteArray("[[1]]");
    QTest::newRow("row holding a string") << QByteArray(R"([["x"]])");
    QTest::newRow("row holding true") << QByteArray("[[true]]");
    QTest::newRow("row holding an array") << QByteArray("[[[]]]");
    QTest::newRow("text is a number") << QByteArray(R"([[{"text": 5}]])");
    QTest::newRow("text is true") << QByteArray(R"([[{"text": true}]])");
    QTest::newRow("text is an object") << QByteArray(R"([[{"text": {}}]])");
    QTest::newRow("formula is an array") << QByteArray(R"([[{"formula": ["=1"]}]])");
    QTest::newRow("styles is an array") << QByteArray(R"([[{"styles": []}]])");
    QTest::newRow("styles is a string") << QByteArray(R"([[{"styles": "bold"}]])");
    QTest::newRow("bold is a string") << QByteArray(R"([[{"styles": {"bold": "true"}}]])");
    // Unlike a null number format, a null bold is rejected.
    QTest::newRow("bold is null") << QByteArray(R"([[{"styles": {"bold": null}}]])");
    QTest::newRow("italic is a number") << QByteArray(R"([[{"styles": {"italic": 1}}]])");
    QTest::newRow("text colour is a number")
        << QByteArray(R"([[{"styles": {"text_color": 255}}]])");
    QTest::newRow("number format as a number")
        << QByteArray(R"([[{"styles": {"number_format": 14}}]])");
    QTest::newRow("background is true") << QByteArray(R"([[{"styles": {"bg_color": true}}]])");
    QTest::newRow("background is an object") << QByteArray(R"([[{"styles": {"bg_color": {}}}]])");
    // One bad record anywhere makes the whole text a non-block, even after valid rows.
    QTest::newRow("a bad record after good ones") << QByteArray(R"([[{}, {}], [{}, {"text": 1}]])");
    QTest::newRow("unclosed") << QByteArray(R"([[{"text": "a"}])");
    QTest::newRow("trailing comma") << QByteArray("[[],]");
    // Anything after the block other than white space, including a second array, rejects it.
    QTest::newRow("two texts") << QByteArray("[[]] []");
    QTest::newRow("text after the block") << QByteArray("[[]] x");
    QTest::newRow("comment") << QByteArray("[[]] // note");
    QTest::newRow("single quotes") << QByteArray("[[{'text': 'x'}]]");
    QTest::newRow("NaN") << QByteArray(R"([[{"x": NaN}]])");
    QTest::newRow("raw line feed in a string") << QByteArray("[[{\"text\": \"a\nb\"}]]");
    // The explicit length keeps the bytes after the NUL; without it the constructor would stop at
    // the NUL.
    QTest::newRow("NUL after the block") << QByteArray("[[]]\0 x", 7);
    // Again the length keeps the NUL, here inside a string, where raw control characters are not
    // allowed.
    QTest::newRow("NUL inside a string") << QByteArray("[[{\"text\": \"a\0\"}]]", 17);
    QTest::newRow("lone high surrogate escape") << QByteArray(R"([[{"text": "\ud800"}]])");
    QTest::newRow("lone low surrogate escape") << QByteArray(R"([[{"text": "\udc00x"}]])");
    // A high surrogate escape must be followed directly by a low surrogate escape.
    QTest::newRow("high surrogate before a letter") << QByteArray(R"([[{"text": "\ud83dA"}]])");
    // Each of these strings holds UTF-8 that a strict decoder rejects: an invalid byte, an
    // overlong form, a cut-off sequence, or an encoded surrogate.
    QTest::newRow("invalid UTF-8 byte") << QByteArray("[[{\"text\": \"\xff\"}]]");
    QTest::newRow("overlong UTF-8") << QByteArray("[[{\"text\": \"\xc0\xaf\"}]]");
    QTest::newRow("cut-off UTF-8") << QByteArray("[[{\"text\": \"\xe2\x82\"}]]");
    QTest::newRow("UTF-8 surrogate") << QByteArray("[[{\"text\": \"\xed\xa0\x80\"}]]");
    // Every million-level input is malformed by its shape or by being unclosed, so rejection is
    // expected whatever the depth.
    QTest::newRow("1,000,000 nested brackets") << repeated("[", 1000000);
    QTest::newRow("1,000,000 nested brackets, closed")
        << repeated("[", 1000000) + repeated("]", 1000000);
    QTest::newRow("1,000,000 nested brackets inside a record")
        << R"([[{"x": )" + repeated("[", 1000000);
    QTest::newRow("1,000,000 nested objects") << repeated(R"({"a": )", 1000000);
}

void TestClipboardCodec::other_texts_are_not_blocks()
{
    QFETCH(QByteArray, text);
    // An empty optional is how callers learn the text is not a block.
    QVERIFY(!ClipboardCodec::read_block(text));
}

// read_block(json, rows, columns) keeps at most that many rows and that many elements of each row.
void TestClipboardCodec::reading_keeps_only_the_clip_but_checks_everything()
{
    const QByteArray row = R"([{"text": "a"}, {"text": "b"}, null, {"text": "d"}, {}])";
    const QByteArray json = "[" + row + ", " + row + ", " + row + "]";

    // Three rows of five elements clipped to 2 x 3 keep the first two rows with their first three
    // elements: a, b and null.
    const std::optional<CellBlock> clipped = ClipboardCodec::read_block(json, 2, 3);
    QVERIFY(clipped);
    QCOMPARE(ClipboardCodec::write_block(*clipped),
             QString(R"([[{"text": "a", "formula": "", "styles": {}}, )"
                     R"({"text": "b", "formula": "", "styles": {}}, null], )"
                     R"([{"text": "a", "formula": "", "styles": {}}, )"
                     R"({"text": "b", "formula": "", "styles": {}}, null]])"));

    // A row limit of 0 gives no rows; a column limit of 0 keeps every row but empties each one.
    QCOMPARE(ClipboardCodec::read_block(json, 0, 5)->size(), 0);
    QCOMPARE(ClipboardCodec::read_block(json, 3, 0)->size(), 3);
    QCOMPARE(ClipboardCodec::read_block(json, 3, 0)->at(2).size(), 0);

    // A fault beyond the clip still makes the text plain text.
    QVERIFY(!ClipboardCodec::read_block("[" + row + R"(, [{}, {}, {}, {}, {"text": 1}]])", 1, 1));
}

// Rows of -1 mark an input that must be rejected, and the body returns before the other columns
// are checked.
void TestClipboardCodec::huge_inputs_are_read_at_once_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("first_row_length");
    QTest::addColumn<int>("text_length");

    // 50 * 1024 * 1024 = 52,428,800 bytes.
    const int fifty_mb = 50 * 1024 * 1024;
    QTest::newRow("50 MB text in one record")
        << R"([[{"text": ")" + QByteArray(fifty_mb, 'a') + R"("}]])" << 1 << 1 << fifty_mb;
    QTest::newRow("50 MB of plain text") << QByteArray(fifty_mb, '[') << -1 << 0 << 0;
    // 999 empty records and then one with text, so a 26-element clip keeps only empty records and
    // the first text read is empty.
    const QByteArray row = "[" + repeated("{}, ", 999) + R"({"text": "end"}])";
    // 10,000 rows of 1,000 records clipped to 2 x 26 give 2 rows of 26 elements.
    QTest::newRow("10,000 rows of 1,000 records, clipped to 2 x 26")
        << "[" + repeated(row + ",", 9999) + row + "]" << 2 << 26 << 0;
}

void TestClipboardCodec::huge_inputs_are_read_at_once()
{
    QFETCH(QByteArray, json);
    QFETCH(int, rows);
    QFETCH(int, first_row_length);
    QFETCH(int, text_length);

    // The same 2 x 26 clip is used for every case; the single-record case is smaller than the
    // clip, so it reads as 1 row of 1 element.
    const std::optional<CellBlock> block = ClipboardCodec::read_block(json, 2, 26);
    if (rows < 0) {
        QVERIFY(!block);
        return;
    }
    QVERIFY(block);
    QCOMPARE(block->size(), rows);
    QCOMPARE(block->at(0).size(), first_row_length);
    QCOMPARE(block->at(0).at(0)->text.size(), text_length);
}

// write_html writes shown text only: the first cell gives 8, not its formula, and no styles
// appear.
void TestClipboardCodec::html_table_holds_escaped_shown_texts()
{
    // The second row has an absent first element, which must become an empty cell.
    const CellBlock block{
        {CellRecord{"8", "=A1*2", defaults_with_bold()},
         CellRecord{R"(<b>"Tom" & 'Jerry'</b>)", "", CellStyles()}},
        {std::nullopt, CellRecord{QString::fromUtf8("Итог\nвсего"), "", CellStyles()}}};
    // The characters < > " & ' are escaped as entities, and a line feed becomes <br>.
    QCOMPARE(ClipboardCodec::write_html(block),
             QString::fromUtf8("<meta charset=\"utf-8\"><table>"
                               "<tr><td>8</td><td>&lt;b&gt;&quot;Tom&quot; &amp; "
                               "&#39;Jerry&#39;&lt;/b&gt;</td></tr>"
                               "<tr><td></td><td>Итог<br>всего</td></tr>"
                               "</table>"));
    // An empty block still gives the charset tag and an empty table.
    QCOMPARE(ClipboardCodec::write_html({}), QString("<meta charset=\"utf-8\"><table></table>"));
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestClipboardCodec)
#include "tst_clipboardcodec.moc"
