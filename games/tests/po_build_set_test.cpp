// The set builder fed hand-made successors of one set on po_choice.xml (partition 1 carries no
// predicate bit; with three job expressions bit 1 is the losing and bit 2 the winning
// predicate), then the builder behind the real exploration, and a small solver loop over the
// exploration, the builder and the back-propagation.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "games/po_back_propagate.h"
#include "games/po_build_set.h"
#include "games/po_local_reachability.h"
#include "games/tests/po_fixture.h"
#include "games/tests/po_game_fixture.h"
#include "model/system_clock_accessor.h"
#include "pipeline/filter_names.h"

namespace {

using zarn::ALL_ACTIONS;
using zarn::POObservationSet;
using zarn::RESTRICT_ACTIONS;
using zarn::waitingkey_t;

class KeySink : public pipeline::Sink<waitingkey_t>
{
public:
    bool put(waitingkey_t* key) override
    {
        keys.push_back(*key);
        return true;
    }
    std::deque<waitingkey_t> keys;
};

class POBuildSetTest : public po_testing::POTest
{
protected:
    POBuildSetTest()
    {
        job = std::make_unique<po_testing::CompiledJob>();
        for (int i = 0; i < 3; ++i) {
            job->addCompiled(QORL::expression_t(), compile("x >= 0"));
        }
        builder = zarn::POBuildSetFilter::create();
        builder->connect(&sink);
        pipeline::send(*builder, zarn::key::POZARNSETGRAPH, graph.get());
        pipeline::send(*builder, zarn::key::POZARNSTATESTORAGE, storage.get());
        pipeline::send(*builder, pipeline::key::SYSTEM, system.get());
        pipeline::send(*builder, pipeline::key::JOB, job.get());
        builder->init();
        current = graph->addSet(state("Init"));
        builder->setCurrentSet(&current);
    }

    ~POBuildSetTest() override { builder->finish(); }

    // A pooled state in the location after a delay, restricted to the condition.
    SymbolicState* at(const std::string& where, const std::string& condition, int32_t partition = 1)
    {
        SymbolicState* s = delayedWhere(condition, partition);
        s->setLocation(0, location(where));
        return s;
    }

    void put(SymbolicState* s, const zarn::POActionList& actions)
    {
        zarn::POSuccessor item{s, actions};
        EXPECT_TRUE(builder->put(&item));
    }

    void close() { EXPECT_TRUE(builder->put(nullptr)); }

    std::string zoneText(const dbm::fed_t& zone)
    {
        SymbolicState* s = system->createInitialState();
        std::string text = zone.toString(SystemClockAccessor(*system, s));
        s->release();
        return text;
    }

    // "Location zone" per state, states of one list joined by ", ", lists by " | ".
    std::string groupsText(const zarn::POGroupList& groups)
    {
        std::string text;
        for (const auto& list : groups) {
            text += text.empty() ? "" : " | ";
            bool first = true;
            for (zarn::POStoredState* stored : list) {
                SymbolicState* s = storage->restore(stored);
                text += (first ? "" : ", ") + s->getLocation(0)->name + " " + zoneText(s->zone);
                first = false;
                s->release();
            }
        }
        return text;
    }

    std::string expectedText(const std::vector<std::vector<std::pair<std::string, std::string>>>& groups)
    {
        std::string text;
        for (const auto& list : groups) {
            text += text.empty() ? "" : " | ";
            bool first = true;
            for (const auto& [where, condition] : list) {
                SymbolicState* s = at(where, condition);
                text += (first ? "" : ", ") + where + " " + zoneText(s->zone);
                first = false;
                s->release();
            }
        }
        return text;
    }

    std::string groupText(int32_t action, int32_t partition)
    {
        const zarn::POBuildSetFilter::ActionGroup* group = builder->findGroup(action, partition);
        return group == nullptr ? "none" : groupsText(group->memberLists);
    }

    std::string setText(POObservationSet* set)
    {
        zarn::POGroupList members;
        graph->members(set, members);
        return groupsText(members);
    }

