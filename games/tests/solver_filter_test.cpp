// The game solver end to end on a compiled model: the verdict of reachability and safety
// games under every search priority, progress ticks, interruption, the early end, and a
// second solve on a kept graph.
#include "games/solver_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/data_allocator.h"
#include "checker/tests/compiled_model.h"
#include "games/backward_filter.h"
#include "games/keys.h"
#include "games/storage_state_set.h"
#include "games/tests/game_stage_testing.h"
#include "games/waiting_list.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/keys.h"
#include "storage/discrete_storage.h"
#include "tests/support/paths.h"

namespace {

using Factory = std::unique_ptr<pipeline::Connectable> (*)(pipeline::FilterConfiguration*);

constexpr Factory listFactories[] = {
    &zarn::SingleWaitingList::create, &zarn::SingleWaitingList::createMixed,
    &zarn::DoubleWaitingList::createForwardFirst, &zarn::DoubleWaitingList::createBackwardFirst,
};

// Counts progress steps; sends "verifier:STOP" to the solver at the given step.
class CountingJob : public games_testing::ObjectiveJob
{
public:
    using games_testing::ObjectiveJob::ObjectiveJob;
    int ticks = 0;
    int stopAt = -1;
    pipeline::Connectable* root = nullptr;
    void progress() override
    {
        if (++ticks == stopAt) root->setProperty(pipeline::key::STOP, nullptr);
    }
};

// Records what the solver asks of the strategy after the run, as "generate p f" and "keep p".
class CallStrategy : public games_testing::RecordingStrategy
{
public:
    std::vector<std::string> calls;
    void generate(int part, bool testing) override
    {
        calls.push_back("generate " + std::to_string(part) + (testing ? " t" : " f"));
    }
    void keepPart(int part) override { calls.push_back("keep " + std::to_string(part)); }
};

// Counts the verdicts told downstream.
class VerdictSink : public pipeline::Sink<int>
{
public:
    int told = 0;
    bool put(int*) override
    {
        ++told;
        return true;
    }
};

// One game on the tie model: the registry with the solver's stages, a graph, a job.
struct Game
{
    checker_testing::CompiledModel model{tolmar_test::sourcePath("tests/models/games/tie.xml"), true};
    pipeline::FilterConfiguration configuration;
    std::shared_ptr<zarn::ZarnStateSet> graph;
    std::shared_ptr<CountingJob> job;

    Game(const std::string& avoid, const std::string& goal, int priority)
    {
        configuration.setFactory(zarn::name::AUNTIL_BACKWARD, &zarn::BackPropagationFilter<true, false>::create);
        configuration.setFactory(zarn::name::AWEAK_BACKWARD, &zarn::BackPropagationFilter<false, true>::create);
        configuration.setFactory(zarn::name::WAITING_LIST, listFactories[priority]);
        graph = std::static_pointer_cast<zarn::ZarnStateSet>(zarn::makeStateSet(nullptr));
        graph->setProperty(pipeline::key::SYSTEM, model.system.get());
        graph->setZoneStorage(std::make_shared<base::DataAllocator>());
        graph->setDiscreteStorage(storage::createDiscreteStorage(model.system, 1));
        job = std::make_shared<CountingJob>(model.formula(avoid), model.formula(goal));
    }

    std::unique_ptr<zarn::ZarnFilter> solver(bool safety, bool silent = true, bool exploreAll = false,
                                             zarn::Strategy* strategy = nullptr)
    {
        auto made = safety ? zarn::ZarnFilter::createSafety(configuration, graph.get())
                           : zarn::ZarnFilter::createReach(configuration, graph.get());
        job->root = made.get();
        bool all = false;
        made->setProperty(zarn::key::ZARNFORCE_EXPLORE_ALL, &exploreAll);
        made->setProperty(zarn::key::STORESTRATEGY, strategy);
        made->setProperty(pipeline::key::JOB, job.get());
        made->setProperty(pipeline::key::SYSTEM, model.system.get());
        made->setProperty(pipeline::key::SILENT, &silent);
        made->setProperty(zarn::key::BACKPROPAGATEALL, &all);
        int32_t defaultSearch = safety ? 1 : 0;
        made->setProperty(zarn::key::ZARNDEFAULTSEARCH, &defaultSearch);
        made->init();
        return made;
    }

