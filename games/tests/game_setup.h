// A game as the solver's tests and benchmarks set it up, without the test framework: a
// compiled model, the registry with the solver's stages and the waiting list of a search
// priority, a game graph and a job that carries the objective and counts progress steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/data_allocator.h"
#include "checker/tests/compiled_model.h"
#include "games/backward_filter.h"
#include "games/keys.h"
#include "games/serializer.h"
#include "games/solver_filter.h"
#include "games/storage_state_set.h"
#include "games/strategy.h"
#include "games/tests/objective_job.h"
#include "games/waiting_list.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/keys.h"
#include "storage/discrete_storage.h"
#include "tests/support/paths.h"

namespace games_testing {

// Counts progress steps; sends "verifier:STOP" to the solver at the given step.
class CountingJob : public ObjectiveJob
{
public:
    using ObjectiveJob::ObjectiveJob;
    int ticks = 0;
    int stopAt = -1;
    pipeline::Connectable* root = nullptr;
    void progress() override
    {
        if (++ticks == stopAt) pipeline::send(*root, pipeline::key::STOP, nullptr);
    }
};

using Factory = std::unique_ptr<pipeline::Connectable> (*)(pipeline::FilterConfiguration*);

constexpr Factory listFactories[] = {
    &zarn::SingleWaitingList::create,
    &zarn::SingleWaitingList::createMixed,
    &zarn::DoubleWaitingList::createForwardFirst,
    &zarn::DoubleWaitingList::createBackwardFirst,
};

// The solver with its waiting list and the entry of its serializer in view.
class OpenSolver : public zarn::ZarnFilter
{
public:
    using zarn::ZarnFilter::ZarnFilter;
    zarn::WaitingList& list() { return *waitingList; }
    pipeline::Sink<pipeline::Successor>& serializerEntry() { return *serializer; }
};

// One game: the registry with the solver's stages, a graph, a job.
struct Game
{
    checker_testing::CompiledModel model;
    pipeline::FilterConfiguration configuration;
    std::shared_ptr<zarn::ZarnStateSet> graph;
    std::shared_ptr<CountingJob> job;

    // The model from a file, or from an XML text when fromFile is false; compact selects the
    // compact zone storage of the graph.
    Game(const std::string& avoid, const std::string& goal, int priority,
         const std::string& xml = tolmar_test::sourcePath("tests/models/games/tie.xml"), bool fromFile = true,
         bool compact = false)
        : model(xml, fromFile)
    {
        configuration.setFactory(zarn::name::AUNTIL_BACKWARD, &zarn::BackPropagationFilter<true, false>::create);
        configuration.setFactory(zarn::name::AWEAK_BACKWARD, &zarn::BackPropagationFilter<false, true>::create);
        configuration.setFactory(zarn::name::WAITING_LIST, listFactories[priority]);
        graph = std::static_pointer_cast<zarn::ZarnStateSet>(compact ? zarn::makeCompactStateSet(nullptr)
                                                                     : zarn::makeStateSet(nullptr));
        pipeline::send(*graph, pipeline::key::SYSTEM, model.system.get());
        graph->setZoneStorage(std::make_shared<base::DataAllocator>());
        graph->setDiscreteStorage(storage::createDiscreteStorage(model.system, DiscreteCompression::COMPRESSED));
        job = std::make_shared<CountingJob>(model.formula(avoid), model.formula(goal));
    }

    // The game's objective as the game checker hands it to the strategies it makes.
    zarn::GameObjective objective(bool safety) const { return {job->getCompiled(1), job->getCompiled(0), safety}; }

    // A solver configured in the game checker's order and initialised.
    std::unique_ptr<OpenSolver> solver(bool safety, bool silent = true, bool exploreAll = false,
                                       zarn::Strategy* strategy = nullptr, uint8_t order = 0)
    {
        auto made = std::make_unique<OpenSolver>(
            configuration, safety ? zarn::Objective::AVOID : zarn::Objective::REACH, graph.get(), false);
        configure(*made, safety, silent, exploreAll, strategy, order);
        return made;
    }

    // Sends a solver (of any kind) the game checker's keys in its order, then init.
    void configure(pipeline::Filter<SymbolicState, int>& made, bool safety, bool silent = true, bool exploreAll = false,
                   zarn::Strategy* strategy = nullptr, int8_t order = 0)
    {
        job->root = &made;
        bool all = false;
        pipeline::send(made, zarn::key::ZARNFORCE_EXPLORE_ALL, &exploreAll);
        pipeline::send(made, zarn::key::STORESTRATEGY, strategy);
        pipeline::send(made, pipeline::key::JOB, job.get());
        pipeline::send(made, pipeline::key::SYSTEM, model.system.get());
        pipeline::send(made, pipeline::key::SILENT, &silent);
        pipeline::send(made, zarn::key::BACKPROPAGATEALL, &all);
        // One code for both directions: 0 breadth first, 1 depth first.
        const auto forward = static_cast<SearchOrder>(order);
        const auto backward = static_cast<BackwardsOrder>(order);
        pipeline::send(made, zarn::key::ZARNFORWARDSEARCH, &forward);
        pipeline::send(made, zarn::key::ZARNBACKWARDSEARCH, &backward);
        int32_t defaultSearch = safety ? 1 : 0;
        pipeline::send(made, zarn::key::ZARNDEFAULTSEARCH, &defaultSearch);
        made.init();
    }

    // put with the initial state, then finish.
    bool solve(pipeline::Filter<SymbolicState, int>& filter)
    {
        const bool won = put(filter);
        filter.finish();
        return won;
    }
    // put with the initial state alone.
    bool put(pipeline::Filter<SymbolicState, int>& filter)
    {
        SymbolicState* initial = model.system->createInitialState();
        const bool won = filter.put(initial);
        initial->release();
        return won;
    }
};

}  // namespace games_testing
