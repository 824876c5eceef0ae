#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of money over time: annuities, cash flows and depreciation.
class FinancialFunctions
{
public:
    static std::vector<FunctionEntry> entries();
};
