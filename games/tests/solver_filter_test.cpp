// The game solver end to end on a compiled model: the verdict of reachability and safety
// games under every search priority, progress ticks, interruption, the early end, the
// successor chain from the registry, and a second solve on a kept graph.
#include "games/solver_filter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "games/keys.h"
#include "games/tests/solver_fixture.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/compound_filter.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"

namespace {

using games_testing::CallStrategy;
using games_testing::Game;
using games_testing::OpenSolver;
using games_testing::VerdictSink;

// A registry stage wrapped so that the test counts what enters it.
template <typename In, typename Out>
class CountedStage : public pipeline::Filter<In, Out>
{
public:
    // The count is held by reference, so it must outlive the stage; the file-level counters below
    // do. The wrapped stage is owned here and is destroyed with the wrapper.
    CountedStage(std::unique_ptr<pipeline::Filter<In, Out>> inner, int& count) : inner(std::move(inner)), count(count)
    {
    }
    void init() override { inner->init(); }
    void finish() override { inner->finish(); }
    void setProperty(const char* key, const void* value) override { inner->setProperty(key, value); }
    void connect(pipeline::Sink<Out>* next) override { inner->connect(next); }
    bool put(In* item) override
    {
        // Counted before the item is passed on, so an item that the inner stage answers with false
        // still counts.
        ++count;
        return inner->put(item);
    }

private:
    std::unique_ptr<pipeline::Filter<In, Out>> inner;
    int& count;
};

// States that reach the transition filter (one per expanded forward key) and keys that reach
// the backward filter, over the solvers made since the last reset.
int expansions = 0;
// The factories below receive nothing but the configuration, so the counts live at file scope,
// where both they and the tests can reach them. They run on from one solver to the next until
// countStages or a test zeroes them.
int backwardSteps = 0;

std::unique_ptr<pipeline::Connectable> countedTransition(pipeline::FilterConfiguration*)
{
    // The real stage is made from a fresh default configuration. In the game's own configuration
    // this name leads back to countedTransition, so asking there would recurse without end.
    pipeline::FilterConfiguration defaults;
    using Stage = pipeline::Filter<SymbolicState, pipeline::Successor>;
    return std::make_unique<CountedStage<SymbolicState, pipeline::Successor>>(
        pipeline::stageAs<Stage>(defaults.create(pipeline::name::TRANSITION_FILTER)), expansions);
}

// Calls the filter's own create instead of looking up a name, so it can pass on the game's
// configuration without coming back to this factory.
template <bool until, bool weak>
std::unique_ptr<pipeline::Connectable> countedBackward(pipeline::FilterConfiguration* configuration)
{
    using Stage = pipeline::Filter<const void, zarn::waitingkey_t>;
    return std::make_unique<CountedStage<const void, zarn::waitingkey_t>>(
        pipeline::stageAs<Stage>(zarn::BackPropagationFilter<until, weak>::create(configuration)), backwardSteps);
}

// Call this after the Game is made and before game.solver(), because the solver takes its stages
// from the registry while it is being built. It also zeroes both counts, so save any earlier value
// that is still needed.
void countStages(Game& game)
{
    expansions = backwardSteps = 0;
    game.configuration.setFactory(pipeline::name::TRANSITION_FILTER, &countedTransition);
    game.configuration.setFactory(zarn::name::AUNTIL_BACKWARD, &countedBackward<true, false>);
    game.configuration.setFactory(zarn::name::AWEAK_BACKWARD, &countedBackward<false, true>);
}

// Nodes, stored or detached, that some waiting key still holds.
int heldNodes(zarn::ZarnStateSet& graph)
{
    // Walks every bucket chain of the node table. A node counts once however many of the three
    // flags it carries, so two stored nodes with one and three flags give 2.
    int held = 0;
    for (size_t index = 0; index < graph.nodes.bucketCount(); ++index) {
        for (base::HashTable::Node* link = graph.nodes.bucket(index); link != nullptr; link = link->next) {
            const auto* node = static_cast<const zarn::GameNode*>(link);
            held += (node->flags & (zarn::NODE_HELD | zarn::NODE_FORWARD | zarn::NODE_BACKWARD)) != 0 ? 1 : 0;
        }
    }
    // Detached nodes are no longer in the table, so the walk cannot meet them and their number is
    // added. The tests expect 0 once finish has run; anything more is a node whose key was not
    // released.
    return held + static_cast<int>(graph.detachedCount);
}

// One game and its verdict: avoid and goal are state expressions of the model, with "false"
// standing for a part the objective does not use. A safety game is won by staying out of avoid, a
// reachability game by getting to goal.
struct Case
{
    const char* avoid;
    const char* goal;
    bool safety;
    bool expected;
};

TEST(ZarnFilterTest, VerdictsOfTheTieGameUnderEveryPriority)
{
    // P.A holds in the initial state, so it wins at once as a goal and loses at once as the thing
    // to avoid.
    const Case cases[] = {
        {"false", "P.G1", false, true},   {"false", "P.G2", false, false}, {"P.Bad", "false", true, true},
        {"false", "P.A", false, true},    {"P.A", "false", true, false},   {"P.G1", "false", true, true},
        {"false", "P.Bad", false, false},
    };
    // The priority may change only the order of the search, so the expected verdict does not
    // depend on it.
    for (int priority = 0; priority < 4; ++priority) {
        for (const Case& c : cases) {
            Game game(c.avoid, c.goal, priority);
            auto filter = game.solver(c.safety);
            EXPECT_EQ(c.expected, game.solve(*filter)) << c.goal << " " << c.avoid << " priority " << priority;
        }
    }
}

TEST(ZarnFilterTest, ProgressTicksOnceForEachExpansionAndBackwardStepUnlessSilent)
{
    const Case cases[] = {
        {"false", "P.G1", false, true},
        {"false", "P.G2", false, false},
        {"P.Bad", "false", true, true},
    };
    for (int priority = 0; priority < 4; ++priority) {
        for (const Case& c : cases) {
            for (bool silent : {true, false}) {
                for (bool exploreAll : {false, true}) {
                    Game game(c.avoid, c.goal, priority);
                    countStages(game);
                    auto filter = game.solver(c.safety, silent, exploreAll);
                    EXPECT_EQ(c.expected, game.solve(*filter));
                    const std::string where = std::string(c.goal) + " " + c.avoid + " priority " +
                                              std::to_string(priority) + (silent ? " silent" : "") +
                                              (exploreAll ? " all" : "");
                    // Without this, a registry that ignored the counted stages would leave both
                    // counts at 0, and the next check could pass without proving anything.
                    EXPECT_GT(expansions, 0) << where;
                    // With 5 expansions and 3 backward steps, for example, a run that is not
                    // silent must show 8 ticks and a silent one 0.
                    EXPECT_EQ(silent ? 0 : expansions + backwardSteps, game.job->ticks) << where;
                }
            }
        }
    }
}

TEST(ZarnFilterTest, StopDuringTheRunLosesAtTheNextKeyAndFinishReleasesTheRest)
{
    for (int stopAt : {1, 2}) {
        Game game("false", "P.G1", 0);
        countStages(game);
        auto filter = game.solver(false, false);
        // Ticks drive the stop, so the solver above is made with silent off; a silent run would
        // never reach tick 1.
        game.job->stopAt = stopAt;
        CallStrategy strategy(game);
        // The property travels as an untyped pointer, so the strategy is converted to its
        // zarn::Strategy base first. The receiver can then cast back to that type and get the
        // right address.
        pipeline::send(*filter, zarn::key::STORESTRATEGY, static_cast<zarn::Strategy*>(&strategy));
        // Only put is called, not the whole solve, so that the keys left behind by the stop can be
        // seen before finish releases them.
        EXPECT_FALSE(game.put(*filter)) << stopAt;
        EXPECT_EQ(stopAt, game.job->ticks);
        // No key is handled after the tick that asked for the stop: with stopAt 2, exactly two
        // keys went through the counted stages.
        EXPECT_EQ(stopAt, expansions + backwardSteps);
        EXPECT_GT(filter->list().size(), 0) << stopAt;
        // The goal node's wait entry came in before the stop; the counter part is kept.
        EXPECT_EQ((std::vector<std::string>{"win", "release 1"}), strategy.calls);
        filter->finish();
        EXPECT_EQ(0, filter->list().size());
        EXPECT_EQ(0, heldNodes(*game.graph)) << stopAt;
    }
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
        // The expected log of CallStrategy. Entries of one kind in a row give a single word, and
        // empty zones give none, so the lost P.A game shows only its release. The number is the
        // strategy part that is kept: 0 after a win, 1 after a loss.
        std::vector<std::string> calls;
    };
    const Outcome outcomes[] = {
        {"false", "P.G1", false, true, 1, {"win", "release 0"}},
        {"false", "P.G2", false, false, 0, {"win", "counter", "release 1"}},
        {"P.Bad", "false", true, true, 1, {"counter", "win", "release 0"}},
        {"P.A", "false", true, false, 0, {"release 1"}},
    };
    for (const Outcome& o : outcomes) {
        Game game(o.avoid, o.goal, 0);
        // Takes the same safety flag as the solver so that both work on the same objective, and is
        // declared first so that it outlives the filter that points to it.
        CallStrategy strategy(game, o.safety);
        auto filter = game.solver(o.safety, true, false, &strategy);
        VerdictSink sink;
        filter->connect(&sink);
        EXPECT_EQ(o.won, game.solve(*filter)) << o.goal << o.avoid;
        EXPECT_EQ(o.told, sink.told) << o.goal << o.avoid;
        EXPECT_EQ(o.calls, strategy.calls) << o.goal << o.avoid;
    }
}

