/*
 * Turns arithmetic text into a flat postfix program and runs that program on a stack of doubles.
 * compile reads the text once, left to right. A flag records whether an operand or an operator
 * comes next. Numbers, inf, nan and holes go straight into the program. Operators wait on an
 * operator stack until an operator of lower precedence, a closing parenthesis or the end of the
 * text releases them. A hole is a span of the text that compiles to a Slot op, which reads its
 * value from the array given to run. evaluate compiles without holes and runs at once. While
 * emitting, compile tracks the deepest value stack the program will reach, so run can size its
 * storage before it starts.
 */
#include "formula/expressionevaluator.h"

#include "formula/numbertext.h"

#include <cmath>
#include <limits>

namespace {

bool is_ascii_digit(ushort c)
{
    return c >= '0' && c <= '9';
}

bool is_word_char(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_ascii_digit(c);
}

// Unary minus waits on the operator stack as 'n' and outranks * and /, so in -2*3 the 2 is negated
// before the multiply. '(' ranks 0, but every popping loop stops at '(' before its rank matters.
int precedence(char op)
{
    switch (op) {
    case 'n':
        return 3;
    case '*':
    case '/':
        return 2;
    case '+':
    case '-':
        return 1;
    default:
        return 0;
    }
}

} // namespace

std::optional<double> ExpressionEvaluator::evaluate(const QString &expression) const
{
    return evaluate(QStringView(expression));
}

std::optional<double> ExpressionEvaluator::evaluate(QStringView expression) const
{
    const auto program = compile(expression);
    if (!program)
        return std::nullopt;
    // With no holes the program holds no Slot op, so run never reads the null slots pointer.
    return program->run(nullptr);
}

