#include "formula/expressionevaluator.h"

std::optional<double> ExpressionEvaluator::evaluate(const QString &) const
{
    return std::nullopt;
}
