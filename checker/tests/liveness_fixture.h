// Fixtures of the liveness stages' tests: a model compiled from text by the model checker
// (its registry serves the stages), formulas compiled from E[] queries, states as the
// liveness search hands them over, successors through one edge, and a sink of traces.
#pragma once

#include "checker/model_checker.h"
#include "checker/tests/parsed_job.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "modeldoc/document.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/successor.h"
#include "pipeline/trace.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace checker_testing {

// An item carrying the state, with the empty transition and no condition.
inline pipeline::Successor itemOf(SymbolicState* state)
{
    pipeline::Successor item;
    item.state = state;
    return item;
}

// Records every trace it is given; accepts all.
class TraceSink : public pipeline::Sink<pipeline::trace_t>
{
public:
    using Traces = std::vector<std::pair<int32_t, int32_t>>;
    Traces traces;
    bool put(pipeline::trace_t* trace) override
    {
        traces.emplace_back(trace->first, trace->last);
        return true;
    }
};

class LivenessFixture : public ::testing::Test
{
protected:
    // Loads and compiles the model text into a new document and checker.
    void load(const std::string& text)
    {
        checker.reset();
        doc = std::make_unique<QORL::Document>();
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), *doc, true)) << doc->errors.front().message;
        checker = std::make_unique<checker::ModelChecker>(*doc, options);
        checker->load();
        ASSERT_TRUE(doc->errors.empty()) << doc->errors.front().message;
        system = checker->getSystem().get();
        checker->setJob(parsedJob(*doc, "E[] true"));
        checker->setup(ExtrapolationInfo(), true);
    }

    // The compiled first operand of the query (ψ itself for E[]); the job keeps it.
    std::shared_ptr<Expression> formula(const std::string& query)
    {
        compiled = parsedJob(*doc, query);
        checker->setJob(compiled);
        checker->setup(ExtrapolationInfo(), true);
        checker->compileProperty(*compiled);
        return compiled->getCompiled(0);
    }

    // The edges of the first process in declaration order.
    Edge* edge(size_t i) const { return system->layout().processes[0]->edges.at(i).get(); }
    Transition transition(size_t i)
    {
        Edge* edges[2] = {edge(i), nullptr};
        return Transition::intern(Transition(edges));
    }

    uint32_t clockIndex(const std::string& name) const
    {
        for (uint32_t i = 0; i < system->layout().clocks.size(); ++i) {
            if (system->layout().clocks[i]->getName() == name) return i;
        }
        ADD_FAILURE() << "no clock " << name;
        return 0;
    }

    static std::string zoneText(const SymbolicState& state)
    {
        std::ostringstream os;
        state.printZone(os);
        return os.str();
    }

    // Delayed (unless time cannot pass) and cut by the invariants, as the search stores it.
    static void delayWithinInvariants(SymbolicState& state)
    {
        if (!state.hasUrgentOrCommitted() && !state.urgentSyncEnabled()) state.delay();
        SymbolicEvalContext context(&state);
        state.system->checkInvariants(context, nullptr);
    }

    // The initial state as the search hands it on; the caller releases it.
    SymbolicState* searchStart()
    {
        SymbolicState* state = system->createInitialState();
        delayWithinInvariants(*state);
        return state;
    }

    // The successor of state through the edge (guard, update, target), delayed within the
    // invariants; null when the guard is not met. The caller releases it.
    SymbolicState* successorOf(const SymbolicState& state, size_t edgeNumber)
    {
        auto stage = pipeline::stageAs<pipeline::Filter<pipeline::Successor, pipeline::Successor>>(
            checker->getFilterConfiguration().create(pipeline::name::SUCCESSOR_FILTER));
        if (stage == nullptr) {
            ADD_FAILURE() << "no successor filter";
            return nullptr;
        }
        SymbolicState* made = nullptr;
        stage->connectFunction([&made](pipeline::Successor* s) {
            made = s->state;
            return true;
        });
        pipeline::send(*stage, pipeline::key::SYSTEM, system);
        stage->init();
        pipeline::Successor item = itemOf(state.clone());
        item.transition = transition(edgeNumber);
        stage->put(&item);
        if (made != nullptr) delayWithinInvariants(*made);
        return made;
    }

    Options options;
    std::unique_ptr<QORL::Document> doc;
    std::unique_ptr<checker::ModelChecker> checker;
    System* system = nullptr;
    std::shared_ptr<TestJob> compiled;
};

}  // namespace checker_testing
