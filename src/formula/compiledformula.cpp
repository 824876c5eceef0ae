/*
 * Compiles formula text into a CompiledFormula that reads its value from a CellSource by the
 * cheapest reading that gives it. The substitution reading turns each SUM call into a list of
 * terms and each cell reference into a numbered slot. Where the text around them is plain
 * arithmetic, it becomes a slot program, a constant, or a text that is rebuilt at every run;
 * anything else is marked Failure. compile also parses a FormulaTree, which computes names,
 * tables, errors and whatever the substitution cannot read, and it gathers the sorted,
 * deduplicated rectangles the formula depends on. The tree is dropped when the substitution
 * suffices and is parsed again on demand by tree(); evaluate tries a kept value, an array element,
 * a lone reference, the substitution and then the tree.
 */
#include "formula/compiledformula.h"

#include "cells/celladdress.h"
#include "formula/cellsource.h"
#include "formula/definednames.h"
#include "formula/formulaerror.h"
#include "formula/formulaevaluator.h"
#include "formula/formulafunctions.h"
#include "formula/formulaparser.h"
#include "formula/formulascanner.h"
#include "formula/numbertext.h"
#include "formula/sheetdirectory.h"
#include "formula/workbooktables.h"

#include <algorithm>
#include <tuple>

namespace {

// Characters that can stand next to a number text without changing how the expression reads.
bool is_separator_at(QStringView text, int index)
{
    // Positions before the start or past the end count as separators, so a number at either edge
    // of the text stands alone.
    if (index < 0 || index >= text.size())
        return true;
    const ushort c = text[index].unicode();
    return ExpressionEvaluator::is_blank(c) || c == '+' || c == '-' || c == '*' || c == '/'
           || c == '(' || c == ')';
}

// A name that does not parse gives a target with row -1, which value_of reads as 0 and the
// dependency list passes over.
CompiledFormula::Target target_of(QStringView cell_name, int sheet)
{
    const auto position = CellAddress::parse(cell_name.toString());
    if (!position)
        return {sheet, -1, -1};
    return {sheet, position->second, position->first};
}

double value_of(const CompiledFormula::Target &target, CellSource &source)
{
    return target.row < 0 ? 0.0 : source.value(target.sheet, target.row, target.col);
}

void append_number(QString &out, double value)
{
    // The buffer holds max_text_length characters, and write returns how many of them it filled.
    char buffer[NumberText::max_text_length];
    out.append(QLatin1String(buffer, NumberText::write(value, buffer)));
}

// The expression with each call (from start up to end) replaced by the number text of its total.
template <typename Calls, typename Total>
QString with_totals(QStringView expression, const Calls &calls, Total total_of)
{
    QString replaced;
    int last = 0;
    // Calls must come in order of start and must not overlap, since each one copies the text from
    // the previous call's end up to its own start.
    for (const auto &call : calls) {
        replaced.append(expression.mid(last, call.start - last));
        append_number(replaced, total_of(call));
        last = call.end;
    }
    replaced.append(expression.mid(last));
    return replaced;
}

} // namespace

namespace {

// A range end or a cell with an optional sheet prefix: the sheet's index (-1 for none, -2 for a
// name that names no sheet) and the cell part.
int split_prefix(QStringView piece, const SheetDirectory &sheets, QStringView *cell)
{
    // The split is at the last '!', so the cell part never holds one. For example, 'Sheet 2'!B3
    // gives the cell B3 and, after quotes, blanks and bangs are trimmed from both ends, the sheet
    // name Sheet 2.
    const qsizetype bang = piece.lastIndexOf(QLatin1Char('!'));
    if (bang < 0) {
        *cell = piece;
        return -1;
    }
    *cell = piece.mid(bang + 1);
    QStringView name = piece.left(bang);
    auto trimmed = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\'') || c == QLatin1Char('!');
    };
    while (!name.isEmpty() && trimmed(name.front()))
        name = name.mid(1);
    while (!name.isEmpty() && trimmed(name.back()))
        name.chop(1);
    // A prefix made only of quotes, blanks or bangs names no sheet and counts as no prefix.
    if (name.isEmpty())
        return -1;
    const int sheet = sheets.find(name);
    // Returning -2 lets callers tell an unknown sheet, which is #REF!, from no prefix at all.
    return sheet >= 0 ? sheet : -2;
}

} // namespace

