// ExpressionBuilder's quantifiers and dynamic-process expressions.
//
// A quantifier arrives as a Begin event after its header, which opens a scope declaring the
// variable (symbol 0 of the new frame), and an End event after the body, which builds the node
// and closes the scope. The builder remembers the frames its Begin events opened, so an End
// whose Begin never opened one leaves the enclosing scopes alone. Dynamic quantifiers also
// record their template's frame in dynamicFrames for member access on the variable.
#include <string>
#include <utility>
#include <vector>

#include "parser/builder/expression_builder.h"

namespace QORL {

namespace {

constexpr const char* QUANTIFIER_RANGE = "$Quantifier_must_range_over_integer_or_scalar_set";
constexpr const char* TEMPLATE_NOT_DEFINED = "Template referenced before used";

}  // namespace

// ---- Scopes of quantifiers ----

bool ExpressionBuilder::closeQuantifierScope(symbol_t& variable)
{
    if (openQuantifiers_.empty() || openQuantifiers_.back().frame != frames.back()) return false;
    const frame_t frame = openQuantifiers_.back().frame;
    openQuantifiers_.pop_back();
    popFrame();
    if (frame.getSize() == 0) return false;
    variable = frame[0];
    return true;
}

// ---- Bounded quantifiers ----

void ExpressionBuilder::exprForAllBegin(const char* name)
{
    type_t type = typeFragments.empty() ? type_t::createPrimitive(VOID_TYPE, position_t::unknown()) : popType();
    if (!type.is(CONSTANT)) type = type.createPrefix(CONSTANT, position_t::unknown());
    frame_t frame = frame_t::createChildFrame(frames.back());
    frame.addSymbol(name, type, position, nullptr);
    pushFrame(frame);
    openQuantifiers_.push_back(OpenQuantifier{frame});
    if (!type.is(INT) && !type.is(SCALAR)) reportError(TypeException(QUANTIFIER_RANGE));
}

void ExpressionBuilder::exprExistsBegin(const char* name)
{
    exprForAllBegin(name);
}

void ExpressionBuilder::exprSumBegin(const char* name)
{
    exprForAllBegin(name);
}

void ExpressionBuilder::endBoundedQuantifier(kind_t kind)
{
    fragments.require(1);
    symbol_t variable;
    if (!closeQuantifierScope(variable)) return;  // no scope was opened: the body stands alone
    expression_t& body = fragments.get(0);
    body =
        expression_t::createBinary(kind, expression_t::createIdentifier(variable, position), body, position, type_t());
}

void ExpressionBuilder::exprForAllEnd(const char*)
{
    endBoundedQuantifier(FORALL);
}

void ExpressionBuilder::exprExistsEnd(const char*)
{
    endBoundedQuantifier(EXISTS);
}

void ExpressionBuilder::exprSumEnd(const char*)
{
    endBoundedQuantifier(SUM);
}

// ---- Dynamic quantifiers ----

void ExpressionBuilder::bindDynamicVariable(template_t& dynamicTemplate, const std::string& name)
{
    if (!dynamicTemplate.isDefined) throw TypeException(TEMPLATE_NOT_DEFINED);
    dynamicFrames[name] = dynamicTemplate.frame;
}

void ExpressionBuilder::beginDynamicQuantifier(const char* name, const char* templateName)
{
    frame_t frame = frame_t::createChildFrame(frames.back());
    frame.addSymbol(name, type_t::createPrimitive(PROCESSVAR, position), position, nullptr);
    pushFrame(frame);
    openQuantifiers_.push_back(OpenQuantifier{frame});
    // The scope stays open whatever follows, so the body and the End event proceed as usual.
    template_t* dynamicTemplate = document.findDynamicTemplate(templateName);
    if (dynamicTemplate == nullptr) throw errUnknownDynamicTemplate(templateName);
    bindDynamicVariable(*dynamicTemplate, name);
}

void ExpressionBuilder::exprForAllDynamicBegin(const char* name, const char* templateName)
{
    beginDynamicQuantifier(name, templateName);
}

void ExpressionBuilder::exprExistsAllDynamicBegin(const char* name, const char* templateName)
{
    beginDynamicQuantifier(name, templateName);
}

void ExpressionBuilder::exprSumDynamicBegin(const char* name, const char* templateName)
{
    beginDynamicQuantifier(name, templateName);
}

void ExpressionBuilder::exprForeachDynamicBegin(const char* name, const char* templateName)
{
    beginDynamicQuantifier(name, templateName);
}

void ExpressionBuilder::endDynamicQuantifier(const char* name, kind_t kind, kind_t mitlKind)
{
    fragments.require(2);
    symbol_t variable;
    const bool scoped = closeQuantifierScope(variable);
    if (name != nullptr) dynamicFrames.erase(name);
    expression_t body = fragments.get(0);
    expression_t templateId = fragments.get(1);
    if (!scoped) {
        // No variable was declared: the body stands in for the whole quantifier.
        fragments.pop(2);
        fragments.push(std::move(body));
        return;
    }
    if (mitlKind != kind && isMitl(body)) {
        if (body.getKind() == MITL_ATOM) {
            body = body[0].clone();  // a single atom keeps the quantifier an ordinary one
        } else {
            kind = mitlKind;
        }
    }
    type_t type;
    switch (kind) {
    case SUM_DYNAMIC: type = body.getType(); break;
    case FOREACH_DYNAMIC: type = type_t::createPrimitive(INT, position); break;
    default: type = type_t::createPrimitive(BOOL, position); break;
    }
    expression_t node = expression_t::createNary(
        kind, {expression_t::createIdentifier(variable, position), std::move(templateId), std::move(body)}, position,
        std::move(type));
    fragments.pop(2);
    fragments.push(std::move(node));
}

void ExpressionBuilder::exprForAllDynamicEnd(const char* name)
{
    endDynamicQuantifier(name, FORALL_DYNAMIC, MITL_FORALL);
}

void ExpressionBuilder::exprExistsAllDynamicEnd(const char* name)
{
    endDynamicQuantifier(name, EXISTS_DYNAMIC, MITL_EXISTS);
}

void ExpressionBuilder::exprSumDynamicEnd(const char* name)
{
    endDynamicQuantifier(name, SUM_DYNAMIC, SUM_DYNAMIC);
}

void ExpressionBuilder::exprForeachDynamicEnd(const char* name)
{
    endDynamicQuantifier(name, FOREACH_DYNAMIC, FOREACH_DYNAMIC);
}

// ---- Other dynamic-process expressions ----

void ExpressionBuilder::exprSpawn(int arguments)
{
    const std::uint32_t count = arguments > 0 ? static_cast<std::uint32_t>(arguments) : 0;
    fragments.require(std::uint64_t{count} + 1);
    std::vector<expression_t> operands;
    operands.reserve(std::size_t{count} + 1);
    for (std::uint32_t i = count + 1; i-- > 0;) operands.push_back(fragments.get(i));
    fragments.pop(count + 1);
    type_t type = operands.front().getType();
    fragments.push(expression_t::createNary(SPAWN, std::move(operands), position, std::move(type)));
}

void ExpressionBuilder::exprExit()
{
    fragments.push(expression_t::createExit(position));
}

void ExpressionBuilder::exprNumOf()
{
    expression_t& top = fragments.get(0);
    top = expression_t::createUnary(NUMOF, top, position, type_t::createPrimitive(INT, position));
}

}  // namespace QORL