    bool solve(zarn::ZarnFilter& filter)
    {
        SymbolicState* initial = model.system->createInitialState();
        const bool won = filter.put(initial);
        initial->release();
        filter.finish();
        return won;
    }
};

struct Case
{
    const char* avoid;
    const char* goal;
    bool safety;
    bool expected;
};

TEST(ZarnFilterTest, VerdictsOfTheTieGameUnderEveryPriority)
{
    const Case cases[] = {
        {"false", "P.G1", false, true},
        {"false", "P.G2", false, false},
        {"P.Bad", "false", true, true},
        {"false", "P.A", false, true},
        {"P.A", "false", true, false},
        {"P.G1", "false", true, true},
        {"false", "P.Bad", false, false},
    };
    for (int priority = 0; priority < 4; ++priority) {
        for (const Case& c : cases) {
            Game game(c.avoid, c.goal, priority);
            auto filter = game.solver(c.safety);
            EXPECT_EQ(c.expected, game.solve(*filter)) << c.goal << " " << c.avoid << " priority " << priority;
        }
    }
}

TEST(ZarnFilterTest, ProgressTicksOnlyWhenNotSilent)
{
    for (bool silent : {true, false}) {
        Game game("false", "P.G1", 0);
        auto filter = game.solver(false, silent);
        EXPECT_TRUE(game.solve(*filter));
        if (silent) {
            EXPECT_EQ(0, game.job->ticks);
        } else {
            EXPECT_GT(game.job->ticks, 0);
        }
    }
}

TEST(ZarnFilterTest, StopDuringTheRunLosesAtTheNextKey)
{
    Game game("false", "P.G1", 0);
    auto filter = game.solver(false, false);
    game.job->stopAt = 1;
    CallStrategy strategy;
    filter->setProperty(zarn::key::STORESTRATEGY, &strategy);
    EXPECT_FALSE(game.solve(*filter));
    EXPECT_EQ(1, game.job->ticks);
    EXPECT_EQ(std::vector<std::string>{"keep 1"}, strategy.calls);
}

TEST(ZarnFilterTest, VerdictTellsTheSinkAndCompletesTheStrategy)
{
    struct Outcome
    {
        const char* avoid;
        const char* goal;
        bool safety;
        bool won;
        int told;
        std::vector<std::string> calls;
    };
    const Outcome outcomes[] = {
        {"false", "P.G1", false, true, 1, {"keep 0"}},
        {"false", "P.G2", false, false, 0, {"generate 1 f", "keep 1"}},
        {"P.Bad", "false", true, true, 1, {"generate 0 f", "keep 0"}},
        {"P.A", "false", true, false, 0, {"keep 1"}},
    };
    for (const Outcome& o : outcomes) {
        Game game(o.avoid, o.goal, 0);
        CallStrategy strategy;
        auto filter = game.solver(o.safety, true, false, &strategy);
        VerdictSink sink;
        filter->connect(&sink);
        EXPECT_EQ(o.won, game.solve(*filter)) << o.goal << o.avoid;
        EXPECT_EQ(o.told, sink.told) << o.goal << o.avoid;
        EXPECT_EQ(o.calls, strategy.calls) << o.goal << o.avoid;
        EXPECT_EQ(o.safety, strategy.safety);
        EXPECT_EQ(game.job->getCompiled(1), strategy.winExpression);
        EXPECT_EQ(game.job->getCompiled(0), strategy.loseExpression);
    }
}

TEST(ZarnFilterTest, StoppedBeforeTheRunLoses)
{
    Game game("false", "P.G1", 0);
    auto filter = game.solver(false);
    filter->setProperty(pipeline::key::STOP, nullptr);
    EXPECT_FALSE(game.solve(*filter));
}

TEST(ZarnFilterTest, ASecondSolveReusesTheInitialNode)
{
    Game game("false", "P.G1", 0);
    auto first = game.solver(false);
    EXPECT_TRUE(game.solve(*first));
    zarn::GameNode* initial = game.graph->initialNode;
    ASSERT_NE(nullptr, initial);
    first.reset();
    auto second = game.solver(false, true, true);
    EXPECT_TRUE(game.solve(*second));
    EXPECT_EQ(initial, game.graph->initialNode);
}

}  // namespace
