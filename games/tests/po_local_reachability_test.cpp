// The local reachability of an observation set, through the real chains of the registry:
// what the exploration of the initial set sends to the set builder, in order, on
// tests/models/po_choice.xml (SKIP 0, left 1, right 2) and tests/models/po_wait.xml (go 0).
// The sequences were derived by hand from the exploration rules on exact zones, so these runs
// leave the optional extrapolation stage out: the default one frees the unbounded global-time
// clock, which splits the delayed zones along it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "games/po_action_filter.h"
#include "games/po_local_reachability.h"
#include "games/po_pw_list.h"
#include "games/po_reach_action_filter.h"
#include "games/tests/po_game_fixture.h"
#include "pipeline/filter_names.h"
#include "pipeline/transition_filter.h"

namespace po_local_reachability_test {
namespace {

using po_testing::Expected;
using po_testing::POGame;
using zarn::ALL_ACTIONS;
using zarn::RESTRICT_ACTIONS;

// "{ P.A } control: A<> P.Goal": observation P.A (bit 0), losing 0 (bit 1), winning P.Goal (bit 2).
const std::vector<std::string> reachChoice = {"P.A", "0", "P.Goal"};
// "{ P.A } control: A[] !P.Bad": the losing predicate is the negated condition.
const std::vector<std::string> safetyChoice = {"P.A", "!(!P.Bad)", "0"};
// "{ P.Init } control: A<> P.Goal" on po_wait.xml.
const std::vector<std::string> reachWait = {"P.Init", "0", "P.Goal"};

class LocalRun
{
public:
    LocalRun(POGame& game, bool safety, bool extrapolate = false) : game(game)
    {
        if (!extrapolate) {
            game.configuration.remove(pipeline::name::ZARN_EXTRAPOLATION_FILTER);
        }
        filter = zarn::POLocalReachabilityFilter::create(game.configuration, safety);
        filter->connect(&sink);
        game.configure(*filter);
    }

    ~LocalRun() { filter->finish(); }

    // The initial set, explored; what the filter answered.
    bool exploreInitial()
    {
        SymbolicState* initial = game.model.system->createInitialState();
        EXPECT_TRUE(filter->isSinglePartition(*initial));
        zarn::POObservationSet* set = game.graph->addSet(*initial);
        initial->release();
        const void* item = set;
        return filter->put(&item);
    }

