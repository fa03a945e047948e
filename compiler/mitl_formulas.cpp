// MITL formulas for the statistical checker: temporal operators become nodes with their time
// bounds evaluated now, atoms become compiled formulas, and a quantifier over a dynamic
// template becomes a node over a hidden loop variable that the checker's monitor expands over
// the template's live instances. Operands are compiled right first (the upper bound before
// the lower one), so that hidden variables are numbered as the checker expects.
#include "compiler/compiler.h"
#include "compiler/internal/template_binding.h"

#include "model/exceptions.h"
#include "model/mitl_expressions.h"
#include "model/variable.h"
#include "modeldoc/template.h"

#include <memory>

using QORL::expression_t;

namespace {

const char* const notMitl = "Not an MITL formula";
const char* const noQuantifiedTemplate = "temp should not be nullptr at this time";

template <typename Node>
std::shared_ptr<MitlExpr> makeTimed(Compiler& compiler, const expression_t& e)
{
    const auto upper = static_cast<double>(compiler.evaluate(e[2]));
    const auto lower = static_cast<double>(compiler.evaluate(e[1]));
    std::shared_ptr<MitlExpr> right = compiler.compileMitl(e[3]);
    std::shared_ptr<MitlExpr> left = compiler.compileMitl(e[0]);
    return std::make_shared<Node>(std::move(left), std::move(right), lower, upper);
}

template <typename Node>
std::shared_ptr<MitlExpr> makeBinary(Compiler& compiler, const expression_t& e)
{
    std::shared_ptr<MitlExpr> right = compiler.compileMitl(e[1]);
    std::shared_ptr<MitlExpr> left = compiler.compileMitl(e[0]);
    return std::make_shared<Node>(std::move(left), std::move(right));
}

}  // namespace

std::shared_ptr<MitlExpr> Compiler::compileMitl(const expression_t& e)
{
    std::shared_ptr<MitlExpr> result = buildMitl(e);
    result->position = e.getPosition();
    return result;
}

std::shared_ptr<MitlExpr> Compiler::buildMitl(const expression_t& e)
{
    switch (e.getKind()) {
    case QORL::MITL_UNTIL: return makeTimed<MitlUntil>(*this, e);
    case QORL::MITL_RELEASE: return makeTimed<MitlRelease>(*this, e);
    case QORL::MITL_CONJ: return makeBinary<MitlConj>(*this, e);
    case QORL::MITL_DISJ: return makeBinary<MitlDisj>(*this, e);
    case QORL::MITL_NEXT: return std::make_shared<MitlNext>(compileMitl(e[0]));
    case QORL::MITL_ATOM: return std::make_shared<MitlAtom>(compileFormula(e[0], nullptr), e[0]);
    case QORL::MITL_EXISTS: return buildMitlQuantifier<MitlExists>(e, "EXISTS");
    case QORL::MITL_FORALL: return buildMitlQuantifier<MitlForall>(e, "FORALL");
    default: throw Bug(notMitl);
    }
}

template <typename Node>
std::shared_ptr<MitlExpr> Compiler::buildMitlQuantifier(const expression_t& e, const char* name)
{
    // Made first: it stays in the System when the template turns out to be unknown.
    std::shared_ptr<Variable> loopVariable = makeLoopVariable(name, -1);
    QORL::template_t* dynamicTemplate = dynamicTemplateOf(e[1], noQuantifiedTemplate);
    std::shared_ptr<MitlExpr> body;
    {
        const compiler_internal::TemplateBindingScope binding(*this, e[0].getSymbol().getName(), loopVariable,
                                                              dynamicTemplate);
        body = compileMitl(e[2]);
    }
    return std::make_shared<Node>(std::move(loopVariable), std::move(body), dynamicTemplate->dynamicIndex);
}
