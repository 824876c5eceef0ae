#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of logic: conditions and their combinations.
class LogicalFunctions
{
public:
    static std::vector<FunctionEntry> entries();
};
