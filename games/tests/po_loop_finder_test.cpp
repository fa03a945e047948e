// The loops of an observation set's exploration (zarn::POLoopFinder) on hand-made edges
// between hand-made entries: which actions a cycle runs under, that a cycle needs a discrete
// edge and one action all round, and the complement form when the actions no list names loop.
#include "games/po_loop_finder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "games/po_pw_list.h"

namespace po_loop_finder_test {
namespace {

using zarn::ALL_ACTIONS;
using zarn::POActionList;
using zarn::POPWEntry;

struct Edge
{
    int from;
    int to;
    POActionList actions;
    bool delay;
};

struct Case
{
    const char* name;
    int entries;
    std::vector<Edge> edges;
    POActionList looping;
};

TEST(POLoopFinder, ActionsOfTheCycles)
{
    const POActionList all{ALL_ACTIONS};
    const Case cases[] = {
        {"waiting for 1, then the environment back", 2, {{0, 1, {1}, true}, {1, 0, {1}, false}}, {1}},
        {"a discrete self-loop", 1, {{0, 0, {2}, false}}, {2}},
        {"delays alone come back", 2, {{0, 1, {1}, true}, {1, 0, {1}, true}}, {}},
        {"two paths meet", 4, {{0, 1, {1}, false}, {0, 2, {1}, false}, {1, 3, {1}, false}, {2, 3, {1}, false}}, {}},
        {"the action changes on the way", 2, {{0, 1, {1}, false}, {1, 0, {2}, false}}, {}},
        {"explicit and complement lists", 2, {{0, 1, {1, 2}, true}, {1, 0, {ALL_ACTIONS, 3}, false}}, {1, 2}},
        {"the actions no list names", 2, {{0, 1, {ALL_ACTIONS, 1}, true}, {1, 0, all, false}}, {ALL_ACTIONS, 1}},
        {"every action", 2, {{0, 1, all, false}, {1, 0, all, false}}, {ALL_ACTIONS}},
        {"the unnamed actions, then an explicit list", 2, {{0, 1, all, false}, {1, 0, {1}, false}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<POPWEntry>> entries;
        for (int k = 0; k < c.entries; ++k) entries.push_back(std::make_unique<POPWEntry>());
        zarn::POLoopFinder finder;
        bool delaying = false;
        finder.watchDelay(&delaying);
        for (const Edge& edge : c.edges) {
            finder.setSource(entries[static_cast<size_t>(edge.from)].get());
            delaying = edge.delay;
            finder.record(entries[static_cast<size_t>(edge.to)].get(), edge.actions);
        }
        EXPECT_EQ(finder.looping(), c.looping);
        finder.clear();
        EXPECT_EQ(finder.edgeCount(), 0u);
        EXPECT_TRUE(finder.looping().empty());
    }
}

// Successors that land on no equal entry, or come before any source, are not edges.
TEST(POLoopFinder, OnlyEdgesBetweenEntries)
{
    const auto a = std::make_unique<POPWEntry>();
    zarn::POLoopFinder finder;
    finder.record(a.get(), {1});
    finder.setSource(a.get());
    finder.record(nullptr, {1});
    finder.record(a.get(), {});
    EXPECT_EQ(finder.edgeCount(), 0u);
    finder.record(a.get(), {1});
    EXPECT_EQ(finder.edgeCount(), 1u);
    EXPECT_EQ(finder.looping(), (POActionList{1}));
}

}  // namespace
}  // namespace po_loop_finder_test
