#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of information on a value or a cell: its kind, its error, its parity.
class InformationFunctions
{
public:
    static std::vector<FunctionEntry> entries();
};