// Appends one term for each argument of a SUM call and returns null, or returns the error text the
// whole call stands for; terms appended before the failing piece stay in the vector.
const char *CompiledFormula::parse_sum_argument(QStringView argument,
                                                const SheetDirectory &sheets,
                                                std::vector<SumTerm> &terms)
{
    for (const QStringView piece : FormulaScanner::split_arguments(argument)) {
        // Only the first colon splits, so a second one lands in the end part and makes the range
        // #REF!: A1:B2:C3 gives the end B2:C3, which still holds a colon.
        const int colon = static_cast<int>(piece.indexOf(QLatin1Char(':')));
        if (colon >= 0) {
            QStringView start;
            QStringView end;
            const int start_sheet = split_prefix(piece.left(colon), sheets, &start);
            const int end_sheet = split_prefix(piece.mid(colon + 1), sheets, &end);
            if (end.contains(QLatin1Char(':')))
                return "#REF!";
            // A sheet before the first end names the range's sheet; the second end may repeat
            // it but name no other.
            if (start_sheet == -2 || end_sheet == -2
                || (end_sheet != -1 && end_sheet != start_sheet))
                return "#REF!";
            const auto first = CellAddress::parse(start.toString());
            const auto second = CellAddress::parse(end.toString());
            if (!first || !second)
                return "#REF!";
            SumTerm range = SumTerm::range(*first, *second);
            range.sheet = start_sheet;
            terms.push_back(range);
            continue;
        }
        QStringView cell;
        const int sheet = split_prefix(piece, sheets, &cell);
        if (sheet == -2)
            return "#REF!";
        // The number branch reads the whole piece, not only the part after a sheet prefix.
        if (FormulaScanner::is_cell_name(cell)) {
            const Target target = target_of(cell, sheet);
            terms.push_back(
                {SumTerm::Kind::Cell, sheet, target.row, target.col, target.row, target.col, 0.0});
        } else {
            const auto number = NumberText::read(piece);
            // A piece that is neither a cell nor a number, such as a name or a nested call, makes
            // the call #NAME?, so the substitution fails and the tree computes the value.
            if (!number)
                return "#NAME?";
            // Number terms carry no cells, so compile adds no dependency for them.
            terms.push_back({SumTerm::Kind::Number, -1, 0, 0, 0, 0, *number});
        }
    }
    return nullptr;
}

// Adds the terms in order, starting from 0. A cell term whose name did not parse, with row -1,
// adds nothing.
double CompiledFormula::sum_terms(const SumTerm *terms, int count, CellSource &source)
{
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        const SumTerm &term = terms[i];
        switch (term.kind) {
        case SumTerm::Kind::Range: {
            // Sheet -1 is the formula's own sheet, sized by row_count and column_count; any other
            // sheet is sized by its index.
            const int rows = term.sheet < 0 ? source.row_count() : source.sheet_rows(term.sheet);
            const int columns
                = term.sheet < 0 ? source.column_count() : source.sheet_columns(term.sheet);
            // Cells beyond the sheet would all read 0: they are never visited.
            const SumTerm inside = term.inside(rows, columns);
            // Adding a range's own total to nothing gives the same number as adding its cells one
            // by one, so the source may keep that total for the many formulas naming the range.
            if (total == 0.0) {
                // Only a range with at least one cell inside the sheet is totalled. Otherwise
                // total stays 0, and the next term again starts from nothing. A total that earlier
                // terms brought back to exactly 0 takes this path too, which gives the same
                // number.
                if (inside.top <= inside.bottom && inside.left <= inside.right)
                    total = source.range_total(term.sheet, inside.top, inside.left, inside.bottom,
                                               inside.right);
                break;
            }
            // Once earlier terms have added something, cells are added one at a time, so SUM(5,
            // A1:A2) adds 5, then A1, then A2, as a plain left-to-right addition would.
            for (int row = inside.top; row <= inside.bottom; ++row) {
                for (int col = inside.left; col <= inside.right; ++col)
                    total += source.value(term.sheet, row, col);
            }
            break;
        }
        case SumTerm::Kind::Cell:
            if (term.top >= 0)
                total += source.value(term.sheet, term.top, term.left);
            break;
        case SumTerm::Kind::Number:
            total += term.number;
            break;
        }
    }
    return total;
}

