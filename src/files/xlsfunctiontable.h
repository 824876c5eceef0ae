#pragma once

#include <QString>

// The built-in functions of the legacy binary format by number, as formula tokens name them.
class XlsFunctionTable
{
public:
    // The function named by a number, or an empty text for one the format leaves unused. 255
    // stands for a function named by the call's first argument (add-ins, newer functions).
    static QString name(int number);
    // The number of arguments of a function called with a fixed count: -1 for one whose calls
    // give their own count, -2 for a number no cell formula calls with a fixed count.
    static int fixed_arguments(int number);
};
