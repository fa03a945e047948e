// The back-propagation over hand-made set graphs on po_choice.xml (actions SKIP 0, left 1,
// right 2; 4 action numbers): a set's decision, its winning and safe actions and the backward
// keys of its predecessors, one case a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/po_back_propagate.h"
#include "games/tests/po_fixture.h"

namespace po_back_propagate_test {
namespace {

using zarn::POObservationSet;

// Records the sets of the keys it receives.
class KeySink : public pipeline::Sink<zarn::waitingkey_t>
{
public:
    bool put(zarn::waitingkey_t* key) override
    {
        keys.push_back(*key);
        return true;
    }
    std::vector<zarn::waitingkey_t> keys;
};

enum class Target { winning, losing, undecided };

struct Edge
{
    int32_t action;
    Target target;
};

std::string listText(const zarn::POActionSet& actions)
{
    std::string text;
    for (int32_t a : actions) {
        text += (text.empty() ? "" : " ") + std::to_string(a);
    }
    return text;
}

class POBackPropagateTest : public po_testing::POTest
{
protected:
    POBackPropagateTest()
    {
        filter = zarn::POBackPropagateFilter::create();
        filter->connect(&sink);
        pipeline::send(*filter, zarn::key::POZARNSETGRAPH, graph.get());
        pipeline::send(*filter, pipeline::key::SYSTEM, system.get());
        filter->init();
    }

    ~POBackPropagateTest() override { filter->finish(); }

    POObservationSet* makeSet(Target decision = Target::undecided)
    {
        POObservationSet* set = graph->addSet(state("Init", ++sets));
        if (decision == Target::winning) {
            graph->setWinning(set);
        } else if (decision == Target::losing) {
            graph->setLosing(set);
        }
        return set;
    }

    bool put(POObservationSet* set)
    {
        const void* item = set;
        return filter->put(&item);
    }

    std::unique_ptr<zarn::POBackPropagateFilter> filter;
    KeySink sink;
    int32_t sets = 0;
};

TEST_F(POBackPropagateTest, DecisionsFromTheSuccessorSets)
{
    struct Case
    {
        const char* name;
        std::vector<Edge> edges;  // added in this order: outgoing lists them newest first
        Target decision;
        std::string winningActions;
        std::string safeActions;
        bool stays = false;  // the set builder found a choice without edges out of the set
    };
    const std::vector<Case> cases = {
        {"no edge", {}, Target::undecided, "", ""},
        {"one action to a winning and an undecided set",
         {{2, Target::winning}, {2, Target::undecided}},
         Target::undecided,
         "",
         ""},
        {"only waiting edges, all winning",
         {{-1, Target::winning}, {-1, Target::winning}},
         Target::winning,
         "-1",
         "-1"},
        {"one action to a losing set, another to an undecided one",
         {{0, Target::losing}, {1, Target::undecided}},
         Target::undecided,
         "",
         ""},
        // Safe actions are those none of whose edges loses, in the order of their first edges.
        {"a winning set gets safe actions",
         {{0, Target::losing}, {1, Target::undecided}, {2, Target::winning}, {0, Target::winning}},
         Target::winning,
         "2",
         "2 1"},
        {"every action and waiting lose",
         {{1, Target::losing}, {2, Target::losing}, {-1, Target::losing}},
         Target::losing,
         "",
         ""},
        // A choice without edges keeps the play in the set: the set builder says where there
        // is one.
        {"the actions with edges lose, another action stays",
         {{1, Target::losing}, {2, Target::losing}},
         Target::undecided,
         "",
         "",
         true},
        {"the actions with edges lose, none stays", {{1, Target::losing}, {2, Target::losing}}, Target::losing, "", ""},
        {"every action number loses",
         {{0, Target::losing}, {1, Target::losing}, {2, Target::losing}, {3, Target::losing}},
         Target::losing,
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POObservationSet* set = makeSet();
        for (const Edge& e : c.edges) {
            graph->addEdge(set, makeSet(e.target), e.action);
        }
        if (c.stays) {
            graph->setStays(set);
        }
        EXPECT_TRUE(put(set));
        EXPECT_EQ(graph->isWinning(set), c.decision == Target::winning);
        EXPECT_EQ(graph->isLosing(set), c.decision == Target::losing);
        EXPECT_EQ(listText(graph->winningActions(set)), c.winningActions);
        EXPECT_EQ(listText(graph->safeActions(set)), c.safeActions);
        // The set has no predecessor: nothing is queued.
        EXPECT_TRUE(sink.keys.empty());
    }
}

TEST_F(POBackPropagateTest, DecidedSetQueuesItsUndecidedPredecessors)
{
    POObservationSet* set = makeSet();
    graph->addEdge(set, makeSet(Target::winning), -1);
    POObservationSet* twice = makeSet();
    POObservationSet* queued = makeSet();
    POObservationSet* decided = makeSet(Target::losing);
    graph->addEdge(twice, set, 1);
    graph->addEdge(queued, set, 1);
    graph->addEdge(decided, set, 1);
    graph->addEdge(twice, set, 2);
    graph->markQueued(zarn::setKey(queued, zarn::waitingkey_t::BACKWARD));

    put(set);
    EXPECT_TRUE(graph->isWinning(set));
    // twice has two edges into the set but is queued once, and marked until it is taken;
    // queued is marked already, decided is decided.
    ASSERT_EQ(sink.keys.size(), 1u);
    const zarn::waitingkey_t key = sink.keys[0];
    EXPECT_EQ(zarn::keySet(key), twice);
    EXPECT_EQ(key.kind, zarn::waitingkey_t::BACKWARD);
    EXPECT_TRUE(key.data.empty());
    EXPECT_TRUE(graph->isQueued(key));

    // Deciding again replaces the lists and sends no key while twice waits; once it is taken,
    // it is queued again.
    sink.keys.clear();
    put(set);
    EXPECT_EQ(listText(graph->winningActions(set)), "-1");
    EXPECT_TRUE(sink.keys.empty());
    graph->unmarkQueued(key);
    put(set);
    ASSERT_EQ(sink.keys.size(), 1u);
    EXPECT_EQ(zarn::keySet(sink.keys[0]), twice);
}

}  // namespace
}  // namespace po_back_propagate_test
