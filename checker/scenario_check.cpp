// Scenario queries. The chart's observer is composed into a fresh load of the model, never into
// the loaded document: a composition changes the document it works on for good (processes,
// edges, the observer with its "Err" location), and the loaded model's compiled system knows
// nothing of the additions. The composed model is compiled and checked by a checker of its own,
// which lives for the one query; the loaded model and every later query stay as they were, also
// when composing fails.
#include "checker/model_checker.h"

#include "base/exceptions.h"
#include "compiler/compiler.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "modeldoc/kind.h"
#include "parser/builder/expression_builder.h"
#include "query/composer.h"
#include "query/messages.h"
#include "typecheck/type_checker.h"

#include <boost/format.hpp>

#include <stdexcept>

namespace checker {

namespace {
constexpr const char* NO_MODEL_LOADER = "No model to compose the scenario's observer into";

// A nested checker's `setup` and teardown publish its own search context: the outer checker's
// is published again when the nested check ends, however it ends.
class OwnContextBack
{
public:
    explicit OwnContextBack(const pipeline::FilterConfiguration& registry) : registry(registry) {}
    ~OwnContextBack() { publishSearchContext(registry.searchContext()); }
    OwnContextBack(const OwnContextBack&) = delete;
    OwnContextBack& operator=(const OwnContextBack&) = delete;

private:
    const pipeline::FilterConfiguration& registry;
};

// Gives the job back its own formula and drops what refers to the composed model (compiled
// expressions, traces over its states) before that model goes.
class ComposedJobRestore
{
public:
    explicit ComposedJobRestore(AbstractJob& job) : job(job), formula(job.query.formula) {}
    ~ComposedJobRestore()
    {
        job.clearCompiled();
        job.setTraces(nullptr, nullptr);
        job.setFormula(std::move(formula));
    }
    ComposedJobRestore(const ComposedJobRestore&) = delete;
    ComposedJobRestore& operator=(const ComposedJobRestore&) = delete;

private:
    AbstractJob& job;
    QORL::expression_t formula;
};

// Sends the stops of the outer checker to the nested one while it exists.
class NestedChecker
{
public:
    NestedChecker(ModelChecker*& slot, ModelChecker& checker) : slot(slot) { slot = &checker; }
    ~NestedChecker() { slot = nullptr; }
    NestedChecker(const NestedChecker&) = delete;
    NestedChecker& operator=(const NestedChecker&) = delete;

private:
    ModelChecker*& slot;
};

// The first error of the document as an exception: a fault of the composed model is the
// query's error.
void raiseFirstError(const QORL::Document& document)
{
    if (!document.errors.empty()) throw std::runtime_error(document.errors.front().message);
}
}  // namespace

void ModelChecker::checkScenario(const std::shared_ptr<AbstractJob>& target)
{
    if (!modelLoader) throw Bug(NO_MODEL_LOADER);
    job = target;
    message.clear();
    const std::unique_ptr<QORL::Document> copy = modelLoader();
    raiseFirstError(*copy);

    // Destroyed in reverse: the job lets go of the composed model first, this checker's
    // context is published again once the nested checker is gone.
    const OwnContextBack published(filterConfiguration);
    ModelChecker composed(*copy, options);
    composed.ownsInternedTransitions = false;
    const NestedChecker stops(nested, composed);
    const ComposedJobRestore restore(*target);
    composed.composeObserver(*target);
    composed.modelCheck(target);
    message = composed.getMessage();
}

void ModelChecker::composeObserver(AbstractJob& target)
{
    const std::string chartName = target.query.formula.getSymbol().getName();
    compileModel();
    QORL::symbol_t chart;
    if (!document.globals.frame.resolve(chartName, chart) || chart.getType().getKind() != QORL::LSC_INSTANCE) {
        throw std::runtime_error((boost::format(query::msg::No_such_scenario) % chartName).str());
    }
    {
        Composer composer(document, compiler.get(), static_cast<QORL::instance_t*>(chart.getData()), system);
        composer.compose();
    }
    raiseFirstError(document);

    // The edges the composition adds carry no labels; the compiler reads all three.
    for (QORL::template_t& t : document.templates) {
        for (QORL::edge_t& edge : t.edges) {
            for (QORL::expression_t* label : {&edge.guard, &edge.assign, &edge.prob}) {
                if (label->empty()) *label = QORL::expression_t::createConstant(1, QORL::position_t::unknown());
            }
        }
    }
    // The additions are built untyped (comparisons, conjunctions, negations of conditions).
    QORL::TypeChecker typing(document, false);
    document.accept(typing);
    raiseFirstError(document);

    // The system compiled before the composition knows nothing of the observer.
    system->destruct();
    compileModel();

    QORL::ExpressionBuilder builder(document);
    target.setFormula(QORL::buildObserverQuery(builder));
}

}  // namespace checker
