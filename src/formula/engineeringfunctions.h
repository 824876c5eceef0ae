#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of engineering: numbers in other bases, bits, complex numbers and units.
class EngineeringFunctions
{
public:
    static std::vector<FunctionEntry> entries();
};
