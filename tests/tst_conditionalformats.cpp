#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/workbookfiles.h"
#include "files/xlsxlayoutwriter.h"
#include "files/xlsxreader.h"
#include "files/xlsxwriter.h"
#include "support/testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
QString rules_fixture(const QString &name)
{
    return test_support::source_file(QStringLiteral("tests/data/xlsx/condfmt/") + name);
}

// The rules of each sheet as openpyxl reads them, or a null object with the reason in `missing`.
QJsonObject openpyxl_rules(const QString &path, QString *missing)
{
    QProcess process;
    process.start(QStringLiteral(GRIDORA_PYTHON),
                  {rules_fixture(QStringLiteral("read_rules.py")), path});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        *missing = QStringLiteral("python3 does not run here");
        return QJsonObject();
    }
    if (process.exitCode() == 77) {
        *missing = QStringLiteral("openpyxl is not installed (Debian python3-openpyxl)");
        return QJsonObject();
    }
    if (process.exitCode() != 0)
        qWarning("%s", process.readAllStandardError().constData());
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

QByteArray compact(const QJsonValue &value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

const SheetLayout::ConditionalRule *
rule_of(const SheetLayout &layout, const QString &ranges, const QString &type, int nth = 0)
{
    for (const SheetLayout::ConditionalRule &rule : layout.conditional_rules)
        if (rule.ranges == ranges && rule.type == type && nth-- == 0)
            return &rule;
    return nullptr;
}
} // namespace

class TestConditionalFormats : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reads_every_attribute_of_every_kind();
    void round_trip_keeps_every_rule_data();
    void round_trip_keeps_every_rule();
    void kinds_the_library_lacks_are_written_as_read();

private:
    AdvancedGridoraApp *_window = nullptr;
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestConditionalFormats::init()
{
    _window = new AdvancedGridoraApp;
    _window->resize(900, 600);
    _dir = std::make_unique<QTemporaryDir>();
}

void TestConditionalFormats::cleanup()
{
    delete _window;
    _window = nullptr;
}

void TestConditionalFormats::reads_every_attribute_of_every_kind()
{
    const WorkbookData workbook = XlsxReader::read(rules_fixture("openpyxl_rules.xlsx"));
    const SheetLayout &layout = workbook.sheets.at(0).layout;
    QCOMPARE(layout.conditional_rules.size(), 27);

    const auto *between = rule_of(layout, "A1:A10", "cellIs", 1);
    QVERIFY(between);
    QCOMPARE(between->formula2, QString("4"));
    QVERIFY(between->italic);
    QCOMPARE(between->left_edge.style, QString("thin"));
    QCOMPARE(between->bottom_edge.color, QString("00B050"));
    const auto *equal = rule_of(layout, "A1:A10", "cellIs", 2);
    QCOMPARE(equal->underline, QString("single"));
    QVERIFY(equal->strike);
    QCOMPARE(rule_of(layout, "B1:B5 B7:B10", "expression")->number_format, QString("0.00%"));
    QVERIFY(rule_of(layout, "A1:A10", "cellIs")->stop);

    const auto *bottom = rule_of(layout, "C1:C10", "top10", 1);
    QCOMPARE(bottom->rank, 20);
    QVERIFY(bottom->percent && bottom->bottom);
    const auto *below = rule_of(layout, "F1:F10", "aboveAverage", 1);
    QVERIFY(!below->above_average && below->equal_average);
    QCOMPARE(rule_of(layout, "F1:F10", "aboveAverage", 2)->std_dev, 1);
    QCOMPARE(rule_of(layout, "D1:D10", "beginsWith")->text, QString("год"));
    QCOMPARE(rule_of(layout, "E1:E10", "timePeriod", 1)->time_period, QString("last7Days"));

    const auto *scale = rule_of(layout, "J1:J10", "colorScale");
    QCOMPARE(scale->thresholds.size(), 3);
    QCOMPARE(scale->thresholds.at(1).type, QString("percentile"));
    QCOMPARE(scale->thresholds.at(1).value, QString("50"));
    QCOMPARE(scale->colors, QStringList({"FF5A8AC6", "FFFCFCFF", "FFF8696B"}));
    const auto *bar = rule_of(layout, "L1:L10", "dataBar");
    QCOMPARE(bar->min_length, 5);
    QCOMPARE(bar->max_length, 95);
    QVERIFY(!bar->show_value);
    QCOMPARE(bar->colors, QStringList({"FF63BE7B"}));
    QCOMPARE(rule_of(layout, "K1:K10", "dataBar")->min_length, -1);
    const auto *icons = rule_of(layout, "N1:N10", "iconSet");
    QCOMPARE(icons->icon_set, QString("5Quarters"));
    QVERIFY(icons->reverse && !icons->show_value);
    QCOMPARE(icons->thresholds.size(), 5);
    QVERIFY(!icons->thresholds.at(2).gte);
    QCOMPARE(icons->thresholds.at(4).value, QString("$A$8"));
}

