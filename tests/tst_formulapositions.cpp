#include "formula/formulapositions.h"

#include <QtTest>

#include <map>
#include <random>
#include <tuple>

// The positions of formula cells, whether a column keeps them as a list or a node per row, must
// answer as a plain map of positions would: after the first reading of the sheets, as formulas
// come and go, and whatever the order the positions are asked for in.
class TestFormulaPositions : public QObject
{
    Q_OBJECT

private slots:
    void answers_as_a_map_of_positions_data();
    void answers_as_a_map_of_positions();
};

namespace {

using Position = std::tuple<int, int, int>;

// Every position of every sheet, read down each column, up each column, then at random.
QString first_difference(const FormulaPositions &positions,
                         const std::map<Position, int> &expected,
                         const std::vector<std::pair<int, int>> &sizes,
                         std::mt19937 &random)
{
    const auto check = [&](int sheet, int row, int col) -> QString {
        const auto found = expected.find({sheet, row, col});
        const int want = found == expected.end() ? -1 : found->second;
        const int got = positions.at(sheet, row, col);
        if (got == want)
            return QString();
        return QStringLiteral("sheet %1 row %2 column %3: %4, not %5")
            .arg(sheet)
            .arg(row)
            .arg(col)
            .arg(got)
            .arg(want);
    };
    for (int sheet = 0; sheet < static_cast<int>(sizes.size()); ++sheet) {
        const auto [rows, columns] = sizes[static_cast<size_t>(sheet)];
        for (int col = 0; col < columns; ++col) {
            for (int row = 0; row < rows; ++row) {
                if (QString difference = check(sheet, row, col); !difference.isEmpty())
                    return QStringLiteral("down: ") + difference;
            }
            for (int row = rows - 1; row >= 0; --row) {
                if (QString difference = check(sheet, row, col); !difference.isEmpty())
                    return QStringLiteral("up: ") + difference;
            }
        }
        for (int i = 0; i < rows * columns; ++i) {
            const int row = std::uniform_int_distribution<int>(0, rows - 1)(random);
            const int col = std::uniform_int_distribution<int>(0, columns - 1)(random);
            if (QString difference = check(sheet, row, col); !difference.isEmpty())
                return QStringLiteral("at random: ") + difference;
        }
        // Each column's list, in order of rows.
        for (int col = 0; col < columns; ++col) {
            FormulaPositions::Rows listed;
            for (auto it = expected.lower_bound({sheet, 0, 0});
                 it != expected.end() && std::get<0>(it->first) == sheet; ++it) {
                if (std::get<2>(it->first) == col)
                    listed.emplace_back(std::get<1>(it->first), it->second);
            }
            if (positions.rows(sheet, col) != listed)
                return QStringLiteral("the list of sheet %1 column %2").arg(sheet).arg(col);
        }
    }
    return QString();
}

} // namespace

void TestFormulaPositions::answers_as_a_map_of_positions_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Formula cells found by the first reading, then added and taken away one by one, all in
    // the columns up to `busy_columns`.
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("busy_columns");

    QTest::newRow("a long sheet with a few formulas far apart") << 20000 << 4 << 6 << 3 << 2 << 4;
    QTest::newRow("formulas added to a sheet that had none, until a column is full of them")
        << 300 << 3 << 0 << 400 << 30 << 2;
    QTest::newRow("a column full of formulas thinned out to a few")
        << 200 << 2 << 300 << 10 << 280 << 1;
    QTest::newRow("columns dense from the start, edited") << 64 << 5 << 200 << 40 << 60 << 5;
    QTest::newRow("one row") << 1 << 6 << 2 << 3 << 3 << 6;
}

void TestFormulaPositions::answers_as_a_map_of_positions()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, read);
    QFETCH(int, added);
    QFETCH(int, removed);
    QFETCH(int, busy_columns);
    std::mt19937 random(7);
    const auto pick
        = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    // A second sheet of another size, whose formulas must stay apart from the first's.
    const std::vector<std::pair<int, int>> sizes{{rows, columns}, {rows / 2 + 1, columns + 1}};
    std::map<Position, int> expected;
    int next_node = 0;
    const auto random_position = [&] {
        const int sheet = pick(2);
        const auto [sheet_rows, sheet_columns] = sizes[static_cast<size_t>(sheet)];
        return Position{sheet, pick(sheet_rows), pick(std::min(busy_columns, sheet_columns))};
    };
    for (int i = 0; i < read; ++i)
        expected.emplace(random_position(), 0);
    FormulaPositions positions;
    // Whatever the positions held before is forgotten.
    positions.reset(sizes);
    positions.insert(1, 0, 0, 99);
    positions.reset(sizes);
    // Numbered as the first reading finds them: sheet by sheet, row by row, as the map orders
    // its positions.
    for (auto &[at, node] : expected) {
        node = next_node++;
        positions.append(std::get<0>(at), std::get<1>(at), std::get<2>(at), node);
    }
    positions.finish_appending();
    QCOMPARE(first_difference(positions, expected, sizes, random), QString());

    for (int i = 0; i < added; ++i) {
        const Position at = random_position();
        if (expected.count(at))
            continue;
        expected[at] = next_node;
        positions.insert(std::get<0>(at), std::get<1>(at), std::get<2>(at), next_node++);
        // Asked for between changes too: a search that ended somewhere must not mislead the next.
        const Position probe = random_position();
        const auto found = expected.find(probe);
        QCOMPARE(positions.at(std::get<0>(probe), std::get<1>(probe), std::get<2>(probe)),
                 found == expected.end() ? -1 : found->second);
    }
    QCOMPARE(first_difference(positions, expected, sizes, random), QString());

    for (int i = 0; i < removed && !expected.empty(); ++i) {
        auto it = expected.begin();
        std::advance(it, pick(static_cast<int>(expected.size())));
        positions.erase(std::get<0>(it->first), std::get<1>(it->first), std::get<2>(it->first));
        expected.erase(it);
    }
    QCOMPARE(first_difference(positions, expected, sizes, random), QString());
}

QTEST_MAIN(TestFormulaPositions)
#include "tst_formulapositions.moc"
