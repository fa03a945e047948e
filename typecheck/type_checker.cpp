// Set-up of the type checker, its reporters and the tracking of the template being walked.
#include "typecheck/type_checker.h"

#include "typecheck/messages.h"

#include <algorithm>

namespace QORL {

namespace {

// A node the builders left absent has no range of its own; its report is kept all the same.
position_t rangeOf(const expression_t& e)
{
    return e.empty() ? position_t::unknown() : e.getPosition();
}
position_t rangeOf(const type_t& t)
{
    return t.empty() ? position_t::unknown() : t.getPosition();
}

}  // namespace

TypeChecker::TypeChecker(Document& doc, bool refinement) : document(doc), refinementWarnings(refinement)
{
    // Every constant must be known before the first expression is judged.
    document.accept(computable);
    checkExpression(document.getBeforeUpdate());
    checkExpression(document.getAfterUpdate());
}

TypeChecker::~TypeChecker() = default;

bool TypeChecker::visitTemplateBegin(template_t& templ)
{
    currentTemplate = &templ;
    return true;
}

void TypeChecker::visitTemplateEnd(template_t& templ)
{
    // A run that enters a branchpoint no transition leaves could go nowhere: the transitions
    // into it would be taken by no engine.
    for (const branchpoint_t& branchpoint : templ.branchpoints) {
        const bool left = std::any_of(templ.edges.begin(), templ.edges.end(),
                                      [&](const edge_t& edge) { return edge.srcBranchpoint == &branchpoint; });
        if (!left) {
            document.addError(branchpoint.uid.getPosition(), msg::Branchpoint_without_transition,
                              msg::Typechecking_context);
        }
    }
    currentTemplate = nullptr;
}

std::int32_t TypeChecker::visitEmptyStatement(EmptyStatement*)
{
    return 0;
}

void TypeChecker::handleError(const expression_t& expression, const std::string& message)
{
    document.addError(rangeOf(expression), message, msg::Typechecking_context);
}

void TypeChecker::handleError(const type_t& type, const std::string& message)
{
    document.addError(rangeOf(type), message, msg::Typechecking_context);
}

void TypeChecker::handleWarning(const expression_t& expression, const std::string& message)
{
    document.addWarning(rangeOf(expression), message, msg::Typechecking_context);
}

}  // namespace QORL
