#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of dates and times as serial numbers of the 1900 system.
class DateFunctions
{
public:
    static std::vector<FunctionEntry> entries();
};
