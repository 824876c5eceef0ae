#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of lookups and references: tables searched, cells picked, references built.
class LookupFunctions
{
public:
    static std::vector<FunctionEntry> entries();
};
