// The transitions of a concrete state with the delays at which they can be taken, as the
// concrete simulator commands list them: the enabled edges of the current locations with
// their delay ranges (EnabledEdge, made by TraceGenerator::enabledEdges), their combination
// into internal transitions, binary pairs and broadcast groups (TimedTransition), and the
// whole answer for one state (ConcreteSuccessors, made by TraceGenerator::enumerateTransitions).
//
// Nothing here is random: the list is complete and its order fixed. Internal transitions come
// first in the order of the enabled edges, then the synchronised ones sender by sender.
// Transitions are interned (model/transition.h), so equal edge arrays share one pointer.
#pragma once

#include "concrete/delay_range.h"
#include "model/transition.h"

#include <cstdint>
#include <vector>

class ChannelLibrary;
class ConcreteState;
class Edge;
class Process;
class System;

struct TimedTransition
{
    // Interned; never freed here.
    Transition transition;
    DelayRanges ranges;
};

// An edge out of a current location with the delays at which it can be taken.
struct EnabledEdge
{
    // Not owned.
    Edge* edge = nullptr;
    DelayRanges ranges;
    // The edge's source location is committed.
    bool committed = false;

    // Appends to out the pairs of this sending edge with every receiver of findReceivers on
    // channel code c (> 0), each on the delays both share. In a state with a committed
    // location pairs with neither edge committed are left out.
    void pairWithReceivers(const std::vector<EnabledEdge>& receivers, const ConcreteState& state,
                           std::vector<TimedTransition>& out, int32_t c) const;
    // Appends to out the broadcasts of this sending edge on channel code c (> 0): the
    // sender's delays split by the set of receivers enabled at each, one entry per set
    // (receivers in their order), then the sender alone where no receiver is enabled.
    // NonDeterministicInputs when two receiving edges of one process are enabled at a
    // common delay, whether or not the sender is.
    void broadcastWithReceivers(int32_t c, const std::vector<EnabledEdge>& receivers, const ConcreteState& state,
                                std::vector<TimedTransition>& out) const;
};

// One entry of a gantt row that holds in a state: the row's id and the entry's value.
struct GanttValue
{
    uint32_t id;
    int32_t value;
};

struct ConcreteSuccessors
{
    // The state that was enumerated; not owned.
    const ConcreteState* state = nullptr;
    std::vector<TimedTransition> transitions;
    std::vector<GanttValue> gantt;
    // The largest delay the state allows.
    double maxDelay = 0.0;
};

// The internal edges allowed by the committed rule, then the synchronisations of every
// sender in order (broadcast or binary by its channel in channels). Receiving edges never
// stand alone.
std::vector<TimedTransition> buildTimedTransitions(const ChannelLibrary& channels,
                                                   const std::vector<EnabledEdge>& enabled, const ConcreteState& state);
// The receivers, in order, that belong to another process than sender, receive on code -c in
// state (their synchronisation evaluated there) and share a delay with senderRanges.
std::vector<EnabledEdge> findReceivers(const std::vector<EnabledEdge>& receivers, const Process* sender, int32_t c,
                                       const DelayRanges& senderRanges, const ConcreteState& state);
// The earliest start of an entry with an edge on an urgent channel: time cannot pass it;
// +infinity when no entry uses an urgent channel.
double urgentBound(const ChannelLibrary& channels, const std::vector<TimedTransition>& transitions,
                   const ConcreteState& state);
// Clips every entry to [0, bound] and removes the entries left without delays, keeping the
// order; nothing for an infinite bound.
void clipToDelay(std::vector<TimedTransition>& transitions, double bound);
// Both: clips to urgentBound and returns it.
double applyUrgentChannels(const ChannelLibrary& channels, std::vector<TimedTransition>& transitions,
                           const ConcreteState& state);
// With priorities in the system, every entry loses the delays at which a transition of
// strictly higher priority can be taken: one the symbolic transition filter would list from
// state (integer guards, the committed rule) whose clock guards hold then, the sender's
// alone for a broadcast. edges are the edges of the current locations with their guard
// windows. Entries may be left without delays.
void cutByPriorities(const System& system, const std::vector<EnabledEdge>& edges, const ConcreteState& state,
                     std::vector<TimedTransition>& entries);
// With priorities in the system, a transition of strictly higher priority than t can be
// taken now (at delay 0), edges as for cutByPriorities.
bool preemptedNow(const System& system, const std::vector<EnabledEdge>& edges, const ConcreteState& state,
                  const Transition& t);
// (row id, value) for every entry of every gantt row of the state's system whose condition
// holds, rows and entries in order. Evaluates on a copy: the state is never changed.
std::vector<GanttValue> ganttValues(const ConcreteState& state);
