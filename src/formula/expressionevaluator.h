#pragma once

#include <QString>

#include <optional>

// The arithmetic evaluator that a formula's final expression is handed to.
class ExpressionEvaluator
{
public:
    // The value of the expression, or nothing when it cannot be evaluated.
    std::optional<double> evaluate(const QString &expression) const;
};
