#pragma once

#include "formula/functioncall.h"

#include <vector>

// The functions of statistics: totals and counts, conditional totals, spreads, ranks, percentiles
// and distributions.
class StatisticsFunctions
{
public:
    static std::vector<FunctionEntry> entries();

    // The totals that SUBTOTAL picks by number, over the arguments from `from` on.
    enum class Total { Sum, Average, Min, Max, Count, CountA, Product, StDev, StDevP, Var, VarP };
    static FormulaValue
    total(Total kind, FunctionCall &call, size_t from, bool skip_subtotals = false);
    // The regularized lower incomplete gamma P(a, x) and beta I_x(a, b), and the inverse of the
    // standard normal distribution, which other families' distributions share.
    static double gamma_p(double a, double x);
    static double beta_i(double x, double a, double b);
    static double normal_inverse(double p);
};
