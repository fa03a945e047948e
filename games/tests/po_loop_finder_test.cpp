// The loops of an observation set's exploration (zarn::POLoopFinder) on hand-made edges
// between hand-made entries: which actions a cycle runs under, that a cycle needs a discrete
// edge and an entry explored under the action, and the complement form when the actions no
// list names loop.
#include "games/po_loop_finder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "games/po_pw_list.h"

namespace {

using zarn::ALL_ACTIONS;
using zarn::POActionList;
using zarn::POPWEntry;

constexpr size_t actionCount = 4;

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
    // What each entry holds: an explicit list, or a list in complement form.
    std::vector<POActionList> held;
    std::vector<Edge> edges;
    POActionList looping;
};

std::unique_ptr<POPWEntry> entryHolding(const POActionList& held)
{
    auto entry = std::make_unique<POPWEntry>();
    entry->bits.assign(actionCount, 0);
    const bool all = !held.empty() && held.front() == ALL_ACTIONS;
    entry->all = all ? 1 : 0;
    for (int32_t a : held) {
        if (a >= 0) entry->bits[static_cast<size_t>(a)] = 1;
    }
    return entry;
}

TEST(POLoopFinder, ActionsOfTheCycles)
{
    const POActionList all{ALL_ACTIONS};
    const Case cases[] = {
        {"waiting for 1, then the environment back", {{1}, {1}}, {{0, 1, {1}, true}, {1, 0, {1}, false}}, {1}},
        {"a discrete self-loop", {{2}}, {{0, 0, {2}, false}}, {2}},
        {"delays alone come back", {{1}, {1}}, {{0, 1, {1}, true}, {1, 0, {1}, true}}, {}},
        {"the entry gone back to was never explored under 1", {{2}, {1}}, {{0, 1, {1}, true}, {1, 0, {1}, false}}, {}},
        {"two paths meet", {{1}, {1}, {1}, {1}},
         {{0, 1, {1}, false}, {0, 2, {1}, false}, {1, 3, {1}, false}, {2, 3, {1}, false}}, {}},
        {"the action changes on the way", {{1, 2}, {1, 2}}, {{0, 1, {1}, false}, {1, 0, {2}, false}}, {}},
        {"explicit and complement lists", {all, all}, {{0, 1, {1, 2}, true}, {1, 0, {ALL_ACTIONS, 3}, false}}, {1, 2}},
        {"the actions no list names", {all, all}, {{0, 1, {ALL_ACTIONS, 1}, true}, {1, 0, all, false}},
         {ALL_ACTIONS, 1}},
        {"every action", {all, all}, {{0, 1, all, false}, {1, 0, all, false}}, {ALL_ACTIONS}},
        {"the unnamed actions on an explicit entry", {all, {1}}, {{0, 1, all, false}, {1, 0, all, false}}, {}},
    };
    zarn::POStatePWList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<POPWEntry>> entries;
        for (const POActionList& held : c.held) entries.push_back(entryHolding(held));
        zarn::POLoopFinder finder;
        bool delaying = false;
        finder.watchDelay(&delaying);
        for (const Edge& edge : c.edges) {
            finder.setSource(entries[static_cast<size_t>(edge.from)].get());
            delaying = edge.delay;
            finder.record(entries[static_cast<size_t>(edge.to)].get(), edge.actions);
        }
        EXPECT_EQ(finder.looping(list), c.looping);
        finder.clear();
        EXPECT_EQ(finder.edgeCount(), 0u);
        EXPECT_TRUE(finder.looping(list).empty());
    }
}

// Successors that land on no equal entry, or come before any source, are not edges.
TEST(POLoopFinder, OnlyEdgesBetweenEntries)
{
    const auto a = entryHolding({1});
    zarn::POLoopFinder finder;
    finder.record(a.get(), {1});
    finder.setSource(a.get());
    finder.record(nullptr, {1});
    finder.record(a.get(), {});
    EXPECT_EQ(finder.edgeCount(), 0u);
    finder.record(a.get(), {1});
    EXPECT_EQ(finder.edgeCount(), 1u);
    zarn::POStatePWList list;
    EXPECT_EQ(finder.looping(list), (POActionList{1}));
}

}  // namespace