// Builds both readings: the substitution first, then the parse tree, whose nodes set the subtotal
// and volatile flags. Defined names and tables then switch the substitution off, and the
// dependency list is gathered from the readings that can give a value.
CompiledFormula
CompiledFormula::compile(const QString &formula, const SheetDirectory &sheets, bool program)
{
    CompiledFormula compiled = _compile_substitution(formula, sheets, program);
    if (auto tree = FormulaParser::parse_formula(formula))
        compiled._tree = std::make_unique<const FormulaTree>(std::move(*tree));
    if (compiled._tree) {
        for (const FormulaTree::Node &node : compiled._tree->nodes) {
            // A single node calling SUBTOTAL, or a volatile function, marks the whole formula.
            compiled._calls_subtotal
                = compiled._calls_subtotal || FormulaFunctions::is_subtotal(node.function);
            compiled._volatile = compiled._volatile || FormulaFunctions::is_volatile(node.function);
        }
    }
    // A defined name reads what its formula reads, which only the tree knows: the substitution
    // would take the name for a cell that is none, or for nothing at all.
    std::vector<const FormulaTree *> named;
    if (compiled._tree && sheets.defined_names() && !sheets.defined_names()->isEmpty()) {
        const DefinedNames &names = *sheets.defined_names();
        std::vector<const FormulaTree *> pending{compiled._tree.get()};
        // The walk stops taking trees once max_depth * 8 definitions are found, so names defined
        // through one another, or a very wide web of names, still come to an end. The find below
        // also visits each definition once.
        while (!pending.empty() && named.size() < size_t(DefinedNames::max_depth) * 8) {
            const FormulaTree *tree = pending.back();
            pending.pop_back();
            for (const FormulaTree::Node &node : tree->nodes) {
                if (node.op != FormulaTree::Op::Name)
                    continue;
                const QString &name = tree->texts[static_cast<size_t>(node.index)];
                // Which sheet's name a formula means depends on its sheet, unknown here: every
                // name spelt so counts.
                for (const int i : names.spelt(name)) {
                    const FormulaTree *definition = names.tree(i);
                    if (!definition
                        || std::find(named.begin(), named.end(), definition) != named.end())
                        continue;
                    named.push_back(definition);
                    pending.push_back(definition);
                }
            }
        }
        // A volatile function anywhere in a reached definition makes the formula volatile too.
        for (const FormulaTree *definition : named) {
            for (const FormulaTree::Node &node : definition->nodes)
                compiled._volatile
                    = compiled._volatile || FormulaFunctions::is_volatile(node.function);
        }
        // Once any defined name is reached, the substitution's slots and terms are dropped:
        // evaluate then always falls through to the tree, and the dependencies come only from the
        // trees.
        if (!named.empty()) {
            compiled._kind = Kind::Failure;
            compiled._reference_only = false;
            compiled._references.clear();
            compiled._terms.clear();
            compiled._sums.clear();
        }
    }
    // The substitution has no reading of a table's parts, nor of a table's name alone: only the
    // tree gives their value.
    const auto names_table = [&](const FormulaTree &tree, const FormulaTree::Node &node) {
        // The name is compared in lower case, so a table is found whatever case the formula spells
        // it in.
        return node.op == FormulaTree::Op::Name && node.qualifier < 0 && sheets.tables()
               && sheets.tables()->find(tree.texts[static_cast<size_t>(node.index)].toLower());
    };
    bool reads_tables = compiled._tree && !compiled._tree->structured.empty();
    // The scan stops at the first node that names a table.
    for (size_t i = 0; compiled._tree && !reads_tables && i < compiled._tree->nodes.size(); ++i)
        reads_tables = names_table(*compiled._tree, compiled._tree->nodes[i]);
    if (reads_tables) {
        compiled._kind = Kind::Failure;
        compiled._reference_only = false;
        compiled._references.clear();
        compiled._terms.clear();
        compiled._sums.clear();
    }
    // A constant or empty formula reads no cells, so it returns before any dependency is gathered,
    // with its tree set aside.
    if (compiled._kind == Kind::Constant || compiled._kind == Kind::Empty) {
        compiled._set_tree_aside(formula);
        return compiled;
    }
    if (compiled._kind == Kind::Failure || !compiled._substitution_reads_cells) {
        // The SUM-and-references reading gives no value: only the tree names cells.
    } else {
        // A reference that did not parse (row -1) adds nothing. Each other reference becomes a
        // one-cell rectangle, and each SUM cell or range becomes its own rectangle.
        for (const Target &target : compiled._references) {
            if (target.row >= 0)
                compiled._dependencies.push_back(
                    {target.sheet, target.row, target.col, target.row, target.col});
        }
        for (const SumTerm &term : compiled._terms) {
            if (term.kind != SumTerm::Kind::Number && term.top >= 0)
                compiled._dependencies.push_back(
                    {term.sheet, term.top, term.left, term.bottom, term.right});
        }
    }
    // The formula's own tree joins the reached definitions, so references are gathered from every
    // tree in one loop.
    if (compiled._tree)
        named.push_back(compiled._tree.get());
    for (const FormulaTree *tree : named) {
        // A name that stands for a whole table is added as a default structured entry that carries
        // only the table's lower-cased key.
        if (const WorkbookTables *tables = sheets.tables()) {
            std::vector<FormulaTree::Structured> parts = tree->structured;
            for (const FormulaTree::Node &node : tree->nodes) {
                if (names_table(*tree, node)) {
                    parts.emplace_back();
                    parts.back().table_key = tree->texts[static_cast<size_t>(node.index)].toLower();
                }
            }
            for (const FormulaTree::Structured &reference : parts) {
                // own_row is part of the dedup key below, so the same cells read whole and read by
                // this row stay two entries.
                const bool own_row = reference.items == FormulaTree::Structured::ThisRow;
                for (const WorkbookTables::Cells &cells : tables->reach(reference))
                    compiled._dependencies.push_back(
                        {cells.sheet, cells.top, cells.left, cells.bottom, cells.right, own_row});
            }
        }
        for (const FormulaTree::Reference &reference : tree->references) {
            // A sheet name the workbook does not know adds no dependency; a reference without a
            // sheet stays on the own sheet, -1.
            int sheet = -1;
            if (reference.has_sheet) {
                sheet = sheets.find(reference.sheet);
                if (sheet < 0)
                    continue;
            }
            // A span of sheets reads every sheet from its first to its last.
            int last = sheet;
            if (!reference.last_sheet.isEmpty()) {
                last = sheets.find(reference.last_sheet);
                if (last < 0)
                    continue;
                // A span written last to first, as in Sheet3:Sheet1, is walked in index order.
                if (last < sheet)
                    std::swap(sheet, last);
            }
            // Written upwards or leftwards (A4:A1), a range still names A1:A4.
            for (int each = sheet; each <= last; ++each)
                compiled._dependencies.push_back({each, std::min(reference.top, reference.bottom),
                                                  std::min(reference.left, reference.right),
                                                  std::max(reference.top, reference.bottom),
                                                  std::max(reference.left, reference.right)});
        }
    }
    // Both readings mostly name the same cells: each is one dependency.
    auto &dependencies = compiled._dependencies;
    // The key compares the sheet, the four corners and own_row, so sorting then removing adjacent
    // equals leaves one entry per distinct rectangle and flag.
    const auto key = [](const Dependency &d) {
        return std::make_tuple(d.sheet, d.top, d.left, d.bottom, d.right, d.own_row);
    };
    std::sort(dependencies.begin(), dependencies.end(),
              [&](const Dependency &a, const Dependency &b) { return key(a) < key(b); });
    dependencies.erase(
        std::unique(dependencies.begin(), dependencies.end(),
                    [&](const Dependency &a, const Dependency &b) { return key(a) == key(b); }),
        dependencies.end());
    // The list is stored in the compiled formula, so the spare capacity left by the pushes above
    // is released.
    dependencies.shrink_to_fit();
    // A Failure keeps its tree, because every evaluation will need it; any other kind drops the
    // tree until tree() parses the kept text again.
    if (compiled._kind != Kind::Failure)
        compiled._set_tree_aside(formula);
    return compiled;
}

