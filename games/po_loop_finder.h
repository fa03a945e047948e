// zarn::POLoopFinder: the cycles of the exploration inside one observation set, per action.
//
// Under a reachability objective a play that never leaves the observation never reaches the
// goal, yet the set graph only sees the successors that leave it: a loop the environment can
// repeat inside the observation (while the controller waits for its action, or after it) has
// no edge there. The local reachability records here every successor that stays in the
// observation and lands on an entry of exactly its state (zone and discrete part), with the
// actions it was reached under. Zone graph edges between equal zones are exact (every state
// of the successor has a predecessor in the source, up to the widening by maximal
// constants), so a cycle of them under one action is a play of that action that stays in the
// observation for ever, provided it takes some discrete transition: letting time pass may
// lead from a zone back onto itself (a delay of 0; the widening adds valuations the delay
// did not reach, such as the free global time), so a cycle of delays alone proves nothing.
// With the loop finder on, the list merges no successor into a larger entry (an inclusion
// proves no cycle): every successor has an entry of exactly its state, so no loop of the zone
// graph goes unseen.
//
// An edge counts for action a when its list names a. Every list is part of what its source
// was explored under, so on a cycle of such edges every entry was explored under a; what an
// entry holds at the end says less (taken to complement form, it no longer holds the actions
// explored before). The actions no list names behave alike (every list in complement form
// names them all, every explicit list none), so they form one class, which includes the
// waiting move.
#pragma once

#include <cstdint>
#include <vector>

#include "games/po_successor.h"

namespace zarn {

struct POPWEntry;

class POLoopFinder
{
public:
    // The entry whose successors are recorded next.
    void setSource(POPWEntry* entry) { source = entry; }
    // The flag that is true while the successors recorded come from letting time pass (the
    // action filter's); until it is given every successor counts as discrete. Not owned.
    void watchDelay(const bool* flag) { delaying = flag; }
    // A successor of the source whose state equals the entry `to`, reached under `actions`
    // (a successor's list, explicit or in complement form).
    void record(POPWEntry* to, const POActionList& actions);
    // The actions some recorded cycle runs under: empty; the looping action numbers; or, when
    // the actions no list names loop too, [ALL_ACTIONS, the named actions that do not
    // loop...]. The edges stay.
    POActionList looping();
    // Forgets the edges and the source.
    void clear();

    size_t edgeCount() const { return edges.size(); }

private:
    struct Edge
    {
        uint32_t from;
        uint32_t to;
        // The list's action numbers: actions[begin, end), after the marker when `all`.
        uint32_t begin;
        uint32_t end;
        bool all;
        bool delay;
    };

    // The entry's node, numbered on first sight (the number is kept in the entry).
    uint32_t node(POPWEntry* entry);
    // Whether the edges that `counts` accepts close a cycle through a discrete edge: the
    // strongly connected components of those edges, then a discrete edge inside one.
    template <typename Counts>
    bool hasLoop(Counts counts);

    POPWEntry* source = nullptr;
    const bool* delaying = nullptr;
    std::vector<const POPWEntry*> nodes;
    std::vector<Edge> edges;
    std::vector<int32_t> actions;
    // Scratch of `looping` and `hasLoop`: the edges by source (offsets into `order`), the
    // search's numbering, lowest reachable numbers, components and stacks.
    std::vector<uint32_t> firstEdge;
    std::vector<uint32_t> order;
    std::vector<uint32_t> number;
    std::vector<uint32_t> lowest;
    std::vector<uint32_t> component;
    std::vector<uint32_t> open;
    std::vector<std::pair<uint32_t, uint32_t>> path;
};

}  // namespace zarn
