#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

// A value inside a formula: empty, a number, a text, a boolean or an error with its code, and
// while a formula is being computed also a reference to a rectangle of cells or an array.
class FormulaValue
{
public:
    enum class Kind : std::uint8_t { Empty, Number, Text, Boolean, Error, Reference, Array };
    // The error codes other spreadsheet programs know, in the order of their ERROR.TYPE numbers.
    enum class Error : std::uint8_t { Null, DivZero, Value, Ref, Name, Num, NA, GettingData };

    // A rectangle of cells; sheet -1 is the formula's own sheet. Bounds are inclusive and may reach
    // beyond the sheet, where cells read empty.
    struct Area
    {
        int sheet;
        int top;
        int left;
        int bottom;
        int right;
        int rows() const { return bottom - top + 1; }
        int columns() const { return right - left + 1; }
    };
    struct Array
    {
        int rows = 0;
        int columns = 0;
        std::vector<FormulaValue> items;
        const FormulaValue &at(int row, int col) const
        {
            return items[static_cast<size_t>(row) * static_cast<size_t>(columns)
                         + static_cast<size_t>(col)];
        }
    };

    FormulaValue() = default;
    static FormulaValue number(double value);
    static FormulaValue text(QString value);
    static FormulaValue boolean(bool value);
    static FormulaValue error(Error code);
    static FormulaValue reference(const Area &area);
    static FormulaValue array(std::shared_ptr<const Array> items);

    Kind kind() const { return _kind; }
    bool is_empty() const { return _kind == Kind::Empty; }
    bool is_number() const { return _kind == Kind::Number; }
    bool is_text() const { return _kind == Kind::Text; }
    bool is_boolean() const { return _kind == Kind::Boolean; }
    bool is_error() const { return _kind == Kind::Error; }
    bool is_reference() const { return _kind == Kind::Reference; }
    bool is_array() const { return _kind == Kind::Array; }

    double as_number() const { return _number; }
    bool as_boolean() const { return _number != 0; }
    Error error_code() const { return static_cast<Error>(_number); }
    const QString &as_text() const { return _text; }
    const Area &area() const { return _area; }
    const Array &items() const { return *_array; }

    // The code as the files and the user write it, "#DIV/0!"; and back, nothing when unknown.
    static QString error_text(Error code);
    static bool error_from_text(QStringView text, Error *code);

    // The kind of a cell that holds a plain text and no formula: empty, a number when the text
    // reads as one, TRUE and FALSE in any letter case, an error code, otherwise a text.
    static FormulaValue from_cell_text(const QString &text);

    // The text a cell shows for a formula's value: numbers by the display form, booleans TRUE and
    // FALSE, texts as they are. Errors show "#ERROR!", whatever their code.
    QString display() const;

    bool operator==(const FormulaValue &other) const;

private:
    Kind _kind = Kind::Empty;
    double _number = 0;
    QString _text;
    Area _area = {};
    std::shared_ptr<const Array> _array;
};