// Compiles the formula as usual, then keeps a second tree with every node marked for array
// context, evaluated at the given position in the array. Where the text does not parse, the plain
// compilation is returned unchanged.
CompiledFormula CompiledFormula::compile_array_part(const QString &formula,
                                                    const SheetDirectory &sheets,
                                                    int row,
                                                    int col)
{
    CompiledFormula compiled = compile(formula, sheets);
    auto tree = FormulaParser::parse_formula(formula);
    if (!tree)
        return compiled;
    for (FormulaTree::Node &node : tree->nodes)
        node.array_context = true;
    compiled._array_tree = std::make_shared<const FormulaTree>(std::move(*tree));
    compiled._array_row = row;
    compiled._array_col = col;
    compiled._reference_only = false;
    return compiled;
}

// A formula whose value is fixed from outside: evaluate returns that value without reading any
// cell, and the formula has no dependencies.
CompiledFormula CompiledFormula::kept(const FormulaValue &value)
{
    CompiledFormula compiled;
    compiled._kind = Kind::Failure;
    compiled._kept = std::make_shared<const FormulaValue>(value);
    return compiled;
}

// Only a formula that has a tree keeps its text; a null _formula tells tree() that there is
// nothing to parse again.
void CompiledFormula::_set_tree_aside(const QString &formula)
{
    if (_tree) {
        _tree.reset();
        _formula = formula;
    }
}

