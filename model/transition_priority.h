// The priority of a transition among those a state enables, as channel priorities
// (chan priority a < b) and process priorities (system P < Q) order them: the transition's
// channel is |synchronisation value of its first edge| (0 without one), ordered by the
// system's priority matrix; between channels the matrix leaves unordered the process
// priority decides, the sender's alone for a broadcast, else the highest among its edges'
// processes. A transition may be taken only where no transition strictly above it can: the
// symbolic priority filter and the concrete simulator apply the same order.
#pragma once

#include <cstdint>

class EvaluationContext;
class System;
class Transition;

struct TransitionPriority
{
    // Index into the priority matrix.
    uint32_t channel = 0;
    uint32_t processPriority = 0;
    // A broadcast sender: only its own guard decides whether it can be taken.
    bool broadcast = false;
};

// The priority of t (not empty), its synchronisation evaluated on context.
TransitionPriority transitionPriority(const System& system, EvaluationContext& context, const Transition& t);
// a is strictly above b.
bool priorityAbove(const System& system, const TransitionPriority& a, const TransitionPriority& b);
