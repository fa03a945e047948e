// Shared by the cloud tests: action identities and candidate lists.
#pragma once

#include "learning/candidate_move.h"

#include <cstdint>
#include <vector>

namespace cloud_test {

// Distinct action identities, in ascending order; never dereferenced.
inline Edge* edge(int n)
{
    static char edges[8];
    return reinterpret_cast<Edge*>(&edges[n]);
}

inline uint64_t id(int n)
{
    return reinterpret_cast<uint64_t>(edge(n));
}

inline learning::CandidateMoves candidatesOf(const std::vector<int>& actions, double preset)
{
    learning::CandidateMoves c;
    for (const int a : actions) {
        c.moves.push_back({0.0, edge(a), preset, 0, 0.0, 0});
    }
    return c;
}

}  // namespace cloud_test
