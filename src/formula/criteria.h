#pragma once

#include "formula/formulavalue.h"

#include <QString>
#include <QStringView>

// A condition of SUMIF, COUNTIF and their kin: a value, or a text with an optional leading
// comparison (=, <>, <, >, <=, >=) before a number, TRUE or FALSE, or a text in which * stands for
// any run of characters, ? for any one character and ~ takes the next one literally. Texts
// compare ignoring letter case.
class Criteria
{
public:
    explicit Criteria(const FormulaValue &criterion);

    bool matches(const FormulaValue &cell) const;

    // Whether a whole text matches a pattern of * ? and ~, the pattern case-folded already.
    static bool wildcard_match(QStringView folded_pattern, QStringView folded_text);
    static bool has_wildcards(QStringView text);

private:
    enum class Compare : std::uint8_t { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };
    enum class Kind : std::uint8_t { Number, Boolean, Text, Empty, Error };

    bool compare(int order) const;

    Compare _compare = Compare::Equal;
    Kind _kind = Kind::Empty;
    double _number = 0;
    QString _text;
    bool _wildcards = false;
};