std::optional<ExpressionEvaluator::Program>
ExpressionEvaluator::compile(QStringView text, const std::vector<Hole> &holes)
{
    using Code = Program::Code;
    Program program;
    std::vector<char> operators;
    int depth = 0;
    int stack = 0;
    bool expect_operand = true;
    size_t next_hole = 0;
    const qsizetype size = text.size();
    qsizetype i = 0;
    program._ops.reserve(static_cast<size_t>(size / 2 + 2));

    // Negate replaces the top value and leaves the depth alone, so it returns before the
    // decrement. Each binary op pops two values and pushes one, a net change of -1. The counter
    // follows the depth run will reach.
    auto emit = [&](char op) {
        switch (op) {
        case 'n':
            program._ops.push_back({Code::Negate, 0, 0});
            return;
        case '+':
            program._ops.push_back({Code::Add, 0, 0});
            break;
        case '-':
            program._ops.push_back({Code::Subtract, 0, 0});
            break;
        case '*':
            program._ops.push_back({Code::Multiply, 0, 0});
            break;
        default:
            program._ops.push_back({Code::Divide, 0, 0});
            break;
        }
        --stack;
    };
    // Each operand deepens the stack by one. _max_stack keeps the highest depth reached, so run
    // never writes past the storage it sizes from it.
    auto push_operand = [&](Program::Op op) {
        program._ops.push_back(op);
        program._max_stack = std::max(program._max_stack, ++stack);
    };
    // Holes are used strictly in order through next_hole, which is why they must be sorted by
    // start.
    auto hole_here = [&]() { return next_hole < holes.size() && holes[next_hole].start == i; };
    // Number and word scanning must stop where a hole begins.
    auto limit = [&]() { return next_hole < holes.size() ? holes[next_hole].start : size; };

    while (true) {
        while (i < size && !hole_here() && is_blank(text[i].unicode()))
            ++i;
        if (i >= size)
            break;
        // In operand position a run of signs and blanks is read first, and each '-' flips the
        // sign: "--3" ends with no negation and "-+3" with one.
        if (expect_operand) {
            bool negate = false;
            while (i < size && !hole_here()) {
                const ushort c = text[i].unicode();
                if (c == '-')
                    negate = !negate;
                else if (c != '+' && !is_blank(c))
                    break;
                ++i;
            }
            // Two negations cancel exactly, also for the sign of zero and of NaN.
            if (negate)
                operators.push_back('n');
            // Text that ends on a sign, such as "2*-", has no operand and fails.
            if (i >= size)
                return std::nullopt;
            // A hole stands for a whole operand: its span is skipped and a Slot op takes its
            // place.
            if (hole_here()) {
                push_operand({Code::Slot, holes[next_hole].slot, 0});
                program._uses_slots = true;
                i += holes[next_hole].length;
                ++next_hole;
                expect_operand = false;
                continue;
            }
            const ushort c = text[i].unicode();
            if (c == '(') {
                if (++depth > max_nesting)
                    return std::nullopt;
                operators.push_back('(');
                ++i;
                continue;
            }
            // A number or word stops where the next hole begins, so text directly before a hole
            // cannot run into it.
            const qsizetype end = limit();
            // Digits, an optional fraction and an optional exponent. An 'e' with no digits after
            // it is left unread, so "1e" fails at the word check below, while "1e+5" reads whole.
            if (is_ascii_digit(c) || c == '.') {
                const qsizetype start = i;
                while (i < end && is_ascii_digit(text[i].unicode()))
                    ++i;
                if (i < end && text[i] == QLatin1Char('.')) {
                    ++i;
                    while (i < end && is_ascii_digit(text[i].unicode()))
                        ++i;
                }
                if (i < end && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
                    qsizetype j = i + 1;
                    if (j < end && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
                        ++j;
                    if (j < end && is_ascii_digit(text[j].unicode())) {
                        while (j < end && is_ascii_digit(text[j].unicode()))
                            ++j;
                        i = j;
                    }
                }
                // A number that runs into a letter, digit or second point is rejected, e.g. "2x"
                // or "1.2.3".
                if (i < end && (is_word_char(text[i].unicode()) || text[i] == QLatin1Char('.')))
                    return std::nullopt;
                // Only ASCII digits, '.', 'e', 'E' and signs were scanned, so narrowing each
                // character to char keeps it exact.
                std::string ascii;
                ascii.reserve(static_cast<size_t>(i - start));
                for (qsizetype k = start; k < i; ++k)
                    ascii.push_back(static_cast<char>(text[k].unicode()));
                const auto value
                    = NumberText::read_decimal(ascii.data(), ascii.data() + ascii.size());
                if (!value)
                    return std::nullopt;
                push_operand({Code::Constant, 0, *value});
                expect_operand = false;
                continue;
            }
            if (is_word_char(c)) {
                const qsizetype start = i;
                while (i < end && is_word_char(text[i].unicode()))
                    ++i;
                const QStringView word = text.mid(start, i - start);
                // The comparison is case-sensitive: "Inf" and "NAN" fail.
                if (word == QLatin1String("inf"))
                    push_operand({Code::Constant, 0, std::numeric_limits<double>::infinity()});
                else if (word == QLatin1String("nan"))
                    push_operand({Code::Constant, 0, std::numeric_limits<double>::quiet_NaN()});
                else
                    return std::nullopt;
                expect_operand = false;
                continue;
            }
            return std::nullopt;
        }

        // In operator position a hole would mean two operands in a row, e.g. "2 " followed by a
        // hole.
        if (hole_here())
            return std::nullopt;
        const ushort c = text[i].unicode();
        if (c == '+' || c == '-' || c == '*' || c == '/') {
            const char op = static_cast<char>(c);
            // Waiting operators of equal or higher precedence go out first, which makes operators
            // associate to the left: "8-3-2" emits 8 3 - before the second '-', giving 3.
            while (!operators.empty() && operators.back() != '('
                   && precedence(operators.back()) >= precedence(op)) {
                emit(operators.back());
                operators.pop_back();
            }
            operators.push_back(op);
            expect_operand = true;
            ++i;
            continue;
        }
        if (c == ')') {
            while (!operators.empty() && operators.back() != '(') {
                emit(operators.back());
                operators.pop_back();
            }
            // A ')' with no open '(' left, as in "1)", is unbalanced.
            if (operators.empty())
                return std::nullopt;
            operators.pop_back();
            --depth;
            ++i;
            continue;
        }
        return std::nullopt;
    }
    // The text must end after an operand, and every hole must have been used. Any '(' still open
    // fails below.
    if (expect_operand || next_hole != holes.size())
        return std::nullopt;
    while (!operators.empty()) {
        if (operators.back() == '(')
            return std::nullopt;
        emit(operators.back());
        operators.pop_back();
    }
    return program;
}

std::optional<double> ExpressionEvaluator::Program::run(const double *slots) const
{
    // Up to 64 values fit in a local array. Only deeper programs allocate.
    constexpr int local_size = 64;
    double local[local_size];
    std::vector<double> heap;
    double *stack = local;
    if (_max_stack > local_size) {
        heap.resize(static_cast<size_t>(_max_stack));
        stack = heap.data();
    }
    int top = 0;
    for (const Op &op : _ops) {
        switch (op.code) {
        case Code::Constant:
            stack[top++] = op.value;
            break;
        case Code::Slot:
            stack[top++] = slots[op.slot];
            break;
        case Code::Negate:
            // compile guarantees that an operand precedes every operator, so top is at least 1
            // here and at least 2 for the binary ops.
            stack[top - 1] = -stack[top - 1];
            break;
        case Code::Add:
            --top;
            stack[top - 1] += stack[top];
            break;
        case Code::Subtract:
            --top;
            stack[top - 1] -= stack[top];
            break;
        case Code::Multiply:
            --top;
            stack[top - 1] *= stack[top];
            break;
        case Code::Divide:
            --top;
            // -0.0 also compares equal to 0, so division by negative zero fails too, rather than
            // giving an infinity.
            if (stack[top] == 0)
                return std::nullopt;
            stack[top - 1] /= stack[top];
            break;
        }
    }
    return stack[0];
}