// Parses on first use and caches the result in _tree. A text that fails to parse is parsed again
// on every call and gives null each time.
const FormulaTree *CompiledFormula::tree() const
{
    if (!_tree && !_formula.isNull()) {
        if (auto tree = FormulaParser::parse_formula(_formula))
            _tree = std::make_unique<const FormulaTree>(std::move(*tree));
    }
    return _tree.get();
}

// Reads the formula without a parser. It trims the text, drops its first character, turns each SUM
// call into terms and each reference into a slot, and then picks the cheapest kind that can
// compute what is left.
CompiledFormula CompiledFormula::_compile_substitution(QStringView formula,
                                                       const SheetDirectory &sheets,
                                                       bool program)
{
    CompiledFormula compiled;
    const QStringView trimmed = NumberText::trimmed(formula);
    const QStringView expression = trimmed.isEmpty() ? trimmed : trimmed.mid(1);
    // A formula of blanks alone, or of its first character alone, is Empty.
    if (expression.isEmpty()) {
        compiled._kind = Kind::Empty;
        return compiled;
    }

    const auto calls = FormulaScanner::find_sum_calls(expression);
    for (const auto &call : calls) {
        // Each SumCall records where its terms begin in the shared _terms and how many it has, so
        // one vector holds the terms of every call in order.
        const int first = static_cast<int>(compiled._terms.size());
        const QStringView argument
            = expression.mid(call.argument_start, call.argument_end - call.argument_start);
        // One unreadable SUM argument fails the whole substitution, which leaves the value to the
        // tree.
        if (parse_sum_argument(argument, sheets, compiled._terms)) {
            compiled._kind = Kind::Failure;
            return compiled;
        }
        compiled._sums.push_back(
            {call.start, call.end, first, static_cast<int>(compiled._terms.size()) - first});
    }

    // The text after the SUM stage, each total standing in as 0.0: every total is a number text,
    // and where it sits between separators its digits cannot change what the references find.
    QString after_sums;
    std::vector<ExpressionEvaluator::Hole> holes;
    int last = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        after_sums.append(expression.mid(last, calls[i].start - last));
        // A hole gives the placeholder's position, its length (3 for "0.0") and the slot its value
        // fills. SUM totals take slots 0 to n-1 in call order.
        holes.push_back({after_sums.size(), 3, static_cast<int>(i)});
        after_sums.append(QLatin1String("0.0"));
        last = calls[i].end;
    }
    after_sums.append(expression.mid(last));

    // A slot program is used only when asked for and when every placeholder and reference stands
    // between separators. For example, 2SUM(A1) puts the digit 2 right before the hole, so it
    // falls back to the text kind.
    bool as_program = program;
    for (const auto &hole : holes) {
        as_program = as_program && is_separator_at(after_sums, static_cast<int>(hole.start) - 1)
                     && is_separator_at(after_sums, static_cast<int>(hole.start + hole.length));
    }
    // A sheet prefix reaching back over a total would name a sheet by the total's digits.
    if (!holes.empty() && after_sums.indexOf(QLatin1Char('!'), holes.front().start) >= 0)
        as_program = false;

    // References are searched in the text with totals already in it, at the same positions that
    // the run will fill.
    const auto references = FormulaScanner::find_references(after_sums, sheets);
    const int sum_count = static_cast<int>(calls.size());
    // Reference j fills slot sum_count + j, after every SUM total; _evaluate_substitution fills
    // its values in that same order.
    for (size_t j = 0; j < references.size(); ++j) {
        const auto &reference = references[j];
        compiled._references.push_back(target_of(
            QStringView(after_sums).mid(reference.cell_start, reference.end - reference.cell_start),
            reference.sheet));
        as_program = as_program && is_separator_at(after_sums, reference.start - 1)
                     && is_separator_at(after_sums, reference.end);
        holes.push_back(
            {reference.start, reference.end - reference.start, sum_count + static_cast<int>(j)});
    }

    if (calls.empty() && references.size() == 1) {
        // Blanks and parentheses around one reference leave the cell's own value, of any kind.
        const auto only_around = [](QStringView around, QChar parenthesis, int *count) {
            for (const QChar c : around) {
                if (c == parenthesis)
                    ++*count;
                else if (!ExpressionEvaluator::is_blank(c.unicode()))
                    return false;
            }
            return true;
        };
        // The parentheses must balance: ((A1)) passes and ((A1) does not. Any other character on
        // either side, such as an operator, makes only_around return false.
        int opening = 0;
        int closing = 0;
        const QStringView text(after_sums);
        compiled._reference_only
            = only_around(text.left(references.front().start), QLatin1Char('('), &opening)
              && only_around(text.mid(references.front().end), QLatin1Char(')'), &closing)
              && opening == closing;
    }

    // Holes are sorted by position, because the SUM holes were added before the references, and
    // references may stand earlier in the text.
    if (as_program) {
        std::sort(holes.begin(), holes.end(),
                  [](const auto &a, const auto &b) { return a.start < b.start; });
        if (auto result = ExpressionEvaluator::compile(after_sums, holes)) {
            compiled._program = std::move(*result);
            compiled._kind = Kind::Program;
            // A program with no slot to fill reads no cell, so it is run once here and kept as a
            // constant, or as a Failure when it gives no value.
            if (!compiled._program.uses_slots()) {
                const auto value = compiled._program.run(nullptr);
                compiled._kind = value ? Kind::Constant : Kind::Failure;
                compiled._constant = value.value_or(0.0);
            }
            return compiled;
        }
    }
    // With nothing to fill, the expression is evaluated once now; =1+2, for example, becomes the
    // constant 3.
    if (calls.empty() && references.empty()) {
        const auto value = ExpressionEvaluator().evaluate(expression);
        compiled._kind = value ? Kind::Constant : Kind::Failure;
        compiled._constant = value.value_or(0.0);
        return compiled;
    }
    // Arithmetic reads only digits, letters, points, blanks, + - * / and parentheses: another
    // character outside the references ($ of an absolute reference, a comma, a quote) fails
    // every substituted text, whatever the cells hold, so only the tree gives the value. Knowing
    // it now spares every run building and reading a text that cannot be computed.
    const auto arithmetic = [](QStringView part) {
        for (const QChar c : part) {
            const ushort u = c.unicode();
            // Only ASCII characters are checked: the listed ones pass, and every character above
            // 127 is let through.
            if (u < 128 && !ExpressionEvaluator::is_blank(u)
                && !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) && !(u >= '0' && u <= '9')
                && u != '_' && u != '.' && u != '+' && u != '-' && u != '*' && u != '/' && u != '('
                && u != ')')
                return false;
        }
        return true;
    };
    // Only the text between references is checked, because the references themselves are replaced
    // by numbers at each run.
    qsizetype outside = 0;
    bool computable = true;
    for (const auto &reference : references) {
        computable = computable
                     && arithmetic(QStringView(after_sums).mid(outside, reference.start - outside));
        outside = reference.end;
    }
    if (!computable || !arithmetic(QStringView(after_sums).mid(outside))) {
        compiled._kind = Kind::Failure;
        // Clearing this keeps compile from listing the substitution's cells as dependencies.
        compiled._substitution_reads_cells = false;
        return compiled;
    }
    // A Text formula rebuilds and evaluates its text at every run, because its values could not be
    // given fixed slots.
    compiled._kind = Kind::Text;
    compiled._expression = expression.toString();
    // Whether the substituted text can be an expression at all, judged with 1.0 for every value:
    // a reading that never gives a value must not order the formula by the cells it names.
    QString probe;
    // For example, =A1+ becomes 1.0+, which does not compile, so only the tree's references become
    // dependencies.
    int probe_last = 0;
    for (const auto &reference : references) {
        probe.append(QStringView(after_sums).mid(probe_last, reference.start - probe_last));
        probe.append(QLatin1String("1.0"));
        probe_last = reference.end;
    }
    probe.append(QStringView(after_sums).mid(probe_last));
    compiled._substitution_reads_cells = ExpressionEvaluator::compile(probe).has_value();
    return compiled;
}

