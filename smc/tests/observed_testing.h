// Test doubles for the recorders of observed values: a model compiled from its text with
// observed expressions compiled against it, an expression that counts its evaluations, and
// a run loop that drives a recorder through one run in the order of the statistical run
// loops, firing each transition through a fresh write log. Also used by the benchmarks.
#pragma once

#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/trace_generator_access.h"
#include "concrete/trace_generator.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/expression.h"
#include "model/index_ranges.h"
#include "model/system.h"
#include "model/transition.h"
#include "parser/parser.h"
#include "smc/concrete_dw_log_ctx.h"
#include "smc/run_bounds.h"
#include "typecheck/model_loading.h"
#include "typecheck/tests/query_fixture.h"
#include "typecheck/type_checker.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Range lists in failure messages: "[3, 5] [7, 7]".
inline void PrintTo(const IndexRanges& list, std::ostream* os)
{
    for (const IndexRange& r : list) {
        *os << "[" << r.low << ", " << r.high << "] ";
    }
}

namespace smc_testing {

// Forwards to the wrapped expression and counts its evaluations; visitors see the wrapped one.
class CountingExpression : public TrivialExpression
{
public:
    std::shared_ptr<Expression> inner;
    int evaluations = 0;

    explicit CountingExpression(std::shared_ptr<Expression> inner) : inner(std::move(inner))
    {
        position = this->inner->position;
    }

    void accept(ExpressionVisitor& visitor) override { inner->accept(visitor); }
    int32_t evaluate(EvaluationContext& context) override
    {
        ++evaluations;
        return inner->evaluate(context);
    }
    std::ostream& print(std::ostream& os) const override { return inner->print(os); }
};

class ObservedModel : public concrete_testing::CompiledGenerator
{
public:
    explicit ObservedModel(const std::string& text) : CompiledGenerator(text) {}

    // An observed expression: compiled as a double value (the double result holds the value)
    // or as an integer value (the double result stays NaN for integer expressions).
    std::shared_ptr<Expression> observe(const std::string& text, bool asDouble = true)
    {
        const QORL::expression_t e = QORL::loadExpressionText(text.c_str(), model.doc, true);
        if (e.empty() || !model.doc.errors.empty()) {
            throw std::runtime_error("expression does not check: " + text);
        }
        return model.compiler->compileStateExpression(e, asDouble);
    }
    std::shared_ptr<CountingExpression> counted(const std::string& text, bool asDouble = true)
    {
        return std::make_shared<CountingExpression>(observe(text, asDouble));
    }

    // One query parsed and type-checked against the model.
    QORL::expression_t query(const std::string& text)
    {
        typecheck_test::TestQueryBuilder builder(model.doc);
        if (QORL::parseQueryText(text.c_str(), &builder, "") != 0 || builder.properties.size() != 1) {
            throw std::runtime_error("not one query: " + text);
        }
        QORL::TypeChecker checker(model.doc, false);
        checker.checkProperty(builder.properties.front());
        if (!model.doc.errors.empty()) {
            throw std::runtime_error("query does not check: " + text + ": " + model.doc.errors.front().message);
        }
        return builder.properties.front();
    }

    // A static variable by name.
    const Variable& variable(const std::string& name) const
    {
        const std::shared_ptr<Variable>& v = system->getVariable(name);
        if (v == nullptr) {
            throw std::logic_error("no variable " + name);
        }
        return *v;
    }

    // A fresh initial state for the next run.
    ConcreteState& restart()
    {
        state = ConcreteState::createInitial(*system);
        return *state;
    }
};

// One run of controller from state, as the run loops make it: begin (skipped run when it
// answers false), then steps of delay and transition until a hook ends the run, each
// transition fired through a new write log stored in controller.writeLog; finish. The
// system's begin and end functions run around it. At most maxSteps steps.
template <typename Controller>
void runLogged(TraceGenerator& generator, ConcreteState& state, Controller& controller, int maxSteps = 100000)
{
    const base::EngineLife::Run begun = generator.beginRun();
    System& system = *concrete_testing::TraceGeneratorAccess::system(generator);
    {
        ConcreteEvalContext context(&state);
        system.onBegin(context);
    }
    concrete_testing::TraceGeneratorAccess::events(generator).clear();
    if (controller.begin(state)) {
        for (int step = 0; step < maxSteps; ++step) {
            const auto [delayOnly, d] = generator.nextEvent(state);
            const DelayDecision decision = controller.beforeDelay(state, &generator.currentRates(), d);
            if (decision.delay != 0) {
                generator.delay(state, decision.delay);
            }
            const uint64_t process = delayOnly ? NO_PROCESS : static_cast<uint64_t>(generator.actingProcess());
            if (!controller.afterDelay(state, process, decision.delay) || !decision.whole ||
                std::isinf(decision.delay)) {
                break;
            }
            if (delayOnly || decision.delay != d) {
                continue;  // a shortened delay is followed by a new draw
            }
            Edge* edge = generator.chooseEdge(state);
            const std::vector<Edge*>& edges = generator.matchReceivers(state, edge);
            const Transition transition(edges.data());
            controller.recordTransition(state, transition);
            controller.writeLog = std::make_shared<ConcreteDWLogCtx>(&state);
            generator.fireTransition(state, *controller.writeLog, edges);
            if (!controller.onTransition(state, transition)) {
                break;
            }
        }
    }
    controller.finish(state);
    ConcreteEvalContext context(&state);
    system.onEnd(context);
}

}  // namespace smc_testing