TEST(ZarnFilterTest, ExploringEverythingDoesMoreWorkThanStoppingWhenDecided)
{
    int ticks[2] = {0, 0};
    for (bool exploreAll : {false, true}) {
        Game game("false", "P.G1", 3);
        auto filter = game.solver(false, false, exploreAll);
        EXPECT_TRUE(game.solve(*filter));
        // The bool serves as the index: slot 0 holds the run that stops when decided, slot 1 the
        // full exploration.
        ticks[exploreAll] = game.job->ticks;
    }
    EXPECT_GT(ticks[0], 0);
    EXPECT_GT(ticks[1], ticks[0]);
}

TEST(ZarnFilterTest, TheRunEndsAtTheDecidedInitialNodeUnlessEverythingIsExplored)
{
    for (int priority = 0; priority < 4; ++priority) {
        for (bool exploreAll : {false, true}) {
            Game game("false", "P.G1", priority);
            auto filter = game.solver(false, true, exploreAll);
            EXPECT_TRUE(game.put(*filter));
            EXPECT_TRUE(game.graph->initialDecided());
            if (exploreAll) {
                EXPECT_EQ(0, filter->list().size()) << priority;
            } else {
                // The early end leaves keys in the list, and they still hold their nodes until the
                // finish below.
                EXPECT_GT(filter->list().size(), 0) << priority;
            }
            filter->finish();
            EXPECT_EQ(0, heldNodes(*game.graph)) << priority << exploreAll;
        }
    }
}