// Tries the readings from cheapest to fullest. A number comes back as Number; any other value
// comes back as Value holding the FormulaValue.
CompiledFormula::Result CompiledFormula::evaluate(CellSource &source,
                                                  const SheetDirectory &sheets) const
{
    if (_kept) {
        if (_kept->is_number())
            return {Result::Kind::Number, _kept->as_number()};
        return {Result::Kind::Value, 0.0, _kept};
    }
    if (_array_tree) {
        FormulaValue value = FormulaEvaluator::evaluate_array_element(*_array_tree, source,
                                                                      _array_row, _array_col);
        if (value.is_number())
            return {Result::Kind::Number, value.as_number()};
        return {Result::Kind::Value, 0.0, std::make_shared<const FormulaValue>(std::move(value))};
    }
    if (_reference_only)
        return _evaluate_reference(source);
    // Cleared first, so that met_error below reports only cells read by this evaluation.
    source.clear_error();
    Result result = _evaluate_substitution(source, sheets);
    if (source.met_error() && result.kind != Result::Kind::Failure) {
        // A cell that the formula reads holds an error, which no arithmetic reads as a number:
        // the formula's value is an error. The tree tells which one comes first in the formula;
        // a formula without one takes the first that was read. Where this reading fails, the
        // tree computes the value, seeing the errors itself.
        FormulaValue value = FormulaValue::error(source.met_error_code());
        if (const FormulaTree *formula_tree = tree()) {
            FormulaValue computed = FormulaEvaluator::evaluate(*formula_tree, source);
            if (computed.is_error())
                value = std::move(computed);
        }
        return {Result::Kind::Value, 0.0, std::make_shared<const FormulaValue>(std::move(value))};
    }
    if (result.kind != Result::Kind::Failure)
        return result;
    // A Failure whose text does not parse stays Failure, which shown_text displays as #ERROR!.
    const FormulaTree *formula_tree = tree();
    if (!formula_tree)
        return result;
    FormulaValue value = FormulaEvaluator::evaluate(*formula_tree, source);
    if (value.is_number())
        return {Result::Kind::Number, value.as_number()};
    return {Result::Kind::Value, 0.0, std::make_shared<const FormulaValue>(std::move(value))};
}

