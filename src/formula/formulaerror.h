#pragma once

#include <stdexcept>

// A failure inside a formula; what() is its internal code ("#REF!", "#NAME?"), never shown: every
// failure shows as "#ERROR!".
class FormulaError : public std::runtime_error
{
public:
    explicit FormulaError(const char *code)
        : std::runtime_error(code)
    {}
};