TEST(ZarnFilterTest, AnInitialStateThatIsWhollyGoalIsDecidedWithoutExploring)
{
    for (bool exploreAll : {false, true}) {
        Game game("false", "P.A", 0);
        countStages(game);
        auto filter = game.solver(false, false, exploreAll);
        VerdictSink sink;
        filter->connect(&sink);
        EXPECT_TRUE(game.solve(*filter));
        EXPECT_EQ(1, sink.told);
        EXPECT_EQ(0, expansions);
        // The initial node is the only one, even when everything is to be explored, because no key
        // reached the transition stage.
        EXPECT_EQ(1, game.graph->nodeCount);
    }
}

TEST(ZarnFilterTest, StoppedBeforeTheRunLoses)
{
    Game game("false", "P.G1", 0);
    auto filter = game.solver(false);
    // This game is won when left to run, so the lost verdict comes from the stop alone.
    pipeline::send(*filter, pipeline::key::STOP, nullptr);
    EXPECT_FALSE(game.solve(*filter));
}

TEST(ZarnFilterTest, ASecondSolveReusesTheKeptGraph)
{
    int freshExpansions = 0;
    {
        Game fresh("false", "P.G1", 0);
        countStages(fresh);
        auto filter = fresh.solver(false, true, true);
        EXPECT_TRUE(fresh.solve(*filter));
        // Saved now, because countStages zeroes the counter again for each game below.
        freshExpansions = expansions;
    }
    for (bool exploreAllFirst : {false, true}) {
        Game game("false", "P.G1", 0);
        countStages(game);
        auto first = game.solver(false, true, exploreAllFirst);
        EXPECT_TRUE(game.solve(*first));
        const int64_t nodes = game.graph->nodeCount;
        zarn::GameNode* initial = game.graph->initialNode;
        ASSERT_NE(nullptr, initial);
        // Destroys the first solver while the graph lives on in the game, so the second solver can
        // share nothing with it but that graph.
        first.reset();

        // Only the count is zeroed; the counting factories are still registered in this game's
        // configuration.
        expansions = 0;
        auto second = game.solver(false, true, true);
        EXPECT_TRUE(game.solve(*second));
        EXPECT_EQ(initial, game.graph->initialNode);
        EXPECT_EQ(0, heldNodes(*game.graph));
        // Stale nodes are re-evaluated on their stored zones; only those that the first
        // solve left without successors are expanded again.
        EXPECT_LT(expansions, freshExpansions) << exploreAllFirst;
        // After a full first solve no node is left to find. After an early end the second solve
        // may add some, so the number is not compared then.
        if (exploreAllFirst) EXPECT_EQ(nodes, game.graph->nodeCount);
    }
}

