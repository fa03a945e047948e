// The expression checker: the walk over one expression tree and the dispatch of each node to
// the rule of its kind.
//
// Operands are checked before their node, all of them, from the first to the last; a node one
// of whose operands failed is not looked at, so one fault gives one report and not a cascade.
// The walk keeps its own stack: expression trees can be far deeper than the call stack allows
// (a sum of many thousand terms is one left-leaning chain).
#include <vector>

#include "typecheck/messages.h"
#include "typecheck/type_checker.h"

namespace QORL {

bool TypeChecker::checkExpression(const expression_t& root)
{
    if (root.empty()) return true;
    struct pending_t
    {
        expression_t e;
        std::uint32_t next = 0;  // the operand to check next
        bool operandFailed = false;
    };
    std::vector<pending_t> stack;
    stack.push_back({root});
    bool passed = true;
    while (!stack.empty()) {
        pending_t& top = stack.back();
        if (top.next < top.e.getSize()) {
            expression_t operand = top.e[top.next++];
            if (!operand.empty()) stack.push_back({std::move(operand)});  // top is not used past this point
            continue;
        }
        passed = !top.operandFailed && checkNode(top.e);
        stack.pop_back();
        if (!passed && !stack.empty()) stack.back().operandFailed = true;
    }
    return passed;
}

bool TypeChecker::finishRule(const expression_t& e, const type_t& result)
{
    if (result.isUnknown()) {
        handleError(e, msg::Type_error);
        return false;
    }
    e.setType(result);
    return true;
}

bool TypeChecker::checkNode(const expression_t& e)
{
    kind_t k = e.getKind();
    switch (k) {
    case PLUS:
    case MINUS:
    case MULT:
    case DIV:
    case MOD:
    case BIT_AND:
    case BIT_OR:
    case BIT_XOR:
    case BIT_LSHIFT:
    case BIT_RSHIFT:
    case POWER:
    case MIN:
    case MAX:
    case FRACTION: return checkArithmetic(e);
    case UNARY_MINUS:
    case RATE:
    case NOT: return checkUnaryOperator(e);
    case AND:
    case OR:
    case XOR: return checkBoolean(e);
    case LT:
    case LE:
    case EQ:
    case NEQ:
    case GE:
    case GT: return checkComparison(e);
    case POST_INCREMENT:
    case PRE_INCREMENT:
    case POST_DECREMENT:
    case PRE_DECREMENT: return checkIncrement(e);
    case ARRAY: return checkSubscript(e);
    case CALL:
    case CALL_EXTERNAL: return checkCall(e);
    case INLINE_IF: return checkInlineIf(e);
    case COMMA: return checkComma(e);
    case FORALL:
    case EXISTS:
    case SUM:
    case SPAWN:
    case EXIT:
    case NUMOF:
    case SUM_DYNAMIC: return checkQuantifierOrDynamic(e);
    default: break;
    }
    if (isBuiltinFunctionKind(k)) return checkBuiltinFunction(e);
    if (isAssignmentKind(k)) return checkAssignment(e);
    // Every query but the path quantifier codes and the strategy declarations, and the MITL
    // formulas but their quantifiers.
    if ((isQueryKind(k) && kindFamily(k) != kind_family_t::path_quantifier &&
         kindFamily(k) != kind_family_t::strategy_query) ||
        (isMitlKind(k) && k != MITL_EXISTS && k != MITL_FORALL))
        return checkQuery(e);
    // Passed over with the builder's type: the leaves (identifiers, constants), lists, member
    // access, synchronisations, deadlock, the strategy declarations, the type kinds, the MITL
    // and dynamic quantifiers and the kinds above SUM_DYNAMIC.
    return true;
}

}  // namespace QORL
