#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// The arithmetic evaluator that a formula's final expression is handed to: + - * / with the usual
// precedence and left association, unary signs, parentheses, decimal numbers with an optional
// exponent, and the words inf and nan. Everything runs in double precision; division by zero and
// any text it cannot read are failures. Parsing uses explicit stacks, never recursion, and
// parentheses may nest at most max_nesting deep, so no input can exhaust the call stack.
class ExpressionEvaluator
{
public:
    static constexpr int max_nesting = 1000;

    // A span of the text that stands for a number supplied later, as slot `slot` of run().
    struct Hole
    {
        qsizetype start;
        qsizetype length;
        int slot;
    };

    // An expression read once and computed many times, with its holes filled each time.
    class Program
    {
    public:
        std::optional<double> run(const double *slots) const;
        bool uses_slots() const { return _uses_slots; }

    private:
        friend class ExpressionEvaluator;
        enum class Code : std::uint8_t { Constant, Slot, Negate, Add, Subtract, Multiply, Divide };
        struct Op
        {
            Code code;
            int slot;
            double value;
        };
        std::vector<Op> _ops;
        int _max_stack = 0;
        bool _uses_slots = false;
    };

    // The value of the expression, or nothing when it cannot be evaluated.
    std::optional<double> evaluate(const QString &expression) const;
    std::optional<double> evaluate(QStringView expression) const;

    // Reads the expression, each hole taking the place of one number. Holes must be sorted by
    // start and must not overlap. Nothing when the text is no expression.
    static std::optional<Program> compile(QStringView text, const std::vector<Hole> &holes = {});

    // The blanks allowed between the parts of an expression.
    static bool is_blank(ushort c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }
};