    // The current set's edges, oldest first, as (label, target).
    std::vector<std::pair<int32_t, POObservationSet*>> edges()
    {
        std::vector<std::pair<int32_t, POObservationSet*>> list;
        for (const zarn::POSetEdge* edge : graph->outgoing(current)) {
            list.insert(list.begin(), {edge->action, edge->to});
        }
        return list;
    }

    // A set of the graph holding the states (one group each), in the partition of the first.
    POObservationSet* makeSet(const std::vector<SymbolicState*>& states)
    {
        zarn::POGroupList groups;
        for (SymbolicState* s : states) {
            zarn::POStoredState* stored = storage->findOrInsert(*s);
            groups.push_back({stored});
            s->release();
        }
        POObservationSet* set = graph->copySet(groups);
        for (const auto& group : groups) {
            storage->release(group.front());
        }
        return set;
    }

    std::unique_ptr<po_testing::CompiledJob> job;
    std::unique_ptr<zarn::POBuildSetFilter> builder;
    KeySink sink;
    POObservationSet* current = nullptr;
};

TEST_F(POBuildSetTest, ExceptionsOfAllActionSuccessors)
{
    // [ALL, 2] of s, then [2] of t: the exception keeps s out of the group of 2.
    put(at("A", "x == 0"), {ALL_ACTIONS, 2});
    put(at("B", "x == 0"), {2});
    EXPECT_EQ(groupText(2, 1), expectedText({{{"B", "x == 0"}}}));
    EXPECT_EQ(groupText(ALL_ACTIONS, 1), expectedText({{{"A", "x == 0"}}}));
    close();
    const auto made = edges();
    ASSERT_EQ(made.size(), 2u);
    for (const auto& [label, target] : made) {
        EXPECT_EQ(setText(target), label == -1 ? expectedText({{{"A", "x == 0"}}}) : expectedText({{{"B", "x == 0"}}}));
        EXPECT_TRUE(label == -1 || label == 2) << label;
    }
    // Both new sets are queued forward, once each.
    ASSERT_EQ(sink.keys.size(), 2u);
    EXPECT_EQ(sink.keys[0].kind, waitingkey_t::FORWARD);
    EXPECT_EQ(sink.keys[1].kind, waitingkey_t::FORWARD);
    EXPECT_TRUE(graph->isQueued(sink.keys[0]));
    EXPECT_TRUE(graph->deadlocks(current).empty());
}

TEST_F(POBuildSetTest, NewExceptionReceivesEarlierAllActionStates)
{
    put(at("A", "x == 0"), {ALL_ACTIONS});
    put(at("B", "x == 0"), {ALL_ACTIONS, 3});
    EXPECT_EQ(groupText(3, 1), expectedText({{{"A", "x == 0"}}}));
    EXPECT_EQ(groupText(ALL_ACTIONS, 1), expectedText({{{"B", "x == 0"}}, {{"A", "x == 0"}}}));
    // A later [ALL] successor does not exclude 3: it goes to the group of 3 itself.
    put(at("Goal", "x == 0"), {ALL_ACTIONS});
    EXPECT_EQ(groupText(3, 1), expectedText({{{"Goal", "x == 0"}}, {{"A", "x == 0"}}}));
    close();
}

TEST_F(POBuildSetTest, MemberListsKeepZonesNoneOfWhichIncludesAnother)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, zarn::POActionList>> successors;  // zones of A
        std::string group1;
        std::string group2;
    };
    const std::vector<Case> cases = {
        {"second inside first", {{"x <= 2", {1}}, {"x <= 1", {1}}}, "x <= 2", "none"},
        {"second includes first", {{"x <= 1", {1}}, {"x <= 2", {1}}}, "x <= 2", "none"},
        {"apart", {{"x <= 1", {1}}, {"x >= 3", {1}}}, "x >= 3, x <= 1", "none"},
        // A zone that one action's group covers still goes to the other action's group.
        {"covered for one action only", {{"x <= 2", {1}}, {"x <= 1", {1, 2}}}, "x <= 2", "x <= 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [condition, actions] : c.successors) {
            put(at("A", condition), actions);
        }
        auto expected = [&](const std::string& zones) {
            if (zones == "none") {
                return std::string("none");
            }
            std::vector<std::pair<std::string, std::string>> list;
            std::string rest = zones;
            for (size_t at = rest.find(", "); !rest.empty(); at = rest.find(", ")) {
                list.emplace_back("A", rest.substr(0, at));
                rest = at == std::string::npos ? "" : rest.substr(at + 2);
            }
            return expectedText({list});
        };
        EXPECT_EQ(groupText(1, 1), expected(c.group1));
        EXPECT_EQ(groupText(2, 1), expected(c.group2));
        close();
    }
}

