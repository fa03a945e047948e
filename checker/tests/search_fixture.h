// A complete symbolic reachability search assembled as the model checker assembles it, over
// a hand-built system: a registry with the progress stage and the default passed/waiting
// list (order, extrapolation and symmetry chosen by the caller), a ReachabilityFilter root,
// a stop sink, a job, a state store and a trace store. Shared by the search tests and the
// search benchmarks (bench/checker_search.cpp, bench/checker_symmetry.cpp).
#pragma once

#include "base/data_allocator.h"
#include "checker/job_progress_filter.h"
#include "checker/stop_sinks.h"
#include "model/evaluation_context.h"
#include "model/expression.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/reachability_filter.h"
#include "pipeline/symmetry_filter.h"
#include "pipeline/trace_replay.h"
#include "pipeline/trace_store.h"
#include "storage/css.h"
#include "storage/css_passed_waiting_list.h"
#include "storage/discrete_storage.h"

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace checker_testing {

class TestJob : public AbstractJob
{
public:
    explicit TestJob(PropertyType type = PT_EF) : AbstractJob(Query{}) { query.type = type; }
    void resetLoadProbe() override {}
    void progress() override
    {
        ++steps;
        if (onProgress) onProgress();
    }
    void fail(const std::string& text) override { throw std::runtime_error(text); }
    uint64_t steps = 0;
    std::function<void()> onProgress;  // called on every step when set
};

// A predicate on the state, as a query expression.
class StatePredicate : public TrivialExpression
{
public:
    explicit StatePredicate(std::function<bool(const SymbolicState&)> test) : test(std::move(test)) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override { return test(*context.getSymbolicState()) ? 1 : 0; }
    std::ostream& print(std::ostream& os) const override { return os << "predicate"; }

private:
    std::function<bool(const SymbolicState&)> test;
};

// Registers what the model checker adds to the default stages for a search: the progress
// stage and the default passed/waiting list with the given order code.
inline void registerSearchStages(pipeline::FilterConfiguration& configuration, pipeline::StateOrderCode order);

struct SearchOptions
{
    pipeline::StateOrderCode order = pipeline::StateOrderCode::QUEUE;
    bool compact = false;
    const char* extrapolation = pipeline::name::EXTRAPOLATION_FILTER;
    bool tracing = false;
    // When set, the symmetry stage reduces by these scalarsets.
    const ScalarsetInfo* scalarsets = nullptr;
};

class Search
{
public:
    std::shared_ptr<System> system;
    pipeline::FilterConfiguration configuration;
    std::shared_ptr<TestJob> job;
    std::shared_ptr<storage::CSS> css;
    std::shared_ptr<pipeline::MemoryTraceStore> traceStore = std::make_shared<pipeline::MemoryTraceStore>();
    std::unique_ptr<pipeline::ReachabilityFilter> root;
    std::unique_ptr<checker::StopSink<pipeline::Successor>> sink;

    Search(std::shared_ptr<System> searched, std::shared_ptr<Expression> goal, const SearchOptions& options = {},
           std::shared_ptr<TestJob> givenJob = std::make_shared<TestJob>())
        : system(std::move(searched)), job(std::move(givenJob))
    {
        registerSearchStages(configuration, options.order);
        configuration.alias(pipeline::name::EXTRAPOLATION_FILTER, options.extrapolation);
        if (options.scalarsets != nullptr) {
            configuration.setFactory(pipeline::name::SYMMETRY_FILTER, &pipeline::SymmetryFilter::create);
        }
        css = std::make_shared<storage::CSS>(system, options.compact, std::make_shared<base::DataAllocator>(),
                                             storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED));
        root = std::make_unique<pipeline::ReachabilityFilter>(configuration);
        sink = std::make_unique<checker::StopSink<pipeline::Successor>>(root.get(), nullptr);
        root->connect(sink.get());
        pipeline::send(*root, pipeline::key::SYSTEM, system.get());
        pipeline::send(*root, pipeline::key::JOB, job.get());
        pipeline::send(*root, pipeline::key::TELEMETRY, job->telemetry.get());
        pipeline::send(*root, pipeline::key::EXPRESSION, goal);
        pipeline::send(*root, storage::key::COLOR_STATE_SET, css.get());
        if (options.scalarsets != nullptr) pipeline::send(*root, pipeline::key::SCALARSET_INFO, options.scalarsets);
        tracing = options.tracing;
        if (tracing) pipeline::send(*root, pipeline::key::TRACESTORE, traceStore.get());
        root->init();
    }

    ~Search()
    {
        sink.reset();
        root.reset();
    }

    // Runs the search from the system's initial state; true when it stopped on a goal state.
    bool run()
    {
        pipeline::Successor initial;
        initial.state = system->createInitialState();
        // The root step of a traced search, as the runner records it.
        if (tracing) initial.state->traceIndex = traceStore->put(nullptr, -1);
        root->put(&initial);
        return sink->getState() != nullptr;
    }

    uint64_t stored() const { return root->getPassedWaitingList()->storedCount(); }

    // Every stored state, passed and waiting, restored into a pooled state of the system;
    // the caller releases them.
    std::vector<SymbolicState*> storedStates()
    {
        std::vector<SymbolicState*> states;
        auto all = root->getPassedWaitingList()->enumerate();
        pipeline::SymbolicStateReference* reference = nullptr;
        while (all->take(reference)) {
            SymbolicState* state = SymbolicState::allocate(*system);
            reference->restore(*state);
            reference->release(false);
            states.push_back(state);
        }
        return states;
    }

    // Replays the trace of the state the sink holds from the initial state; the number of
    // steps of the first replayed path meeting goal, -1 when none does.
    int replayedSteps(const std::shared_ptr<Expression>& goal)
    {
        auto trace = traceStore->createTrace(sink->getState()->traceIndex);
        SymbolicState* initial = system->createInitialState();
        std::shared_ptr<pipeline::Path> path =
            pipeline::findSuccessor(configuration, *initial, trace, goal, nullptr, nullptr);
        initial->release();
        if (path == nullptr) return -1;
        int steps = 0;
        for (const pipeline::Path* p = path.get(); p->predecessor != nullptr; p = p->predecessor.get()) ++steps;
        return steps;
    }

private:
    bool tracing = false;
};

namespace detail {
// The order of the list being built, as the model checker's factory reads it.
inline pipeline::StateOrderCode& orderCode()
{
    static pipeline::StateOrderCode code = pipeline::StateOrderCode::QUEUE;
    return code;
}

inline std::unique_ptr<pipeline::Connectable> createList(pipeline::FilterConfiguration*)
{
    auto list = storage::CSSPassedWaitingList::create();
    pipeline::send(*list, pipeline::key::STATE_ORDER, &orderCode());
    return list;
}
}  // namespace detail

inline void registerSearchStages(pipeline::FilterConfiguration& configuration, pipeline::StateOrderCode order)
{
    detail::orderCode() = order;
    configuration.setFactory(pipeline::name::PASSED_WAITING_LIST, &detail::createList);
    configuration.setFactory(pipeline::name::PROGRESS_FILTER, &checker::JobProgressFilter<SymbolicState>::create);
}

}  // namespace checker_testing
