#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of texts: lengths, parts, case, joins, searches and numbers shown as text.
class TextFunctions
{
public:
    static std::vector<FunctionEntry> entries();
};