CompiledFormula::Result CompiledFormula::_evaluate_reference(CellSource &source) const
{
    // _reference_only is set only when there is exactly one reference and no SUM, so front()
    // exists.
    const Target &target = _references.front();
    if (target.row < 0)
        return {Result::Kind::Number, 0.0};
    FormulaValue value = source.cell(target.sheet, target.row, target.col);
    // Any kind other than a number or an empty cell comes back as Value, so the cell's kind is
    // kept.
    switch (value.kind()) {
    case FormulaValue::Kind::Number:
        return {Result::Kind::Number, value.as_number()};
    case FormulaValue::Kind::Empty:
        // An empty cell shows 0, as it reads in arithmetic.
        return {Result::Kind::Number, 0.0};
    default:
        break;
    }
    return {Result::Kind::Value, 0.0, std::make_shared<const FormulaValue>(std::move(value))};
}

CompiledFormula::Result CompiledFormula::_evaluate_substitution(CellSource &source,
                                                                const SheetDirectory &sheets) const
{
    switch (_kind) {
    case Kind::Empty:
        return {Result::Kind::Empty, 0.0};
    case Kind::Constant:
        return {Result::Kind::Number, _constant};
    case Kind::Failure:
        return {Result::Kind::Failure, 0.0};
    case Kind::Text:
        return _evaluate_text(source, sheets);
    case Kind::Program:
        break;
    }
    // Up to 16 slots live on the stack and more spill into a vector, so formulas with few sums and
    // references allocate nothing here.
    constexpr size_t local_size = 16;
    double local[local_size];
    std::vector<double> heap;
    double *values = local;
    const size_t count = _sums.size() + _references.size();
    if (count > local_size) {
        heap.resize(count);
        values = heap.data();
    }
    size_t slot = 0;
    // Slot order must match the hole numbering from compilation: SUM totals first in call order,
    // then references in text order.
    for (const SumCall &call : _sums)
        values[slot++] = sum_terms(_terms.data() + call.first_term, call.term_count, source);
    for (const Target &target : _references)
        values[slot++] = value_of(target, source);
    const auto value = _program.run(values);
    if (!value)
        return {Result::Kind::Failure, 0.0};
    return {Result::Kind::Number, *value};
}

