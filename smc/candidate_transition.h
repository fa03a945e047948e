// CandidateTransition: one transition the random walker can fire from its current state,
// with the interval of delays in which all its edges are enabled; EnablingEvent: the
// opening or closing of one edge's window, the unit of the broadcast sweep.
//
// A candidate's edge list has the form a Transition holds (initiating edge first, then
// the partners, then a null entry). It points into the walker's edge buffer and stays
// valid until the walker enumerates again.
#pragma once

#include "model/transition.h"

#include <cstdint>

class Edge;

struct CandidateTransition
{
    Edge* const* edges = nullptr;
    double lower = 0.0;
    double upper = 0.0;

    Transition transition() const { return Transition(edges); }
};

struct EnablingEvent
{
    Edge* edge = nullptr;
    double time = 0.0;
    // True at the start of the edge's window, false at its end.
    bool opening = false;
    // True for the two events of the initiating edge.
    bool initiator = false;
    // Position in the order the events were found; breaks the remaining ties of the sort
    // so that a seeded walk repeats itself.
    uint32_t sequence = 0;
};