void TestConditionalFormats::round_trip_keeps_every_rule_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("openpyxl") << "openpyxl_rules.xlsx";
    QTest::newRow("LibreOffice") << "libreoffice_rules.xlsx";
}

void TestConditionalFormats::round_trip_keeps_every_rule()
{
    QFETCH(QString, fixture);
    const QString source = rules_fixture(fixture);
    QString missing;
    const QJsonObject before = openpyxl_rules(source, &missing);
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QString failure;
    QVERIFY2(WorkbookFiles::open_quietly(*_window, source, &failure), qPrintable(failure));
    const QString saved = _dir->filePath(QStringLiteral("saved.xlsx"));
    QVERIFY2(WorkbookFiles::save_quietly(*_window, saved, &failure), qPrintable(failure));
    const QJsonObject after = openpyxl_rules(saved, &missing);
    QCOMPARE(after.keys(), before.keys());
    for (const QString &sheet : before.keys()) {
        const QJsonArray was = before.value(sheet).toArray();
        const QJsonArray is = after.value(sheet).toArray();
        QCOMPARE(is.size(), was.size());
        for (int index = 0; index < was.size(); ++index) {
            QJsonObject one = was.at(index).toObject();
            QJsonObject other = is.at(index).toObject();
            // LibreOffice leaves out the formula a period is evaluated by; the saved rule has
            // the one other programs write.
            if (one.value("type") == "timePeriod" && one.value("formula").toArray().isEmpty()) {
                QVERIFY(!other.value("formula").toArray().isEmpty());
                other.insert("formula", one.value("formula"));
            }
            QVERIFY2(one == other,
                     qPrintable(sheet + ": " + compact(one) + "\nbecame " + compact(other)));
        }
    }
}

void TestConditionalFormats::kinds_the_library_lacks_are_written_as_read()
{
    // An icon set of a later version, a colour scale led by a formula, a rule kind nobody
    // knows yet and a priority far from 1 all come back as they were.
    SheetLayout layout;
    SheetLayout::ConditionalRule stars;
    stars.ranges = QStringLiteral("A1:A5");
    stars.type = QStringLiteral("iconSet");
    stars.icon_set = QStringLiteral("3Stars");
    stars.priority = 7;
    stars.thresholds = {{"percent", "0", true}, {"percentile", "40", false}, {"num", "4", true}};
    SheetLayout::ConditionalRule scale;
    scale.ranges = QStringLiteral("B1:B5 D1:D5");
    scale.type = QStringLiteral("colorScale");
    scale.priority = 3;
    scale.thresholds = {{"formula", "$C$1*2", true}, {"max", QString(), true}};
    scale.colors = QStringList{"FF112233", "FFAABBCC"};
    SheetLayout::ConditionalRule unknown;
    unknown.ranges = QStringLiteral("C1:C5");
    unknown.type = QStringLiteral("futureKind");
    unknown.priority = 12;
    unknown.formula = QStringLiteral("C1<>\"\"");
    unknown.fill_color = QStringLiteral("FFEB9C");
    layout.conditional_rules = {stars, scale, unknown};

    const QString path = _dir->filePath(QStringLiteral("rules.xlsx"));
    {
        XlsxWriter writer(path, {QStringLiteral("Лист1")});
        writer.add_sheet(QStringLiteral("Лист1"));
        writer.set_layout(layout);
        writer.write_text(0, 0, QStringLiteral("x"));
        writer.close();
    }
    const QVector<SheetLayout::ConditionalRule> rules
        = XlsxLayoutWriter::rules_in_order(XlsxReader::read(path).sheets.at(0).layout);
    QCOMPARE(rules.size(), 3);
    const SheetLayout::ConditionalRule &first = rules.at(0);
    QCOMPARE(first.ranges, scale.ranges);
    QCOMPARE(first.priority, 3);
    QCOMPARE(first.thresholds.at(0).type, QString("formula"));
    QCOMPARE(first.thresholds.at(0).value, QString("$C$1*2"));
    QCOMPARE(first.colors, scale.colors);
    const SheetLayout::ConditionalRule &second = rules.at(1);
    QCOMPARE(second.icon_set, QString("3Stars"));
    QCOMPARE(second.priority, 7);
    QCOMPARE(second.thresholds.size(), 3);
    QCOMPARE(second.thresholds.at(1).type, QString("percentile"));
    QVERIFY(!second.thresholds.at(1).gte);
    const SheetLayout::ConditionalRule &third = rules.at(2);
    QCOMPARE(third.type, QString("futureKind"));
    QCOMPARE(third.formula, unknown.formula);
    QCOMPARE(third.fill_color, QString("FFEB9C"));
    QCOMPARE(third.priority, 12);
}

QTEST_MAIN(TestConditionalFormats)
#include "tst_conditionalformats.moc"
