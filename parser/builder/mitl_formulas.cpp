// ExpressionBuilder's MITL formulas: until, release, next, eventually, always and the root of a
// formula.
//
// Every operand that is not itself a MITL formula becomes an atom first, so a finished formula
// consists of MITL nodes down to its MITL_ATOM leaves, each holding an ordinary expression.
// Eventually within [l, u] is built as true until within [l, u], always as false release.
#include <utility>
#include <vector>

#include "parser/builder/expression_builder.h"

namespace QORL {

namespace {

/// The expression itself when it is a formula, else an atom over it.
expression_t atomise(expression_t expression)
{
    return ExpressionBuilder::isMitl(expression) ? expression : ExpressionBuilder::makeMitlAtom(std::move(expression));
}

}  // namespace

void ExpressionBuilder::combineTopTwoWithin(kind_t kind, int lower, int upper)
{
    fragments.require(2);
    expression_t left = atomise(fragments.get(1));
    expression_t right = atomise(fragments.get(0));
    fragments.pop(2);
    fragments.push(expression_t::createNary(
        kind, {std::move(left), newConstant(lower), newConstant(upper), std::move(right)}, position, type_t()));
}

void ExpressionBuilder::exprMitlFormula()
{
    expression_t& top = fragments.get(0);
    top = expression_t::createUnary(MITL_FORMULA, atomise(top), position, type_t());
}

void ExpressionBuilder::exprMitlUntil(int lower, int upper)
{
    combineTopTwoWithin(MITL_UNTIL, lower, upper);
}

void ExpressionBuilder::exprMitlRelease(int lower, int upper)
{
    combineTopTwoWithin(MITL_RELEASE, lower, upper);
}

void ExpressionBuilder::exprMitlDisj()
{
    combineTopTwo(MITL_DISJ, NodeType::none);
}

void ExpressionBuilder::exprMitlConj()
{
    combineTopTwo(MITL_CONJ, NodeType::none);
}

void ExpressionBuilder::exprMitlNext()
{
    expression_t& top = fragments.get(0);
    top = expression_t::createUnary(MITL_NEXT, atomise(top), position, type_t());
}

void ExpressionBuilder::exprMitlAtom()
{
    expression_t& top = fragments.get(0);
    if (!isMitl(top)) top = expression_t::createUnary(MITL_ATOM, top, position, type_t());
}

void ExpressionBuilder::exprMitlEventually(int lower, int upper)
{
    expression_t& top = fragments.get(0);
    top = expression_t::createNary(MITL_UNTIL,
                                   {makeMitlAtom(newConstant(1)), newConstant(lower), newConstant(upper), atomise(top)},
                                   position, type_t());
}

void ExpressionBuilder::exprMitlAlways(int lower, int upper)
{
    expression_t& top = fragments.get(0);
    top = expression_t::createNary(MITL_RELEASE,
                                   {makeMitlAtom(newConstant(0)), newConstant(lower), newConstant(upper), atomise(top)},
                                   position, type_t());
}

}  // namespace QORL