    POGame& game;
    po_testing::RecordingSuccessorSink sink;
    std::unique_ptr<zarn::POLocalReachabilityFilter> filter;
};

// Every state that went back to the pool went back once.
void expectPoolSound(POGame& game)
{
    const std::vector<SymbolicState*>& pool = game.model.system->pooledStates();
    EXPECT_EQ(std::set<SymbolicState*>(pool.begin(), pool.end()).size(), pool.size());
}

TEST(POLocalReachability, InitialSetOfTheChoiceGame)
{
    struct Case
    {
        const char* objective;
        const std::vector<std::string>& expressions;
        bool safety;
        std::vector<Expected> sent;
    };
    const std::vector<Case> cases = {
        {"reachability",
         reachChoice,
         false,
         {{"A", "x == 0", {ALL_ACTIONS}, 1},
          {"Goal", "x == 0", {2}, 4},
          {"A", "x > 0 && x <= 1", {ALL_ACTIONS}, 1},
          {"B", "empty", {RESTRICT_ACTIONS, ALL_ACTIONS, 1, 2}, 1},
          {"Goal", "x > 0 && x <= 1", {2}, 4},
          {"Bad", "empty", {RESTRICT_ACTIONS, 1}, 1},
          {}}},
        {"safety",
         safetyChoice,
         true,
         {{"A", "x == 0", {ALL_ACTIONS}, 1},
          {"Bad", "x == 0", {1}, 2},
          {"A", "x > 0 && x <= 1", {ALL_ACTIONS}, 1},
          {"Bad", "x > 0 && x <= 1", {1}, 2},
          {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective);
        POGame game("po_choice.xml", c.expressions);
        LocalRun run(game, c.safety);
        EXPECT_TRUE(run.exploreInitial());
        po_testing::expectSent(game, run.sink.items, c.sent);
        // A second set starts from nothing: the same set explored again sends the same.
        run.sink.items.clear();
        zarn::POObservationSet* set = game.graph->getInitial();
        const void* item = set;
        run.filter->put(&item);
        po_testing::expectSent(game, run.sink.items, c.sent);
        expectPoolSound(game);
    }
}

// Waiting reaches the instant the guard x >= 1 opens: the region x < 1 is weakened to x <= 1,
// so the wait under "go" holds x = 1, from which "go" reaches Goal.
TEST(POLocalReachability, WaitingReachesTheInstantTheGuardOpens)
{
    POGame game("po_wait.xml", reachWait);
    LocalRun run(game, false);
    run.exploreInitial();
    po_testing::expectSent(game, run.sink.items,
                           {{"Goal", "x == 1", {0}, 4}, {"Init", "empty", {RESTRICT_ACTIONS, ALL_ACTIONS, 0}, 2}, {}});
    expectPoolSound(game);

    // With the default extrapolation the exploration still ends, and "go" reaches Goal.
    POGame widened("po_wait.xml", reachWait);
    LocalRun extrapolated(widened, false, true);
    extrapolated.exploreInitial();
    ASSERT_FALSE(extrapolated.sink.items.empty());
    EXPECT_TRUE(extrapolated.sink.items.back().null);
    EXPECT_EQ(extrapolated.sink.items.front().location, "Goal");
    EXPECT_EQ(po_testing::actionText(extrapolated.sink.items.front().actions), "[0]");
}

// An entry whose state cannot let time pass produces no delay successor; for reachability the
// whole pending list is reported as a restriction pair instead.
TEST(POLocalReachability, CommittedEntryWaitsNowhere)
{
    std::ifstream file(tolmar_test::sourcePath("tests/models/po_wait.xml"));
    std::stringstream text;
    text << file.rdbuf();
    std::string xml = text.str();
    const std::string init = "<name x=\"-10\" y=\"-30\">Init</name>";
    ASSERT_NE(xml.find(init), std::string::npos);
    xml.insert(xml.find(init) + init.size(), "<committed/>");

    for (const bool safety : {false, true}) {
        SCOPED_TRACE(safety ? "safety" : "reachability");
        POGame game(xml, reachWait, false);
        LocalRun run(game, safety);
        run.exploreInitial();
        if (safety) {
            po_testing::expectSent(game, run.sink.items, {{}});
        } else {
            po_testing::expectSent(game, run.sink.items, {{"Init", "empty", {RESTRICT_ACTIONS, ALL_ACTIONS}, 2}, {}});
        }
    }
}

TEST(POLocalReachability, SinglePartitionLeavesTheFirstPart)
{
    {
        POGame game("po_wait.xml", reachWait);
        LocalRun run(game, false);
        SymbolicState* initial = game.model.system->createInitialState();
        initial->poCounter = 7;
        EXPECT_TRUE(run.filter->isSinglePartition(*initial));
        EXPECT_EQ(initial->poCounter, 1);
        EXPECT_EQ(initial->zone.exactRelation(game.zone("x == 0")), dbm::relation_equal);
        initial->release();
    }
    {
        POGame game("po_wait.xml", {"x >= 2", "0", "0"});
        LocalRun run(game, true);
        SymbolicState* wide = game.state("Init", "x <= 3");
        EXPECT_FALSE(run.filter->isSinglePartition(*wide));
        // The parts are taken newest first: where the observation holds.
        EXPECT_EQ(wide->poCounter, 1);
        EXPECT_EQ(wide->zone.exactRelation(game.zone("x >= 2 && x <= 3")), dbm::relation_equal);
        wide->release();
        // The cut is cleared: the next question starts afresh.
        SymbolicState* narrow = game.state("Init", "x <= 1");
        EXPECT_TRUE(run.filter->isSinglePartition(*narrow));
        EXPECT_EQ(narrow->poCounter, 0);
        narrow->release();
    }
}

// Counts the states it is given.
class CountingTransitionFilter : public pipeline::TransitionFilter
{
public:
    static int puts;
    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration*)
    {
        return std::make_unique<CountingTransitionFilter>();
    }
    bool put(SymbolicState* state) override
    {
        ++puts;
        return TransitionFilter::put(state);
    }
};
int CountingTransitionFilter::puts = 0;

TEST(POActionFilter, EmptyPendingListExploresNothing)
{
    POGame game("po_wait.xml", reachWait);
    game.configuration.setFactory(pipeline::name::TRANSITION_FILTER, &CountingTransitionFilter::create);
    game.configuration.remove(pipeline::name::ZARN_EXTRAPOLATION_FILTER);
    auto list = std::make_shared<zarn::POStatePWList>();
    game.configure(*list);
    for (const bool safety : {false, true}) {
        SCOPED_TRACE(safety ? "safety" : "reachability");
        std::unique_ptr<zarn::POActionFilter> filter = safety ? zarn::POActionFilter::create(game.configuration)
                                                              : zarn::POActionFilterD::create(game.configuration);
        po_testing::RecordingSuccessorSink sink;
        filter->connect(&sink);
        pipeline::send(*filter, zarn::key::POZARNPWLIST, list.get());
        game.configure(*filter);

        SymbolicState* initial = game.model.system->createInitialState();
        initial->poCounter = 1;
        zarn::POStoredState* stored = game.storage->insert(*initial);
        initial->release();
        const void* entry = list->insertInitial(stored);
        game.storage->release(stored);
        list->clearPending(static_cast<zarn::POPWEntry*>(const_cast<void*>(entry)));

        CountingTransitionFilter::puts = 0;
        EXPECT_TRUE(filter->put(&entry));
        EXPECT_EQ(CountingTransitionFilter::puts, 0);
        EXPECT_TRUE(sink.items.empty());

        // With its actions back the entry is explored: the wait under "go", then the wait
        // under the other actions.
        list->pendingActions(static_cast<zarn::POPWEntry*>(const_cast<void*>(entry))).push_back(ALL_ACTIONS);
        EXPECT_TRUE(filter->put(&entry));
        EXPECT_EQ(CountingTransitionFilter::puts, 2);
        po_testing::expectSent(game, sink.items,
                               {{"Init", "x > 0 && x <= 1", {0}, 1}, {"Init", "x > 0", {ALL_ACTIONS, 0}, 1}});
        filter->finish();
        list->clear();
    }
}

// One entry explored by the action filter alone, its successors recorded.
class EntryRun
{
public:
    EntryRun(POGame& game, bool safety) : game(game)
    {
        game.configuration.remove(pipeline::name::ZARN_EXTRAPOLATION_FILTER);
        list = std::make_shared<zarn::POStatePWList>();
        game.configure(*list);
        filter = safety ? zarn::POActionFilter::create(game.configuration)
                        : zarn::POActionFilterD::create(game.configuration);
        filter->connect(&sink);
        pipeline::send(*filter, zarn::key::POZARNPWLIST, list.get());
        game.configure(*filter);
    }

    ~EntryRun()
    {
        filter->finish();
        list->clear();
    }

    // The state (taken) entered with the actions pending, then explored.
    void explore(SymbolicState* state, const zarn::POActionList& actions)
    {
        zarn::POSuccessor item{state, actions};
        const void* entry = list->add(&item);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(filter->put(&entry));
    }

    POGame& game;
    std::shared_ptr<zarn::POStatePWList> list;
    std::unique_ptr<zarn::POActionFilter> filter;
    po_testing::RecordingSuccessorSink sink;
};

TEST(POActionFilter, ListsOfSingleEntries)
{
    constexpr int32_t top = 0x7FFFFFFF;
    struct Case
    {
        const char* name;
        const char* model;
        bool safety;
        std::string location;
        std::string zone;
        int32_t partition;
        zarn::POActionList pending;
        std::vector<Expected> sent;
    };
    const std::vector<Case> cases = {
        // No edge: the open list of the wait is the pending list reversed.
        {"explicit open list", "po_choice.xml", true, "Bad", "x == 0", 2, {1, 2}, {{"Bad", "x > 0", {2, 1}, 2}}},
        // Uncontrollable successors carry the pending list in its order.
        {"uncontrollable",
         "po_choice.xml",
         true,
         "Init",
         "x == 0",
         0,
         {2, 1},
         {{"A", "x == 0", {2, 1}, 1}, {"B", "x == 0", {2, 1}, 0}, {"Init", "x > 0 && x <= 1", {1, 2}, 0}}},
        // Waiting leads nowhere new: the restriction pair, the second one's partition number
        // one more in unsigned arithmetic.
        {"restriction at the top partition",
         "po_wait.xml",
         false,
         "Init",
         "x > 0",
         top,
         {ALL_ACTIONS, 0},
         {{"Init", "empty", {RESTRICT_ACTIONS, ALL_ACTIONS, 0}, top},
          {"Init", "empty", {RESTRICT_ACTIONS, ALL_ACTIONS, 0}, static_cast<int32_t>(0x80000000u)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POGame game(c.model, c.model == std::string("po_wait.xml") ? reachWait : safetyChoice);
        EntryRun run(game, c.safety);
        SymbolicState* s = game.state(c.location, c.zone, c.partition);
        run.explore(s, c.pending);
        po_testing::expectSent(game, run.sink.items, c.sent);
    }
}

// Without a copy stage in the registry the action filter still gives every successor its own
// state: the results are those of the default registry.
TEST(POActionFilter, RegistryWithoutCopyStage)
{
    POGame game("po_choice.xml", safetyChoice);
    game.configuration.remove(pipeline::name::COPY_FILTER);
    LocalRun run(game, true);
    run.exploreInitial();
    ASSERT_EQ(run.sink.items.size(), 5u);
    EXPECT_EQ(run.sink.items[1].location, "Bad");
    EXPECT_EQ(po_testing::actionText(run.sink.items[1].actions), "[1]");
    expectPoolSound(game);
}

}  // namespace
}  // namespace po_local_reachability_test
