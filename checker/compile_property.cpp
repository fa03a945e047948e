// Compilation of a query's operands into the job: what the engines evaluate, by position
// (position 0 is the search's goal), and the numbers of statistical queries.
#include "checker/model_checker.h"

#include "checker/deadlock.h"
#include "compiler/compiler.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "modeldoc/kind.h"
#include "query/bound_kind.h"

namespace checker {

namespace {
// The encoded clock bounds "< infinity" and "<= 0" a sup or inf record starts from.
constexpr int32_t UNBOUNDED_UPPER = 2147483646;
constexpr int32_t ZERO_LOWER = 1;
}  // namespace

void ModelChecker::compileProperty(AbstractJob& target)
{
    getSystem();  // the operands compile against the prepared model
    Compiler& c = *compiler;
    // One predicate stands for every `deadlock` of the property.
    const std::shared_ptr<Expression> deadlock = std::make_shared<DeadlockExpr>(&filterConfiguration, system.get());
    target.clearCompiled();
    const QORL::expression_t& f = target.query.formula;
    const auto formula = [&](uint32_t i) { target.addCompiled(f[i], c.compileFormula(f[i], deadlock)); };
    const auto negated = [&](uint32_t i) { target.addCompiled(f[i], c.compileFormula(f[i], deadlock)->negate()); };

    switch (target.query.type) {
    case PT_AG:
    case PT_AF: negated(0); break;
    case PT_EF:
    case PT_EG: formula(0); break;
    case PT_LEADS_TO:
        formula(0);
        negated(1);
        break;
    case PT_PROBA_GE_BOX:
    case PT_PROBA_ESTIMATE_BOX:
    case PT_PROBA_GE_DIAMOND:
    case PT_PROBA_ESTIMATE_DIAMOND: {
        const bool box = target.query.type == PT_PROBA_GE_BOX || target.query.type == PT_PROBA_ESTIMATE_BOX;
        const bool estimate = target.query.type == PT_PROBA_ESTIMATE_BOX || target.query.type == PT_PROBA_ESTIMATE_DIAMOND;
        if (box) {
            negated(3);
        } else {
            formula(3);
        }
        if (estimate) negated(4);
        compileBound(target, 1, 2);
        target.runs = c.evaluate(f[0]);
        target.probabilityBound = estimate ? -1.0 : f[4].getDoubleValue();
        break;
    }
    case PT_SUP:
    case PT_INF: {
        formula(0);
        const QORL::expression_t& values = f[1];
        supInfRecords.assign(values.getSize(), pipeline::SupInfRecord{});
        for (uint32_t i = 0; i < values.getSize(); ++i) {
            const QORL::expression_t& e = values[i];
            pipeline::SupInfRecord& record = supInfRecords[i];
            if (e.getType().is(QORL::CLOCK)) {
                record.upper = UNBOUNDED_UPPER;
                record.lower = ZERO_LOWER;
                target.addCompiled(e, target.query.type == PT_SUP ? c.compileSup(e) : c.compileInf(e));
            } else {
                const ExpressionAnalyser::range_t range = c.analyser->getRange(e);
                record.upper = range.high;
                record.lower = range.low;
                target.addCompiled(e, c.compileStateExpression(e, false));
            }
        }
        break;
    }
    default: throw Bug("Invalid property type");
    }
}

void ModelChecker::compileBound(AbstractJob& target, uint32_t kind, uint32_t value)
{
    const QORL::expression_t& f = target.query.formula;
    const int32_t bound = compiler->evaluate(f[value]);
    if (f[kind].getKind() == QORL::CONSTANT) {
        const bool steps = query::isStepBound(f[kind]);
        if (bound < (steps ? 1 : 0)) {
            throw CannotEvaluateExpression("Invalid_bound_value: " + f.toString() + "\n", QORL::position_t::unknown());
        }
        target.boundKind = steps ? 1 : 0;
        target.boundValue = bound;
    } else {
        target.boundKind = 2;
        target.boundValue = bound;
        target.addCompiled(f[kind], compiler->compileStateExpression(f[kind], false));
    }
}

}  // namespace checker