CompiledFormula::Result CompiledFormula::_evaluate_text(CellSource &source,
                                                        const SheetDirectory &sheets) const
{
    // Totals go in first and references are then found in the resulting text, in the same order
    // that compilation used for after_sums.
    const QString after_sums = with_totals(_expression, _sums, [&](const SumCall &call) {
        return sum_terms(_terms.data() + call.first_term, call.term_count, source);
    });

    const QStringView text(after_sums);
    QString final_expression;
    int last = 0;
    // References are found again at each run, because the totals' number texts differ from the 0.0
    // used at compile time and move the positions after them.
    for (const auto &reference : FormulaScanner::find_references(text, sheets)) {
        final_expression.append(text.mid(last, reference.start - last));
        const Target target = target_of(
            text.mid(reference.cell_start, reference.end - reference.cell_start), reference.sheet);
        append_number(final_expression, value_of(target, source));
        last = reference.end;
    }
    final_expression.append(text.mid(last));

    const auto value = ExpressionEvaluator().evaluate(final_expression);
    if (!value)
        return {Result::Kind::Failure, 0.0};
    return {Result::Kind::Number, *value};
}

// Empty shows as 0.0, and Failure or Value as #ERROR!. Only Number writes into the buffer, which
// the returned string points into, so the buffer must outlive the returned string.
QLatin1String CompiledFormula::shown_text(const Result &result,
                                          char (&buffer)[NumberText::max_display_length])
{
    switch (result.kind) {
    case Result::Kind::Number:
        return QLatin1String(buffer, NumberText::write_display(result.value, buffer));
    case Result::Kind::Empty:
        return QLatin1String("0.0");
    case Result::Kind::Failure:
    case Result::Kind::Value:
        break;
    }
    return QLatin1String("#ERROR!");
}

QString CompiledFormula::shown(const Result &result)
{
    if (result.kind == Result::Kind::Value) {
        QString text = result.kinded->display();
        // An empty text (="" or empty cells joined by &) is a value all the same: shown as
        // nothing, never as the null text that stands for no value at all.
        if (text.isNull())
            text = QLatin1String("");
        return text;
    }
    char buffer[NumberText::max_display_length];
    return shown_text(result, buffer);
}

// Computes every SUM call of an expression on the spot and puts its total in its place. It throws
// FormulaError with the code #REF! or #NAME? when an argument cannot be read. terms is cleared for
// each call, so the totals never mix.
QString CompiledFormula::replace_sums(QStringView expression,
                                      const SheetDirectory &sheets,
                                      CellSource &source)
{
    std::vector<SumTerm> terms;
    return with_totals(expression, FormulaScanner::find_sum_calls(expression),
                       [&](const FormulaScanner::SumCall &call) {
                           terms.clear();
                           const QStringView argument = expression.mid(
                               call.argument_start, call.argument_end - call.argument_start);
                           if (const char *code = parse_sum_argument(argument, sheets, terms))
                               throw FormulaError(code);
                           return sum_terms(terms.data(), static_cast<int>(terms.size()), source);
                       });
}
