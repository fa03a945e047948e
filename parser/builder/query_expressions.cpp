// ExpressionBuilder's query property nodes: probability estimates and comparisons, expectations,
// learning objectives, strategy files and scenario checks.
//
// The grammar leaves the parts on the expression stack; each operation packs them into one node
// with a fixed operand layout, which the statistical, learning and strategy engines read by
// index. A run bound is three entries (bound kind: 0 steps, 1 time, or the bounding
// expression; bound value; run count, -1 when none), a learning bound its first two, and
// features two LIST nodes or two true constants.
#include <string>
#include <utility>
#include <vector>

#include "parser/builder/expression_builder.h"

namespace QORL {

namespace {

constexpr const char* RUNS_IN_COMPARISON = "The number of runs is not supported in probability comparison";
constexpr const char* MIN_OR_MAX_EXPECTED = "min or max expected";
constexpr const char* WRONG_PATH_QUANTIFIER = "$Wrong_path_quantifier";
constexpr const char* UNKNOWN_PRICE_TYPE = "$Unknown_price_type";

/// The top n entries of the stack, deepest first.
std::vector<expression_t> topEntries(ExprStack& stack, std::uint32_t n)
{
    stack.require(n);
    std::vector<expression_t> entries;
    entries.reserve(n);
    for (std::uint32_t i = n; i-- > 0;) entries.push_back(stack.get(i));
    return entries;
}

}  // namespace

void ExpressionBuilder::exprScenario(const char* chartName)
{
    symbol_t chart;  // an unknown chart gives an identifier without symbol; checked later
    lookupSymbol(chartName, chart);
    fragments.push(expression_t::createUnary(SCENARIO, expression_t::createIdentifier(chart, position_t::unknown()),
                                             position, type_t()));
}

void ExpressionBuilder::exprProbaQualitative(int pathType, int comparison, double probability)
{
    // Stack: bound kind, bound value, run count, path formula.
    std::vector<expression_t> e = topEntries(fragments, 4);
    expression_t formula = e[3];
    kind_t kind = pathType == BOX ? PROBA_GE_BOX : PROBA_GE_DIAMOND;
    if (comparison == LE) {
        // Pr([] f) <= p is stored as Pr(<> !f) >= 1 - p.
        formula = expression_t::createUnary(NOT, std::move(formula), position, type_t());
        probability = 1 - probability;
        kind = pathType == BOX ? PROBA_GE_DIAMOND : PROBA_GE_BOX;
    }
    expression_t node = expression_t::createNary(kind, {e[2], e[0], e[1], std::move(formula), newDouble(probability)},
                                                 position, type_t());
    fragments.pop(4);
    fragments.push(std::move(node));
}

void ExpressionBuilder::exprProbaQuantitative(int pathType)
{
    // Stack: bound kind, bound value, run count, first formula, second formula.
    std::vector<expression_t> e = topEntries(fragments, 5);
    const kind_t kind = pathType == BOX ? PROBA_ESTIMATE_BOX : PROBA_ESTIMATE_DIAMOND;
    expression_t node = expression_t::createNary(kind, {e[2], e[0], e[1], e[3], e[4]}, position, type_t());
    fragments.pop(5);
    fragments.push(std::move(node));
}

void ExpressionBuilder::exprProbaUntil()
{
    // Stack: bound kind, bound value, run count, a, b. "<> f" is "true U f", so b takes the
    // place of f and a that of true.
    std::vector<expression_t> e = topEntries(fragments, 5);
    expression_t node =
        expression_t::createNary(PROBA_ESTIMATE_DIAMOND, {e[2], e[0], e[1], e[4], e[3]}, position, type_t());
    fragments.pop(5);
    fragments.push(std::move(node));
}

void ExpressionBuilder::exprProbaCompare(int firstPathType, int secondPathType)
{
    // Stack: the left query's bound kind, bound value, run count and formula, then the right's.
    std::vector<expression_t> e = topEntries(fragments, 8);
    if (e[2].getValue() != -1 || e[6].getValue() != -1) throw TypeException(RUNS_IN_COMPARISON);
    expression_t node = expression_t::createNary(
        PROBA_COMPARE, {e[0], e[1], newConstant(firstPathType), e[3], e[4], e[5], newConstant(secondPathType), e[7]},
        position, type_t());
    fragments.pop(8);
    fragments.push(std::move(node));
}

void ExpressionBuilder::exprProbaExpected(const char* aggregate)
{
    const std::string name = aggregate == nullptr ? std::string() : aggregate;
    std::int32_t code = 0;
    if (name == "min") {
        code = 0;
    } else if (name == "max") {
        code = 1;
    } else {
        throw TypeException(MIN_OR_MAX_EXPECTED);
    }
    // Stack: bound kind, bound value, run count, expression.
    std::vector<expression_t> e = topEntries(fragments, 4);
    expression_t node =
        expression_t::createNary(PROBA_EXPECTED, {e[2], e[0], e[1], newConstant(code), e[3]}, position, type_t());
    fragments.pop(4);
    fragments.push(std::move(node));
}

void ExpressionBuilder::typeFeatureLists(std::uint32_t depthOfFirst)
{
    expression_t& first = fragments.get(depthOfFirst);
    expression_t& second = fragments.get(depthOfFirst - 1);
    if (!first.isTrue() && !second.isTrue()) {
        first.setType(type_t::createPrimitive(LIST, position));
        second.setType(type_t::createPrimitive(LIST, position));
    }
}

void ExpressionBuilder::exprMinMaxExp(int kind, int form, int pathType)
{
    // Stack: [price,] bound kind, bound value, first features, second features, goal.
    const std::uint32_t taken = form == 1 ? 6 : 5;
    std::vector<expression_t> e = topEntries(fragments, taken);
    if (pathType != DIAMOND) reportError(TypeException(WRONG_PATH_QUANTIFIER));
    typeFeatureLists(2);
    const std::uint32_t at = taken - 5;  // index of the bound kind
    const expression_t& goal = e[at + 4];
    expression_t price;
    switch (form) {
    case 0: price = newConstant(1); break;
    case 1: price = e[0]; break;
    case 2: price = goal; break;  // the probability of reaching the goal is the objective
    default: reportError(TypeException(UNKNOWN_PRICE_TYPE)); break;
    }
    expression_t node = expression_t::createNary(
        static_cast<kind_t>(kind), {e[at], e[at + 1], goal, std::move(price), newConstant(0), e[at + 2], e[at + 3]},
        position, type_t());
    fragments.pop(taken);
    fragments.push(std::move(node));
}

void ExpressionBuilder::exprLoadStrategy()
{
    // Stack: first features, second features, the file expression.
    std::vector<expression_t> e = topEntries(fragments, 3);
    typeFeatureLists(2);
    expression_t node = expression_t::createNary(LOAD_STRATEGY, {e[2], e[0], e[1]}, position, type_t());
    fragments.pop(3);
    fragments.push(std::move(node));
}

void ExpressionBuilder::exprSaveStrategy()
{
    expression_t& top = fragments.get(0);
    top = expression_t::createUnary(SAVE_STRATEGY, top, position, type_t());
}

}  // namespace QORL
