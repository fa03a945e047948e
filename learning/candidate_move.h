// CandidateMove, CandidateMoves: the moves a learned strategy may take in a state, as its
// allowance checks list them and its regressors weigh them. A move's action identity is
// its edge's address read as an unsigned 64-bit number; 0 (no edge) is waiting.
// A lookup reports the range of the weights it wrote.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

class Edge;

namespace learning {

// The action identity of a move or sample: its edge's address; 0 for waiting.
inline uint64_t actionOf(const Edge* edge)
{
    return reinterpret_cast<uint64_t>(edge);
}

// Whether action a comes before action b in an order that does not follow where the edges sit
// in memory, as the identities' own order does: waiting first, then edges by their process's
// slot number and their place among its edges. For ties that decide what is learned.
bool actionBefore(uint64_t a, uint64_t b);

struct CandidateMove
{
    // The earliest delay at which the move is allowed; 0 for waiting.
    double delay = 0.0;
    // Null for the wait move.
    Edge* edge = nullptr;
    // 1 when listed; the regressors overwrite it.
    double weight = 0.0;
    uint64_t visits = 0;
    double variance = 0.0;
    // The channel number of the edge's synchronisation; 0 for none and for waiting.
    int32_t channel = 0;
};

// The edges through one branch point (one per branch) are one move: the strategy takes the
// edge into the branch point and the simulator draws the branch. So a candidate list holds
// one of them, and each action is weighed once per state however many branches lie behind it.
struct CandidateMoves
{
    std::vector<CandidateMove> moves;
    // The largest upper delay bound over the listed edge moves; 0 when none.
    double maxDelay = 0.0;
    // Time may pass without end here, though no wait is listed: nothing is ahead of a wait
    // but time (a way out where the strategy's own moves loop without time).
    bool endlessWait = false;

    void clear()
    {
        moves.clear();
        maxDelay = 0.0;
        endlessWait = false;
    }
    // Whether a listed move already stands for the branch point the edge passes through
    // (false for an edge without one).
    bool holdsBranchOf(const Edge& edge) const;
};

// Whether the listed edge stands for the move of the taken one: the same action (the same
// representative, both null for waiting) or another branch of the same branch point.
bool sameMove(Edge* listed, Edge* taken);

// The weights a lookup wrote: (lowest, highest); (+inf, -inf) when it wrote none.
using LookupResult = std::pair<double, double>;

inline LookupResult noWeights()
{
    return {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
}

// Widens the result by a candidate's weight; a NaN weight changes neither bound.
inline void noteWeight(LookupResult& result, double w)
{
    if (w < result.first) {
        result.first = w;
    }
    if (w > result.second) {
        result.second = w;
    }
}

}  // namespace learning
