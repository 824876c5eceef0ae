/*
 * Builds and reads the values formulas compute with. Each factory sets the kind and fills only the
 * member that kind uses; booleans and error codes live in the number slot, so as_boolean and
 * error_code read them back from there. The error table and the Error enum share one order, which
 * lets error_text index by code and error_from_text turn a position back into a code.
 */
#include "formula/formulavalue.h"

#include "formula/numbertext.h"

namespace {

// Listed in the Error enum's order: each text's position is its code's number, so a new code needs
// its text at the same place.
const char *const error_texts[]
    = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA"};

} // namespace

FormulaValue FormulaValue::number(double value)
{
    FormulaValue result;
    result._kind = Kind::Number;
    result._number = value;
    return result;
}

FormulaValue FormulaValue::text(QString value)
{
    FormulaValue result;
    result._kind = Kind::Text;
    result._text = std::move(value);
    return result;
}

FormulaValue FormulaValue::boolean(bool value)
{
    FormulaValue result;
    result._kind = Kind::Boolean;
    // Stored as 1 or 0, so as_number gives TRUE as 1 and == compares booleans through the number
    // slot.
    result._number = value ? 1 : 0;
    return result;
}

FormulaValue FormulaValue::error(Error code)
{
    FormulaValue result;
    result._kind = Kind::Error;
    result._number = static_cast<double>(code);
    return result;
}

FormulaValue FormulaValue::reference(const Area &area)
{
    FormulaValue result;
    result._kind = Kind::Reference;
    result._area = area;
    return result;
}

FormulaValue FormulaValue::array(std::shared_ptr<const Array> items)
{
    FormulaValue result;
    result._kind = Kind::Array;
    result._array = std::move(items);
    return result;
}

QString FormulaValue::error_text(Error code)
{
    return QString::fromLatin1(error_texts[static_cast<int>(code)]);
}

bool FormulaValue::error_from_text(QStringView text, Error *code)
{
    for (int i = 0; i < static_cast<int>(std::size(error_texts)); ++i) {
        // Matches the whole text in any letter case, so "#n/a" yields NA; the matching position
        // becomes the code.
        if (text.compare(QLatin1String(error_texts[i]), Qt::CaseInsensitive) == 0) {
            *code = static_cast<Error>(i);
            return true;
        }
    }
    return false;
}

FormulaValue FormulaValue::from_cell_text(const QString &text)
{
    // An empty text is an empty value, not an empty text.
    if (text.isEmpty())
        return {};
    if (const auto value = NumberText::read(text))
        return number(*value);
    if (text.size() == 4 && text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return boolean(true);
    if (text.size() == 5 && text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return boolean(false);
    Error code;
    // Only a text starting with "#" is looked up, and only an exact error text counts: "#DIV/0!x"
    // stays a text.
    if (text.startsWith(QLatin1Char('#')) && error_from_text(text, &code))
        return error(code);
    return FormulaValue::text(text);
}

QString FormulaValue::display() const
{
    switch (_kind) {
    case Kind::Empty:
        // An empty value shows as 0.
        return QStringLiteral("0");
    case Kind::Number:
        return NumberText::display(_number);
    case Kind::Text:
        return _text;
    case Kind::Boolean:
        return _number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Error:
    case Kind::Reference:
    case Kind::Array:
        break;
    }
    return QStringLiteral("#ERROR!");
}

bool FormulaValue::operator==(const FormulaValue &other) const
{
    if (_kind != other._kind)
        return false;
    switch (_kind) {
    case Kind::Empty:
        return true;
    case Kind::Text:
        return _text == other._text;
    case Kind::Reference:
        return _area.sheet == other._area.sheet && _area.top == other._area.top
               && _area.left == other._area.left && _area.bottom == other._area.bottom
               && _area.right == other._area.right;
    case Kind::Array:
        // Compares the shared pointers, so two arrays are equal only when they share one item
        // list, not merely when their items match.
        return _array == other._array;
    default:
        // Number, Boolean and Error compare their number slot; the second test makes NaN equal to
        // NaN, which a plain == would not.
        return _number == other._number || (_number != _number && other._number != other._number);
    }
}