TEST(ZarnFilterTest, AThreeZoneSuccessorBecomesThreeNodes)
{
    Game game("false", "P.G1", 0);
    auto filter = game.solver(false);
    SymbolicState* state = game.model.system->createInitialState();
    const uint32_t n = state->zone.getDimension();
    const uint32_t x = n - 1;
    dbm::fed_t three(n);
    // The bands 0 to 1, 2 to 3 and 5 to 6 are disjoint with gaps between them, so no two of them
    // form one zone and the federation keeps three.
    for (auto [low, high] : {std::pair{0, 1}, std::pair{2, 3}, std::pair{5, 6}}) {
        dbm::fed_t part(n);
        // Starts from all non-negative clock values, so that x is the only clock with bounds of
        // its own.
        part.setInit();
        part.constrain(x, 0, dbm::boundLE(high));
        // A lower bound is written as an upper bound on the negated clock: for low 2, 0 - x <= -2
        // means x >= 2.
        part.constrain(0, x, dbm::boundLE(-low));
        three.addFed(part);
    }
    ASSERT_EQ(3u, three.size());
    state->zone = three;
    pipeline::Successor successor{state, Transition{pipeline::emptyTransition()}, nullptr};
    // The state goes straight into the serializer, past the stages before it, so the counts below
    // come from this one successor and no search runs.
    EXPECT_TRUE(filter->serializerEntry().put(&successor));
    EXPECT_EQ(3, game.graph->nodeCount);
    EXPECT_EQ(3, filter->list().size());
    filter->finish();
    EXPECT_EQ(0, heldNodes(*game.graph));
}

// A "transition-filter" that also does the copy (and the successor step) itself, for a
// registry that has no such stages of their own: successors stay sound, so right verdicts
// show that the solver linked the transition stage to the next present one.
template <bool successorToo>
class SelfCopyingTransition : public pipeline::CompoundFilter<SymbolicState, pipeline::Successor>
{
public:
    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration*)
    {
        return std::make_unique<SelfCopyingTransition>();
    }
    SelfCopyingTransition()
    {
        // The inner stages come from a default configuration, because the game's own has this
        // class under the transition name and lacks the stages that the test removed.
        pipeline::FilterConfiguration defaults;
        using SuccessorStage = pipeline::Filter<pipeline::Successor, pipeline::Successor>;
        transition = add(pipeline::stageAs<pipeline::Filter<SymbolicState, pipeline::Successor>>(
            defaults.create(pipeline::name::TRANSITION_FILTER)));
        // Kept as the tail of the inner chain: connect hangs the next stage on it, while put feeds
        // the head.
        last = add(pipeline::stageAs<SuccessorStage>(defaults.create(pipeline::name::COPY_FILTER)));
        transition->connect(last);
        // The successor stage goes behind the copy and becomes the new tail, giving transition,
        // copy, successor.
        if (successorToo) {
            SuccessorStage* successor =
                add(pipeline::stageAs<SuccessorStage>(defaults.create(pipeline::name::SUCCESSOR_FILTER)));
            last->connect(successor);
            last = successor;
        }
    }
    void connect(pipeline::Sink<pipeline::Successor>* sink) override { last->connect(sink); }
    bool put(SymbolicState* state) override { return transition->put(state); }

private:
    pipeline::Filter<SymbolicState, pipeline::Successor>* transition = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* last = nullptr;
};

