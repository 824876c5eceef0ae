#include "files/repeatedtexts.h"

#include <QHash>
#include <QStringView>

namespace {

constexpr std::size_t recent_count = 1024;
// A round of lookups decides whether a column goes on looking: fewer than one find in sixteen
// does not pay for the lookups.
constexpr int round = 1024;
constexpr int finds_that_pay = round / 16;
// Lookups skipped by a column whose values did not repeat, before it tries once more.
constexpr int skipped = 64 * round;
// Columns beyond these are rare enough to keep no table.
constexpr int columns_kept = 256;

} // namespace

QString RepeatedTexts::share(int column, QLatin1String text)
{
    if (text.size() > longest)
        return QString(text);
    QChar wide[longest];
    for (int i = 0; i < text.size(); ++i)
        wide[i] = QLatin1Char(text.at(i));
    return share(column, QStringView(wide, text.size()));
}

QString RepeatedTexts::share(int column, QStringView text)
{
    if (column < 0 || column >= columns_kept || text.isEmpty() || text.size() > longest)
        return text.toString();
    if (std::size_t(column) >= _columns.size())
        _columns.resize(std::size_t(column) + 1);
    Column &kept = _columns[std::size_t(column)];
    if (kept.skipping > 0) {
        --kept.skipping;
        return text.toString();
    }
    if (kept.recent.empty())
        kept.recent.resize(recent_count);
    if (++kept.looked == round) {
        const bool pays = kept.found >= finds_that_pay;
        kept.looked = 0;
        kept.found = 0;
        if (!pays) {
            kept.skipping = skipped;
            kept.recent = std::vector<QString>();
            return text.toString();
        }
    }
    QString &slot = kept.recent[qHash(text) % recent_count];
    if (slot == text) {
        ++kept.found;
        return slot;
    }
    slot = text.toString();
    return slot;
}
