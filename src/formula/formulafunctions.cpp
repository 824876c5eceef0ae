/*
 * Joins every function family's table into one list, built once on first use, and indexes it by
 * upper-case name. find turns a name into the index that the other methods take. The flag queries
 * accept -1 from find as "no flags", but file_name and call need a valid index.
 */
#include "formula/formulafunctions.h"

#include "formula/datefunctions.h"
#include "formula/engineeringfunctions.h"
#include "formula/financialfunctions.h"
#include "formula/functioncall.h"
#include "formula/informationfunctions.h"
#include "formula/logicalfunctions.h"
#include "formula/lookupfunctions.h"
#include "formula/mathfunctions.h"
#include "formula/statisticsfunctions.h"
#include "formula/textfunctions.h"

#include <QHash>

namespace {

struct Library
{
    std::vector<FunctionEntry> entries;
    // Maps each function's name to its position in entries.
    QHash<QString, int> by_name;

    Library()
    {
        for (const auto &family :
             {MathFunctions::entries(), StatisticsFunctions::entries(), TextFunctions::entries(),
              DateFunctions::entries(), LookupFunctions::entries(), LogicalFunctions::entries(),
              InformationFunctions::entries(), FinancialFunctions::entries(),
              EngineeringFunctions::entries()})
            entries.insert(entries.end(), family.begin(), family.end());
        for (size_t i = 0; i < entries.size(); ++i) {
            const QString name = QLatin1String(entries[i].name);
            // Names must be unique across all families; without the assertion QHash::insert keeps
            // the later entry.
            Q_ASSERT(!by_name.contains(name));
            by_name.insert(name, static_cast<int>(i));
        }
    }
};

const Library &library()
{
    // A function-local static, so it is built on the first call and only once, even across
    // threads.
    static const Library built;
    return built;
}

bool has_flag(int function, std::uint16_t flag)
{
    // A negative index, such as -1 from find, reads as having no flags.
    return function >= 0 && (library().entries[static_cast<size_t>(function)].flags & flag) != 0;
}

} // namespace

int FormulaFunctions::find(QStringView name)
{
    // Both prefixes are six characters long; they are tried in order, so "_xlfn._xlws.SORT" loses
    // both and becomes "SORT".
    for (const char *prefix : {"_xlfn.", "_xlws."}) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            name = name.mid(6);
    }
    // Upper-casing makes the lookup ignore letter case; an unknown name gives -1.
    return library().by_name.value(name.toString().toUpper(), -1);
}

QString FormulaFunctions::file_name(int function)
{
    const FunctionEntry &entry = library().entries[static_cast<size_t>(function)];
    const QString name = QLatin1String(entry.name);
    // Puts back the prefix that find strips, so "CONCAT" is written as "_xlfn.CONCAT".
    if (entry.flags & FunctionEntry::Newer)
        return QStringLiteral("_xlfn.") + name;
    return name;
}

bool FormulaFunctions::is_subtotal(int function)
{
    return has_flag(function, FunctionEntry::SubtotalLike);
}

bool FormulaFunctions::takes_arrays(int function)
{
    return has_flag(function, FunctionEntry::TakesArrays);
}

bool FormulaFunctions::is_volatile(int function)
{
    return has_flag(function, FunctionEntry::Volatile);
}

FormulaFunctions::Shows FormulaFunctions::shows(int function)
{
    // The first matching flag wins, in the order date, time, date-time.
    if (has_flag(function, FunctionEntry::ReturnsDate))
        return Shows::Date;
    if (has_flag(function, FunctionEntry::ReturnsTime))
        return Shows::Time;
    if (has_flag(function, FunctionEntry::ReturnsDateTime))
        return Shows::DateTime;
    return Shows::Nothing;
}

std::vector<QString> FormulaFunctions::names()
{
    std::vector<QString> out;
    for (const FunctionEntry &entry : library().entries)
        out.push_back(QLatin1String(entry.name));
    return out;
}

FormulaValue
FormulaFunctions::call(int function, std::vector<FormulaValue> &arguments, CellSource &source)
{
    const FunctionEntry &entry = library().entries[static_cast<size_t>(function)];
    const int count = static_cast<int>(arguments.size());
    // An argument count outside min..max gives #VALUE! without running the function.
    if (count < entry.min || count > entry.max)
        return FormulaValue::error(FormulaValue::Error::Value);
    FunctionCall call(arguments, source);
    return entry.apply(call);
}
