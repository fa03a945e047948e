// Compilation of a query's operands into the job: what the engines evaluate, by position
// (position 0 is the search's goal), and the numbers of statistical queries.
#include "checker/model_checker.h"

#include "checker/deadlock.h"
#include "compiler/compiler.h"
#include "model/clock_value_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/mitl_expressions.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/kind.h"
#include "query/bound_kind.h"

namespace checker {

namespace {
// The encoded clock bounds "< infinity" and "<= 0" a sup or inf record starts from.
constexpr int32_t UNBOUNDED_UPPER = 2147483646;
constexpr int32_t ZERO_LOWER = 1;
// The value of a comparison's path quantifier operand that stands for "[]".
constexpr int32_t BOX_QUANTIFIER = QORL::BOX;
constexpr const char* NO_SIMULATIONS = "Invalid query. Amount of simulations must be greater than zero";

// An element of an observed array or structure that holds a double: the variable, with its
// double value left in the double result, where observed values are read (its integer value
// alone would cut a clock or a double to a whole number).
class ObservedElement : public TrivialExpression
{
public:
    explicit ObservedElement(std::shared_ptr<Variable> variable) : variable(std::move(variable))
    {
        position = this->variable->position;
    }

    void accept(ExpressionVisitor& visitor) override { variable->accept(visitor); }
    int32_t evaluate(EvaluationContext& context) override
    {
        context.doubleResult = variable->getDoubleValue(context, &position);
        return variable->evaluate(context);
    }
    std::ostream& print(std::ostream& os) const override { return variable->print(os); }

private:
    std::shared_ptr<Variable> variable;
};

// The series of one observed expression e of a simulate query: a clock comparison as its
// truth value, an array or structure as one series per element variable (named as the system
// names it), anything else as a double value.
void addSeries(Compiler& c, const System& system, SimulationJob& simulation, const QORL::expression_t& e)
{
    const QORL::type_t type = e.getType();
    const bool clock = type.is(QORL::CLOCK);
    if ((type.isGuard() || type.isInvariant()) && e.getKind() != QORL::FOREACH_DYNAMIC) {
        simulation.series.emplace_back(e.toString(), std::make_shared<ValueClockExpr>(c.compileFormula(e, nullptr)),
                                       clock);
    } else if (type.is(QORL::ARRAY) || type.is(QORL::STRUCT)) {
        const std::string text = e.toString();
        for (Variable* variable : system.layout().variables) {
            const std::string& name = variable->getName();
            if (name.size() > text.size() && name.compare(0, text.size(), text) == 0 &&
                (name[text.size()] == '[' || name[text.size()] == '.')) {
                std::shared_ptr<Variable> element = system.sharedVariableAt(variable->index);
                std::shared_ptr<Expression> value = element;
                if (holdsDouble(variable->getKind())) {
                    value = std::make_shared<ObservedElement>(std::move(element));
                }
                simulation.series.emplace_back(name, std::move(value), variable->getKind() == VariableKind::Clock);
            }
        }
    } else {
        simulation.series.emplace_back(e.toString(), c.compileStateExpression(e, true), clock);
    }
}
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
    const auto negated = [&](uint32_t i) { target.addCompiled(f[i], negation(c.compileFormula(f[i], deadlock))); };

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
        const bool estimate =
            target.query.type == PT_PROBA_ESTIMATE_BOX || target.query.type == PT_PROBA_ESTIMATE_DIAMOND;
        if (box) {
            negated(3);
        } else {
            formula(3);
        }
        if (estimate) negated(4);
        compileBound(target, BOUND_AFTER_RUNS);
        target.runs = c.evaluate(f[0]);
        target.probabilityBound = estimate ? -1.0 : f[4].getDoubleValue();
        break;
    }
    case PT_PROBA_COMPARE: {
        // The same path quantifier decides the negation as for the single probabilities.
        for (const uint32_t q : {0u, 1u}) {
            const uint32_t quantifier = q == 0 ? 2 : 6;
            target.pathQuantifiers[q] = c.evaluate(f[quantifier]);
            std::shared_ptr<Expression> path = c.compileStateExpression(f[quantifier + 1], false);
            if (target.pathQuantifiers[q] == BOX_QUANTIFIER) path = negation(path);
            target.addCompiled(f[quantifier + 1], std::move(path));
        }
        compileBound(target, LEADING_BOUND);
        const QORL::expression_t& second = f[SECOND_COMPARED_BOUND.value];
        readBound(target, SECOND_COMPARED_BOUND.kind, c.evaluate(second),
                  "Invalid_bound_value: " + second.toString() + "\n", second.getPosition(), target.boundKind2,
                  target.boundValue2);
        break;
    }
    case PT_PROBA_EXPECTED:
        target.runs = c.evaluate(f[0]);
        if (target.runs <= 0) {
            throw CannotEvaluateExpression("$Please_specify_a_positive_number_of_runs", f[0].getPosition());
        }
        target.maximize = c.evaluate(f[3]);
        // As a double: a clock or a double keeps its fraction.
        target.addCompiled(f[4], c.compileStateExpression(f[4], true));
        compileBound(target, BOUND_AFTER_RUNS);
        break;
    case PT_SIMULATE:
    case PT_SIMULATE_PRED: {
        SimulationJob& simulation = *target.simulation->shared_from_this();
        simulation.runCount = c.evaluate(f[0]);
        if (simulation.runCount <= 0) throw CannotEvaluateExpression(NO_SIMULATIONS, f[0].getPosition());
        compileBound(target, BOUND_AFTER_RUNS);
        uint32_t end = f.getSize();
        simulation.hasPredicate = target.query.type == PT_SIMULATE_PRED;
        simulation.predicate = nullptr;
        simulation.acceptedRuns = 0;
        if (simulation.hasPredicate) {
            simulation.predicate = c.compileFormula(f[end - 2], deadlock);
            simulation.acceptedRuns = c.evaluate(f[end - 1]);
            end -= 2;
        }
        for (uint32_t i = 3; i < end; ++i) addSeries(c, *system, simulation, f[i]);
        break;
    }
    case PT_MITL: target.addCompiled(f[0], c.compileMitl(f[0])); break;
    case PT_SCENARIO:
        // Only the form rewritten by observer composition has operands to search for.
        if (f.getKind() == QORL::SCENARIO_BOUNDS) {
            formula(0);
            negated(1);
        }
        break;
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

void ModelChecker::compileBound(AbstractJob& target, BoundOperands operands)
{
    const QORL::expression_t& f = target.query.formula;
    readBound(target, operands.kind, compiler->evaluate(f[operands.value]),
              "Invalid_bound_value: " + f.toString() + "\n", QORL::position_t::unknown(), target.boundKind,
              target.boundValue);
}

void ModelChecker::readBound(AbstractJob& target, uint32_t kind, int32_t bound, const std::string& invalid,
                             QORL::position_t position, RunBound& boundKind, int32_t& boundValue)
{
    const QORL::expression_t& f = target.query.formula;
    if (f[kind].getKind() == QORL::CONSTANT) {
        const bool steps = query::isStepBound(f[kind]);
        if (bound < (steps ? 1 : 0)) throw CannotEvaluateExpression(invalid, position);
        boundKind = steps ? RunBound::STEPS : RunBound::TIME;
        boundValue = bound;
    } else {
        boundKind = RunBound::CLOCK;
        boundValue = bound;
        target.addCompiled(f[kind], compiler->compileStateExpression(f[kind], false));
    }
}

}  // namespace checker
