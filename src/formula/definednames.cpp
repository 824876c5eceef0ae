/*
 * Holds a workbook's defined names and answers formula lookups on them, and judges whether a text
 * may become a new name. The constructor keeps the names in their given order, fills a lower-case
 * index from each spelling to every position holding it, and parses each name's formula once into
 * a tree at the same position. find, defines and spelt all go through that index, and tree reads
 * the parsed formulas by position. refusal is static and tests a candidate against the naming
 * rules, ending with cell addresses, TRUE/FALSE and function names.
 */
#include "formula/definednames.h"

#include "cells/sheetlimits.h"
#include "formula/formulafunctions.h"
#include "formula/formulaparser.h"

#include <QChar>

namespace {

bool is_letter(QChar c)
{
    return c.isLetter();
}

// Letters then digits within the grid's bounds: a cell as A1 names it.
bool reads_as_a1(const QString &name)
{
    int i = 0;
    qint64 column = 0;
    // Only ASCII letters count toward the column, read in base 26 with A as 1: "AB" gives 1*26 + 2
    // = 28. The loop stops as soon as the column passes the sheet's width, so a long run of
    // letters cannot overflow.
    while (i < name.size() && name[i].unicode() < 0x80 && name[i].isLetter()) {
        column = column * 26 + (name[i].toUpper().unicode() - 'A' + 1);
        if (column > SheetLimits::max_columns)
            return false;
        ++i;
    }
    // A name with no letters, or with nothing after them, is not an address: "12" and "ABC" both
    // fall through here.
    if (i == 0 || i == name.size())
        return false;
    qint64 row = 0;
    for (int j = i; j < name.size(); ++j) {
        // Every character after the letters must be an ASCII digit; "A1B" stops at the B and is
        // not an address.
        if (!name[j].isDigit() || name[j].unicode() >= 0x80)
            return false;
        row = row * 10 + name[j].digitValue();
        if (row > SheetLimits::max_rows)
            return false;
    }
    // Row 0 does not exist, so "A0" and "B00" are still usable as names.
    return row >= 1;
}

// R, C, R1, C1, R1C1, RC, R[1]C[-1] and the like: a cell or a line as R1C1 names it.
bool reads_as_r1c1(const QString &name)
{
    const QString upper = name.toUpper();
    int i = 0;
    // Reads one letter and any digits after it, moving the shared position i. It returns false,
    // and moves nothing, when that letter is not next.
    auto part = [&](QChar letter) {
        if (i >= upper.size() || upper[i] != letter)
            return false;
        ++i;
        while (i < upper.size() && upper[i].isDigit())
            ++i;
        return true;
    };
    const bool row = part(QLatin1Char('R'));
    const bool column = part(QLatin1Char('C'));
    // Both parts are optional, but at least one must be present and they must use up the whole
    // text. "RC" and "R2C3" pass, while "Rate" stops at "A" after R and is refused here.
    return (row || column) && i == upper.size();
}

} // namespace

DefinedNames::DefinedNames(QVector<DefinedName> names)
    : _names(std::move(names))
{
    // _trees runs in parallel with _names, so a name and its tree share an index. A formula that
    // does not parse leaves a null entry at that position.
    _trees.resize(static_cast<size_t>(_names.size()));
    for (int i = 0; i < _names.size(); ++i) {
        // The key is lower case so lookups ignore case. Names that differ only by scope share a
        // key, and their indexes stay in input order.
        _by_name[_names[i].name.toLower()].push_back(i);
        // Each stored formula is parsed with '=' put in front of it.
        if (auto tree = FormulaParser::parse_formula(QLatin1Char('=') + _names[i].formula))
            _trees[static_cast<size_t>(i)] = std::make_unique<const FormulaTree>(std::move(*tree));
    }
}

int DefinedNames::find(QStringView name, QStringView sheet) const
{
    const auto found = _by_name.constFind(name.toString().toLower());
    if (found == _by_name.constEnd())
        return -1;
    int workbook = -1;
    // A name scoped to the given sheet wins at once. A workbook-scoped name is only remembered, so
    // the last one in input order is the fallback. With an empty sheet, only workbook names can
    // match.
    for (const int index : *found) {
        const QString &scope = _names[index].scope;
        if (scope.isEmpty())
            workbook = index;
        else if (!sheet.isEmpty() && scope.compare(sheet, Qt::CaseInsensitive) == 0)
            return index;
    }
    return workbook;
}

bool DefinedNames::defines(QStringView name) const
{
    return _by_name.contains(name.toString().toLower());
}

std::vector<int> DefinedNames::spelt(QStringView name) const
{
    return _by_name.value(name.toString().toLower());
}

const FormulaTree *DefinedNames::tree(int index) const
{
    // Any index outside the names, including the -1 from find, yields null instead of reading past
    // the vector.
    if (index < 0 || index >= static_cast<int>(_trees.size()))
        return nullptr;
    return _trees[static_cast<size_t>(index)].get();
}

QString DefinedNames::refusal(const QString &name)
{
    // The checks run in a fixed order and the first failure is the one reported. An empty or
    // overlong name therefore never reaches the character checks.
    if (name.isEmpty())
        return QStringLiteral("Имя не может быть пустым.");
    if (name.size() > 255)
        return QStringLiteral("Имя длиннее 255 знаков.");
    const QChar first = name.front();
    // is_letter accepts any Unicode letter here, so a name may start with a non-Latin letter.
    if (!is_letter(first) && first != QLatin1Char('_') && first != QLatin1Char('\\'))
        return QStringLiteral("Имя должно начинаться с буквы, знака подчёркивания или обратной "
                              "косой черты.");
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('.')
            && c != QLatin1Char('\\'))
            return QStringLiteral("Имя может содержать только буквы, цифры, точки и знаки "
                                  "подчёркивания.");
    }
    // The address tests come after the character checks, so they only see letters, digits, dots,
    // underscores and backslashes. Examples: "AB12" and "R1C1" are refused, and the letter case
    // makes no difference.
    if (reads_as_a1(name) || reads_as_r1c1(name))
        return QStringLiteral("Имя «%1» совпадает с адресом ячейки.").arg(name);
    if (name.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Имя «%1» совпадает с логическим значением.").arg(name);
    // A name spelt like a known function is refused, because a formula using it would be
    // ambiguous.
    if (FormulaFunctions::find(name) >= 0)
        return QStringLiteral("Имя «%1» совпадает с названием функции.").arg(name);
    return QString();
}
