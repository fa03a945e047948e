// ExpressionBuilder's operators: subscripts, increments, assignments, unary, binary and n-ary
// operators, the ternary query operator, inline if, comma, deadlock and built-in functions.
//
// Each takes its operands from the top of the expression stack (the operand written first is
// the deeper one) and pushes one node at the current range. Nothing is looked up or checked
// here; the type checker types the nodes later. A few nodes get a provisional type from an
// operand, as noted.
#include <utility>
#include <vector>

#include "parser/builder/expression_builder.h"

namespace QORL {

namespace {

kind_t asKind(int kind)
{
    return static_cast<kind_t>(kind);
}

}  // namespace

void ExpressionBuilder::exprArray()
{
    fragments.require(2);
    expression_t array = fragments.get(1);
    expression_t index = fragments.get(0);
    fragments.pop(2);
    const type_t arrayType = array.getType();
    type_t element = arrayType.is(ARRAY) ? arrayType.getSub() : type_t();
    fragments.push(expression_t::createBinary(ARRAY, std::move(array), std::move(index), position, std::move(element)));
}

void ExpressionBuilder::exprPostIncrement()
{
    wrapTop(POST_INCREMENT, false);
}

void ExpressionBuilder::exprPreIncrement()
{
    wrapTop(PRE_INCREMENT, true);
}

void ExpressionBuilder::exprPostDecrement()
{
    wrapTop(POST_DECREMENT, false);
}

void ExpressionBuilder::exprPreDecrement()
{
    wrapTop(PRE_DECREMENT, true);
}

void ExpressionBuilder::exprAssignment(int kind)
{
    combineTopTwo(asKind(kind), NodeType::left);
}

void ExpressionBuilder::exprUnary(int kind)
{
    expression_t& top = fragments.get(0);
    switch (kind) {
    case PLUS: return;  // a unary plus leaves no node
    case MINUS: top = expression_t::createUnary(UNARY_MINUS, top, position, type_t()); return;
    default: top = expression_t::createUnary(asKind(kind), top, position, type_t()); return;
    }
}

void ExpressionBuilder::exprBinary(int kind)
{
    fragments.require(2);
    expression_t& left = fragments.get(1);
    expression_t& right = fragments.get(0);
    kind_t nodeKind = asKind(kind);
    const bool leftMitl = isMitl(left);
    const bool rightMitl = isMitl(right);
    if (leftMitl || rightMitl) {
        // Formulas combine only by conjunction and disjunction; a plain side becomes an atom.
        nodeKind = nodeKind == AND ? MITL_CONJ : MITL_DISJ;
        if (!leftMitl) left = makeMitlAtom(std::move(left));
        if (!rightMitl) right = makeMitlAtom(std::move(right));
    }
    combineTopTwo(nodeKind, NodeType::none);
}

void ExpressionBuilder::exprNary(int kind, std::uint32_t operands)
{
    fragments.require(operands);
    std::vector<expression_t> list;
    list.reserve(operands);
    for (std::uint32_t i = operands; i-- > 0;) list.push_back(fragments.get(i));
    fragments.pop(operands);
    fragments.push(expression_t::createNary(asKind(kind), std::move(list), position, type_t()));
}

void ExpressionBuilder::exprTernary(int kind, bool firstMissing)
{
    const std::uint32_t taken = firstMissing ? 2 : 3;
    fragments.require(taken);
    expression_t a = firstMissing ? newConstant(1) : fragments.get(2);
    expression_t b = fragments.get(1);
    expression_t c = fragments.get(0);
    fragments.pop(taken);
    fragments.push(
        expression_t::createTernary(asKind(kind), std::move(a), std::move(b), std::move(c), position, type_t()));
}

void ExpressionBuilder::exprInlineIf()
{
    fragments.require(3);
    expression_t condition = fragments.get(2);
    expression_t thenValue = fragments.get(1);
    expression_t elseValue = fragments.get(0);
    fragments.pop(3);
    type_t type = thenValue.getType();
    fragments.push(expression_t::createTernary(INLINE_IF, std::move(condition), std::move(thenValue),
                                               std::move(elseValue), position, std::move(type)));
}

void ExpressionBuilder::exprComma()
{
    combineTopTwo(COMMA, NodeType::right);
}

void ExpressionBuilder::exprDeadlock()
{
    fragments.push(expression_t::createDeadlock(position));
}

void ExpressionBuilder::exprBuiltinFunction1(int kind)
{
    wrapTop(asKind(kind), false);
}

void ExpressionBuilder::exprBuiltinFunction2(int kind)
{
    combineTopTwo(asKind(kind), NodeType::left);
}

void ExpressionBuilder::exprBuiltinFunction3(int kind)
{
    fragments.require(3);
    expression_t a = fragments.get(2);
    expression_t b = fragments.get(1);
    expression_t c = fragments.get(0);
    fragments.pop(3);
    type_t type = a.getType();
    fragments.push(
        expression_t::createTernary(asKind(kind), std::move(a), std::move(b), std::move(c), position, std::move(type)));
}

}  // namespace QORL
