// The records a trace generator keeps of each process slot between steps, and an attached
// strategy's move: what its parts (the sampler, the race and edge choice, the step) share.
#pragma once

class Edge;

// What the generator knows of one process slot between steps.
struct ProcessEvent
{
    // time was sampled earlier and still holds.
    bool valid = false;
    // The process's current location is committed.
    bool committed = false;
    // Some edge of the process can become enabled within its window.
    bool ready = false;
    // Ready, but due at the end of its invariant, where none of its edges can be taken: they
    // open only past that end, or the draw passed the last window, which closed before it.
    // It takes part in the race there only when no other process can.
    bool late = false;
    // time is the end of the process's invariant as it was when drawn (late ones included).
    bool atEnd = false;
    // Under a strategy, time was drawn where a controllable output may be the environment's,
    // as the other processes' uncontrollable receivers decide: it holds while what they
    // receive, and when, stays as it was drawn over (TraceGenerator::receiversChanged).
    bool readsReceivers = false;
    // Set with valid where it is set: the location the time was drawn in reads only its own
    // process's data (Location::processLocal), so that a transition of another process keeps
    // the time without a look at the location.
    bool local = false;
    // Set with local: the location's invariant bounds nothing (none, or a true one), so that
    // a transition of another process need not read it again for the time to hold.
    bool freeInvariant = false;
    // time was drawn over a general guard, whose enabling only step-wise integration finds:
    // it holds for one step, and the next step draws it again, integrating up to the enabling.
    bool integrates = false;
    // Delay from now until the process's next event; +infinity: never.
    double time = 0.0;
};

// An attached strategy's move: the edge to take (null: none) after delay.
struct StrategyMove
{
    double delay = 0.0;
    Edge* edge = nullptr;
};