TEST(ZarnFilterTest, AbsentOptionalStagesAreSkippedAndRequiredOnesRefused)
{
    struct Registry
    {
        std::vector<const char*> removed;
        games_testing::Factory transition;  // null: the default
    };
    // The extrapolation stage can simply be left out. The copy and successor stages go only
    // together with a transition stage that does their work itself.
    const Registry registries[] = {
        {{pipeline::name::ZARN_EXTRAPOLATION_FILTER}, nullptr},
        {{pipeline::name::COPY_FILTER}, &SelfCopyingTransition<false>::create},
        {{pipeline::name::COPY_FILTER, pipeline::name::SUCCESSOR_FILTER, pipeline::name::ZARN_EXTRAPOLATION_FILTER},
         &SelfCopyingTransition<true>::create},
    };
    const Case cases[] = {
        {"false", "P.G1", false, true},
        {"false", "P.G2", false, false},
        {"P.Bad", "false", true, true},
        {"P.A", "false", true, false},
    };
    for (const Registry& registry : registries) {
        for (int priority = 0; priority < 4; ++priority) {
            for (const Case& c : cases) {
                Game game(c.avoid, c.goal, priority);
                // The registry must be changed before game.solver(), which reads it while linking
                // the stages.
                for (const char* name : registry.removed) game.configuration.remove(name);
                if (registry.transition != nullptr) {
                    game.configuration.setFactory(pipeline::name::TRANSITION_FILTER, registry.transition);
                }
                auto filter = game.solver(c.safety);
                EXPECT_EQ(c.expected, game.solve(*filter))
                    << registry.removed.size() << " removed, " << c.goal << " " << c.avoid << " priority " << priority;
                EXPECT_EQ(0, heldNodes(*game.graph));
            }
        }
    }
    // The backward stage removed here is the one for reachability, since solver(false) builds that
    // kind of game. The refusal comes while the solver is built, before any state is put in.
    for (const char* required : {pipeline::name::TRANSITION_FILTER, pipeline::name::DELAY_FILTER,
                                 zarn::name::AUNTIL_BACKWARD, zarn::name::WAITING_LIST}) {
        Game game("false", "P.G1", 0);
        game.configuration.remove(required);
        EXPECT_THROW(game.solver(false), std::logic_error) << required;
    }
}

TEST(ZarnFilterTest, ATemporaryListIsDrainedThroughTheBackwardFilterAndDeleted)
{
    Game game("false", "P.G1", 0);
    // Everything is explored so that the list is empty and the graph complete after put; the
    // rounds below then start with no work of the solver's own pending.
    auto filter = game.solver(false, true, true);
    ASSERT_TRUE(game.put(*filter));
    ASSERT_EQ(0, filter->list().size());
    auto goal = game.job->getCompiled(1);
    auto avoid = game.job->getCompiled(0);

    // The goal nodes' results are rebuilt and their backward work goes to a list of its own.
    for (int round = 0; round < 2; ++round) {
        auto temporary = pipeline::stageAs<zarn::WaitingList>(zarn::SingleWaitingList::create(&game.configuration));
        // The list needs the graph before recomputeTargets puts keys into it.
        pipeline::send(*temporary, zarn::key::ZARNSTATESET, game.graph.get());
        game.graph->recomputeTargets(*temporary, true, *goal, false, *avoid);
        // Rebuilding the targets drops what was propagated to the initial node: its winning zones
        // no longer contain the point where all clocks are zero. Only the drain can bring it back,
        // so the check after it is a real one.
        EXPECT_FALSE(game.graph->winning(game.graph->initialNode).hasZero());
        ASSERT_GT(temporary->size(), 0);
        // Ownership passes to the filter, which deletes the list after draining it; temporary is
        // empty from here on.
        filter->drainTemporaryList(std::move(temporary));
        EXPECT_TRUE(game.graph->winning(game.graph->initialNode).hasZero()) << round;
        EXPECT_EQ(0, filter->list().size());
        EXPECT_EQ(0, heldNodes(*game.graph));
    }
    // The backward filter feeds the solver's own list again.
    game.graph->recomputeTargets(filter->list(), true, *goal, false, *avoid);
    ASSERT_GT(filter->list().size(), 0);
    // The solver's own list is drained in place and stays with the filter, unlike the temporary
    // ones.
    filter->drainBackward(filter->list());
    EXPECT_TRUE(game.graph->winning(game.graph->initialNode).hasZero());
    EXPECT_EQ(0, heldNodes(*game.graph));
    filter->finish();
}

}  // namespace
