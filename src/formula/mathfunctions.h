#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of maths and trigonometry: totals, rounding, powers, angles, combinatorics and
// matrices.
class MathFunctions
{
public:
    static std::vector<FunctionEntry> entries();
};