TEST_F(POBuildSetTest, RestrictionDropsDeadlockedActions)
{
    put(at("A", "x == 0"), {1});
    put(at("B", "x == 0"), {2});
    put(at("Goal", "x == 0"), {ALL_ACTIONS});
    put(nullptr, {RESTRICT_ACTIONS, ALL_ACTIONS, 1});
    close();
    const auto made = edges();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].first, 1);
    EXPECT_EQ(setText(made[0].second), expectedText({{{"A", "x == 0"}}, {{"Goal", "x == 0"}}}));
    EXPECT_EQ(std::vector<int32_t>(graph->deadlocks(current).begin(), graph->deadlocks(current).end()),
              (std::vector<int32_t>{ALL_ACTIONS, 1}));
}

TEST_F(POBuildSetTest, DeadlockListsUnite)
{
    struct Case
    {
        const char* name;
        std::vector<zarn::POActionList> restrictions;
        std::vector<int32_t> deadlocks;
    };
    const std::vector<Case> cases = {
        {"explicit lists", {{1, 2}, {2, 3}}, {1, 2, 3}},
        {"explicit, then every action but some", {{1}, {ALL_ACTIONS, 1, 2}}, {ALL_ACTIONS, 2}},
        {"every action but some, then explicit", {{ALL_ACTIONS, 1, 2}, {1}}, {ALL_ACTIONS, 2}},
        {"two complements", {{ALL_ACTIONS, 1, 2}, {ALL_ACTIONS, 2, 3}}, {ALL_ACTIONS, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = graph->addSet(state("Init"));
        for (zarn::POActionList list : c.restrictions) {
            list.push_front(RESTRICT_ACTIONS);
            put(nullptr, list);
        }
        close();
        EXPECT_EQ(std::vector<int32_t>(graph->deadlocks(current).begin(), graph->deadlocks(current).end()),
                  c.deadlocks);
    }
}

TEST_F(POBuildSetTest, TerminalAndKnownSets)
{
    // Two candidates with the winning bit: two winning sets, not queued forward; the current
    // set is queued backward once.
    put(at("Goal", "x == 0", 4), {1});
    put(at("Goal", "x == 1", 4), {2});
    close();
    ASSERT_EQ(edges().size(), 2u);
    for (const auto& [label, target] : edges()) {
        EXPECT_TRUE(graph->isWinning(target));
        EXPECT_FALSE(graph->isQueued(zarn::setKey(target, waitingkey_t::FORWARD)));
    }
    ASSERT_EQ(sink.keys.size(), 1u);
    EXPECT_EQ(zarn::keySet(sink.keys[0]), current);
    EXPECT_EQ(sink.keys[0].kind, waitingkey_t::BACKWARD);

    // A losing-bit candidate equal to a losing set gets an edge to it.
    POObservationSet* lost = makeSet({at("Bad", "x == 0", 2)});
    graph->setLosing(lost);
    current = graph->addSet(state("Init"));
    sink.keys.clear();
    put(at("Bad", "x == 0", 2), {1});
    close();
    ASSERT_EQ(edges().size(), 1u);
    EXPECT_EQ(edges()[0].second, lost);
    EXPECT_EQ(sink.keys.size(), 1u);

    // A candidate equal to an undecided set: an edge, no key.
    POObservationSet* known = makeSet({at("A", "x <= 1")});
    current = graph->addSet(state("Init"));
    sink.keys.clear();
    put(at("A", "x <= 1"), {1});
    close();
    ASSERT_EQ(edges().size(), 1u);
    EXPECT_EQ(edges()[0].second, known);
    EXPECT_TRUE(sink.keys.empty());
}

TEST_F(POBuildSetTest, CoveredCandidatesAreDecidedWithoutExploration)
{
    POObservationSet* winner = makeSet({at("A", "x <= 2")});
    graph->setWinning(winner);
    POObservationSet* loser = makeSet({at("B", "x <= 1")});
    graph->setLosing(loser);
    put(at("A", "x <= 1"), {1});
    put(at("B", "x <= 2"), {2});
    close();
    ASSERT_EQ(edges().size(), 2u);
    for (const auto& [label, target] : edges()) {
        EXPECT_NE(target, winner);
        EXPECT_NE(target, loser);
        if (label == 1) {
            EXPECT_TRUE(graph->isWinning(target));
            EXPECT_EQ(target->winningCover, winner);
        } else {
            EXPECT_TRUE(graph->isLosing(target));
            EXPECT_EQ(target->losingCover, loser);
        }
    }
    ASSERT_EQ(sink.keys.size(), 1u);
    EXPECT_EQ(sink.keys[0].kind, waitingkey_t::BACKWARD);
}

// Of several decided sets covering a candidate, the newest made before an equal set counts,
// whether winning or losing; a decided set of other discrete parts covers nothing, and a
// cover made after the equal set does not count.
TEST_F(POBuildSetTest, TheNewestCoverMadeBeforeAnEqualSetCounts)
{
    POObservationSet* older = makeSet({at("A", "x <= 3")});
    graph->setWinning(older);
    POObservationSet* loser = makeSet({at("A", "x == 0")});
    graph->setLosing(loser);
    POObservationSet* otherParts = makeSet({at("A", "x <= 2"), at("B", "x == 0")});
    graph->setWinning(otherParts);
    put(at("A", "x <= 1"), {1});
    close();
    ASSERT_EQ(edges().size(), 1u);
    POObservationSet* made = edges()[0].second;
    EXPECT_TRUE(graph->isLosing(made));
    EXPECT_FALSE(graph->isWinning(made));
    EXPECT_EQ(made->losingCover, loser);
    EXPECT_EQ(made->winningCover, nullptr);
    EXPECT_EQ(sink.keys.size(), 1u);

    POObservationSet* open = makeSet({at("B", "x <= 1")});
    POObservationSet* late = makeSet({at("B", "x <= 2")});
    graph->setWinning(late);
    current = graph->addSet(state("Init"));
    sink.keys.clear();
    put(at("B", "x <= 1"), {1});
    close();
    ASSERT_EQ(edges().size(), 1u);
    EXPECT_EQ(edges()[0].second, open);
    EXPECT_TRUE(sink.keys.empty());

    // With a winning cover older than the equal set, the current set is queued backward.
    POObservationSet* early = makeSet({at("Goal", "x <= 2")});
    graph->setWinning(early);
    POObservationSet* equal = makeSet({at("Goal", "x <= 1")});
    current = graph->addSet(state("Init"));
    sink.keys.clear();
    put(at("Goal", "x <= 1"), {1});
    close();
    ASSERT_EQ(edges().size(), 1u);
    EXPECT_EQ(edges()[0].second, equal);
    ASSERT_EQ(sink.keys.size(), 1u);
    EXPECT_EQ(sink.keys[0].kind, waitingkey_t::BACKWARD);
}

TEST_F(POBuildSetTest, CompareGroups)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> candidate;  // one group per state
        std::vector<std::pair<std::string, std::string>> set;
        int superset, subset, equal;  // answers for wanted 1, 2, 3
    };
    const std::vector<Case> cases = {
        {"equal", {{"A", "x <= 1"}, {"B", "x == 0"}}, {{"A", "x <= 1"}, {"B", "x == 0"}}, 3, 3, 3},
        {"candidate inside", {{"A", "x <= 1"}, {"B", "x == 0"}}, {{"A", "x <= 2"}, {"B", "x == 0"}}, 0, 2, 0},
        {"candidate includes", {{"A", "x <= 2"}}, {{"A", "x <= 1"}}, 1, 0, 0},
        {"other discrete part", {{"A", "x <= 1"}}, {{"B", "x <= 1"}}, 0, 0, 0},
        {"candidate has a group more", {{"A", "x <= 1"}, {"B", "x == 0"}}, {{"A", "x <= 1"}}, 0, 0, 0},
        // Walked from the set's side, a group more in the set is not found in the candidate:
        // the answer is 0 although the candidate lies inside (weaker, never false).
        {"set has a group more", {{"A", "x <= 1"}}, {{"A", "x <= 1"}, {"B", "x == 0"}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SymbolicState*> members;
        for (const auto& [where, condition] : c.set) {
            members.push_back(at(where, condition));
        }
        POObservationSet* set = makeSet(members);
        zarn::POGroupList candidate;
        for (const auto& [where, condition] : c.candidate) {
            SymbolicState* s = at(where, condition);
            candidate.push_back({storage->findOrInsert(*s)});
            s->release();
        }
        EXPECT_EQ(builder->compareGroups(candidate, set, 1), c.superset);
        EXPECT_EQ(builder->compareGroups(candidate, set, 2), c.subset);
        EXPECT_EQ(builder->compareGroups(candidate, set, 3), c.equal);
        for (const auto& group : candidate) {
            storage->release(group.front());
        }
    }
}

// The solver's loop of forward and backward steps, first in first out, until the initial set
// is decided: the answer in mode 0 is "won", in mode 1 "not lost".
class MiniSolver
{
public:
    MiniSolver(po_testing::POGame& game, bool safety) : game(game), safety(safety)
    {
        game.configuration.remove(pipeline::name::ZARN_EXTRAPOLATION_FILTER);
        local = zarn::POLocalReachabilityFilter::create(game.configuration, safety);
        builder = zarn::POBuildSetFilter::create();
        back = zarn::POBackPropagateFilter::create();
        local->connect(builder.get());
        builder->connect(&keys);
        back->connect(&keys);
        builder->setCurrentSet(&current);
        for (pipeline::Connectable* stage :
             std::initializer_list<pipeline::Connectable*>{local.get(), builder.get(), back.get()}) {
            game.configure(*stage);
        }
    }

    ~MiniSolver()
    {
        local->finish();
        builder->finish();
        back->finish();
    }

    int solve()
    {
        SymbolicState* state = game.model.system->createInitialState();
        EXPECT_TRUE(local->isSinglePartition(*state));
        initial = game.graph->addSet(*state);
        state->release();
        keys.keys.push_back(zarn::setKey(initial, waitingkey_t::FORWARD));
        bool won = false;
        bool lost = false;
        while (!keys.keys.empty()) {
            const waitingkey_t key = keys.keys.front();
            keys.keys.pop_front();
            game.graph->unmarkQueued(key);
            const void* set = zarn::keySet(key);
            if (key.kind == waitingkey_t::FORWARD) {
                current = zarn::keySet(key);
                local->put(&set);
            } else {
                back->put(&set);
                if (zarn::keySet(key) == initial && (game.graph->isWinning(initial) || game.graph->isLosing(initial))) {
                    won = game.graph->isWinning(initial);
                    lost = game.graph->isLosing(initial);
                    break;
                }
            }
        }
        return safety ? (lost ? 0 : 1) : (won ? 1 : 0);
    }

    po_testing::POGame& game;
    bool safety;
    std::unique_ptr<zarn::POLocalReachabilityFilter> local;
    std::unique_ptr<zarn::POBuildSetFilter> builder;
    std::unique_ptr<zarn::POBackPropagateFilter> back;
    KeySink keys;
    POObservationSet* current = nullptr;
    POObservationSet* initial = nullptr;
};

std::string withWaitBound(const std::string& file)
{
    std::ifstream in(tolmar_test::sourcePath("tests/models/" + file));
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    for (const std::string name : {"A", "B"}) {
        const std::string tag = ">" + name + "</name>";
        const size_t at = xml.find(tag);
        xml.insert(at + tag.size(), "<label kind=\"invariant\">x &lt;= 2</label>");
    }
    return xml;
}

TEST(POBuildSetEndToEnd, InitialSetOfTheChoiceGame)
{
    po_testing::POGame game("po_choice.xml", {"P.A", "0", "P.Goal"});
    MiniSolver solver(game, false);
    SymbolicState* state = game.model.system->createInitialState();
    solver.local->isSinglePartition(*state);
    solver.current = game.graph->addSet(*state);
    state->release();
    const void* set = solver.current;
    solver.local->put(&set);

    std::vector<const zarn::POSetEdge*> edges(game.graph->outgoing(solver.current).begin(),
                                              game.graph->outgoing(solver.current).end());
    ASSERT_EQ(edges.size(), 2u);
    const zarn::POSetEdge* toGoal = edges[0]->to->partition == 4 ? edges[0] : edges[1];
    const zarn::POSetEdge* toA = edges[0]->to->partition == 4 ? edges[1] : edges[0];
    EXPECT_EQ(toGoal->action, 2);
    EXPECT_EQ(toA->action, 2);
    EXPECT_TRUE(game.graph->isWinning(toGoal->to));
    EXPECT_EQ(toA->to->partition, 1);
    EXPECT_FALSE(game.graph->isWinning(toA->to) || game.graph->isLosing(toA->to));
    zarn::POGroupList members;
    game.graph->members(toA->to, members);
    ASSERT_EQ(members.size(), 1u);
    dbm::fed_t zone(game.zone("x == 0").getDimension());
    for (zarn::POStoredState* stored : members.front()) {
        SymbolicState* s = game.storage->restore(stored);
        EXPECT_EQ(s->getLocation(0)->name, "A");
        dbm::fed_t one = s->zone;
        zone.moveAppend(one);
        s->release();
    }
    EXPECT_EQ(zone.exactRelation(game.zone("x <= 1")), dbm::relation_equal);
    EXPECT_EQ(std::vector<int32_t>(game.graph->deadlocks(solver.current).begin(),
                                   game.graph->deadlocks(solver.current).end()),
              (std::vector<int32_t>{ALL_ACTIONS, 2}));
    // The current set waits for its backward step, the set of A for its exploration.
    ASSERT_EQ(solver.keys.keys.size(), 2u);
}

// "{ P.Init } control: A[] !P.Bad": after the environment's move the controller does not know
// whether it is in A or B, and either action may lead to Bad; waiting for ever in A or B avoids
// Bad. The set of A and B has no waiting edge, so the action without edges keeps it undecided
// and the game is won. With the invariants x <= 2 in A and B the waiting ends in a time-lock,
// where a move is forced and either may lead to Bad: the game is lost.
TEST(POBuildSetEndToEnd, IdlingInASetWithoutWaitingEdgesIsSafeUnlessTimeStops)
{
    const std::vector<std::string> safety = {"P.Init", "!(!P.Bad)", "0"};
    for (const bool bounded : {false, true}) {
        SCOPED_TRACE(bounded ? "with invariants" : "without invariants");
        po_testing::POGame game(bounded ? withWaitBound("po_choice.xml") : "po_choice.xml", safety, !bounded);
        MiniSolver solver(game, true);
        EXPECT_EQ(solver.solve(), bounded ? 0 : 1);
        EXPECT_EQ(game.graph->isLosing(solver.initial), bounded);
    }
    // Reaching Goal cannot be guaranteed: the controller does not see where it is.
    po_testing::POGame game("po_choice.xml", {"P.Init", "0", "P.Goal"});
    MiniSolver solver(game, false);
    EXPECT_EQ(solver.solve(), 0);
}

}  // namespace
