/*
 * Builds the records that a fill puts after a line of cells. When a series is asked for,
 * continue_line tries numbers, then name lists, then texts ending in digits, and the first that
 * accepts the whole line writes the continuation. Otherwise the line is repeated cyclically, each
 * formula rewritten by ReferenceRewriter for the distance its copy travels. Every branch starts
 * each output from a copy of the repeated cell's record, so its styles follow the line's pattern
 * and only the text and formula change.
 */
#include "app/fillseries.h"

#include "formula/numbertext.h"
#include "formula/referencerewriter.h"
#include "formula/typedvalue.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// A series' value written back as a cell's text: rounded to the 15 digits a double keeps, so
// that 0.1, 0.2 go on with 0.3 and not with the binary noise of the sum.
QString series_text(double value)
{
    // A 15-digit string drops the last binary digits: 0.1 + 0.2 is 0.30000000000000004, which
    // prints as 0.3 and reads back as 0.3.
    const double rounded = QString::number(value, 'g', 15).toDouble();
    return NumberText::display(rounded);
}

bool is_date(const CellRecord &record)
{
    const TypedValue::Kind kind = TypedValue::kind(record.styles.number_format());
    return kind == TypedValue::Kind::date || kind == TypedValue::Kind::date_time;
}

// The lists whose names go on one after another, each cycling from its end to its start.
const QVector<QStringList> &name_lists()
{
    static const QVector<QStringList> lists = {
        {QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
         QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
         QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
         QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")},
        {QStringLiteral("Янв"), QStringLiteral("Фев"), QStringLiteral("Мар"), QStringLiteral("Апр"),
         QStringLiteral("Май"), QStringLiteral("Июн"), QStringLiteral("Июл"), QStringLiteral("Авг"),
         QStringLiteral("Сен"), QStringLiteral("Окт"), QStringLiteral("Ноя"),
         QStringLiteral("Дек")},
        {QStringLiteral("Понедельник"), QStringLiteral("Вторник"), QStringLiteral("Среда"),
         QStringLiteral("Четверг"), QStringLiteral("Пятница"), QStringLiteral("Суббота"),
         QStringLiteral("Воскресенье")},
        {QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"), QStringLiteral("Чт"),
         QStringLiteral("Пт"), QStringLiteral("Сб"), QStringLiteral("Вс")},
        {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
         QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
         QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
         QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")},
        {QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
         QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
         QStringLiteral("Sunday")},
    };
    return lists;
}

// A name written as the example is: all capitals, all small letters, or as the list has it.
QString cased_like(const QString &name, const QString &example)
{
    // Only a text with a letter counts as capitals or small letters: "МАЙ" gives capitals, "май"
    // small letters, and "Май" or a text without letters keeps the list's casing.
    if (example == example.toUpper() && example != example.toLower())
        return name.toUpper();
    if (example == example.toLower() && example != example.toUpper())
        return name.toLower();
    return name;
}

} // namespace

QVector<CellRecord> FillSeries::continue_line(
    const QVector<CellRecord> &line, int count, int row_step, int column_step, bool series)
{
    QVector<CellRecord> out;
    // An empty line or a count of zero or less gives no records.
    if (line.isEmpty() || count <= 0)
        return out;
    // The order decides what a line is: one that reads as numbers is never taken as names or
    // numbered texts.
    if (series
        && (_continue_numbers(line, count, &out) || _continue_names(line, count, &out)
            || _continue_numbered_texts(line, count, &out)))
        return out;
    out.reserve(count);
    const int size = line.size();
    // Each formula of the line is read once for all its copies: a fill down a column makes
    // thousands of one formula.
    std::vector<std::vector<std::optional<QString>>> moved(static_cast<size_t>(size));
    for (int j = 0; j < size; ++j) {
        if (line.at(j).formula.isEmpty())
            continue;
        std::vector<std::pair<int, int>> steps;
        // One step per copy of cell j: its copies stand at positions j, j + size, j + 2 * size and
        // so on.
        steps.reserve(static_cast<size_t>(count / size + 1));
        // The copy stands this many cells further along than the cell it repeats.
        for (int k = j; k < count; k += size) {
            // With a 3-cell line, copy k = 4 repeats cell 1 and stands at line position 3 + 4 = 7,
            // so it moved 7 - 1 = 6 cells.
            const int distance = size + k - k % size;
            steps.emplace_back(distance * row_step, distance * column_step);
        }
        moved[static_cast<size_t>(j)]
            = ReferenceRewriter::move_relative_steps(line.at(j).formula, steps);
    }
    for (int k = 0; k < count; ++k) {
        CellRecord record = line.at(k % size);
        if (!record.formula.isEmpty()) {
            // The n-th copy of cell j is the n-th step pushed for it, so index k / size finds its
            // formula; an empty entry keeps the original formula.
            std::optional<QString> &formula
                = moved[static_cast<size_t>(k % size)][static_cast<size_t>(k / size)];
            if (formula)
                record.formula = std::move(*formula);
            // A formula cell's text is its formula.
            record.text = record.formula;
        }
        out.append(std::move(record));
    }
    return out;
}

bool FillSeries::_continue_numbers(const QVector<CellRecord> &line,
                                   int count,
                                   QVector<CellRecord> *out)
{
    QVector<double> values;
    for (const CellRecord &record : line) {
        // Any formula or blank cell means the line is no numeric series.
        if (!record.formula.isEmpty() || record.text.trimmed().isEmpty())
            return false;
        const std::optional<double> value = NumberText::read(record.text);
        if (!value || !std::isfinite(*value))
            return false;
        values.append(*value);
    }
    // One number stays as it is, as spreadsheets copy it; one date goes on by day.
    double step = 0;
    if (values.size() == 1) {
        if (!is_date(line.first()))
            return false;
        step = 1;
    } else {
        // Evenly from the first to the last: exact for every series that is one.
        step = (values.last() - values.first()) / double(values.size() - 1);
    }
    const int size = values.size();
    for (int k = 0; k < count; ++k) {
        CellRecord record = line.at(k % size);
        // Copy k stands at line position size + k and is measured from the first cell: values 1, 2
        // give 1 + 1 * 2 = 3, then 4.
        record.text = series_text(values.first() + step * double(size + k));
        out->append(std::move(record));
    }
    return true;
}

bool FillSeries::_continue_names(const QVector<CellRecord> &line,
                                 int count,
                                 QVector<CellRecord> *out)
{
    // Lists are tried in order and the first holding every cell's text wins, so "Май", found in
    // both month lists, takes the full names.
    for (const QStringList &names : name_lists()) {
        QVector<int> positions;
        for (const CellRecord &record : line) {
            if (!record.formula.isEmpty())
                break;
            const QString text = record.text.trimmed();
            // A case-insensitive search of the trimmed text; at ends at -1 when the name is not in
            // the list.
            int at = names.size() - 1;
            while (at >= 0 && names.at(at).compare(text, Qt::CaseInsensitive) != 0)
                --at;
            if (at < 0)
                break;
            positions.append(at);
        }
        // A break above leaves fewer positions than cells, and the list is passed over.
        if (positions.size() != line.size())
            continue;
        const int length = names.size();
        // The step comes from the first two cells alone, wrapped into 0 to length - 1: Пятница
        // then Понедельник in the 7-day list gives (0 - 4) % 7 = -4, + 7 = 3, so the fill goes on
        // with Четверг, Воскресенье.
        const int step = positions.size() == 1
                             ? 1
                             : ((positions[1] - positions[0]) % length + length) % length;
        const int size = positions.size();
        for (int k = 0; k < count; ++k) {
            CellRecord record = line.at(k % size);
            // Counted from the last cell, in 64 bits so step * (k + 1) does not overflow on long
            // fills; Декабрь with step 1 gives (11 + 1) % 12 = 0, Январь.
            const int at = int((qint64(positions.last()) + qint64(step) * (k + 1)) % length);
            // Every output takes the casing of the line's first cell.
            record.text = cased_like(names.at(at), line.first().text.trimmed());
            out->append(std::move(record));
        }
        return true;
    }
    return false;
}

bool FillSeries::_continue_numbered_texts(const QVector<CellRecord> &line,
                                          int count,
                                          QVector<CellRecord> *out)
{
    // The greedy first group ends at the last non-digit, so the second takes 1 to 9 trailing
    // digits: "Пункт 12" splits into "Пункт " and "12", while a text of digits alone does not
    // match.
    static const QRegularExpression numbered(QStringLiteral("^(.*\\D)(\\d{1,9})$"));
    QString prefix;
    QVector<qint64> numbers;
    for (const CellRecord &record : line) {
        const QRegularExpressionMatch match = numbered.match(record.text);
        // A number is no text: one alone is copied.
        if (!record.formula.isEmpty() || !match.hasMatch() || NumberText::read(record.text))
            return false;
        // Every cell must share the first cell's prefix, or the line is no numbered series.
        if (numbers.isEmpty())
            prefix = match.captured(1);
        else if (match.captured(1) != prefix)
            return false;
        // Leading zeros go: "Пункт 01" continues with "Пункт 2".
        numbers.append(match.captured(2).toLongLong());
    }
    // A prefix made only of spaces is refused.
    if (prefix.trimmed().isEmpty())
        return false;
    // "Пункт 1", "Пункт 3" give step 2, going on with 5 and 7.
    const qint64 step = numbers.size() == 1 ? 1 : numbers[1] - numbers[0];
    const int size = numbers.size();
    for (int k = 0; k < count; ++k) {
        CellRecord record = line.at(k % size);
        const qint64 number = numbers.last() + step * (k + 1);
        // A number below zero is written as 0: "Этап 2", "Этап 1" go on with "Этап 0", "Этап 0".
        record.text = prefix + QString::number(std::max<qint64>(number, 0));
        out->append(std::move(record));
    }
    return true;
}
