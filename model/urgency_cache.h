// UrgencyCache: DiscreteState::urgentSyncEnabled() for a search that asks it of many states,
// most of which share their locations with a state asked shortly before. What the locations
// decide of the question (which pairs of slots it pairs, none in most states) is kept per
// location vector in a small direct-mapped table: a state of a kept vector asks only those
// pairs' guards and codes, without walking its slots again.
// One cache serves one search on one system at a time (it is not shared between threads).
#pragma once

#include "model/discrete_state.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class Location;
class System;

class UrgencyCache
{
public:
    // The answer of state.urgentSyncEnabled(), asking the same guards and codes in the same
    // order. Inline up to the kept entry: it runs on every state about to be delayed.
    bool urgentSyncEnabled(const DiscreteState& state)
    {
        const std::vector<Location*>& locations = state.locations;
        if (state.system != system || locations.size() != width) [[unlikely]] {
            adopt(state);
        }
        if (!urgent) {
            return false;
        }
        uint64_t hash = 0;
        for (const Location* location : locations) {
            hash = (hash + reinterpret_cast<uintptr_t>(location)) * 0x9e3779b97f4a7c15ULL;
        }
        const size_t at = hash >> (64 - entryBits);
        const uint32_t* plan = plans.data() + at * (1 + width);
        if (plan[0] == empty || !std::equal(locations.begin(), locations.end(), vectors.data() + at * width))
            [[unlikely]] {
            plan = keep(state, at);
        }
        if (plan[0] == whole) {
            return state.urgentSyncEnabled();
        }
        const size_t count = plan[0] >> tagBits;
        return count != 0 && state.someUrgentPairEnabled(plan + 1, count);
    }

private:
    // Entries of 2^entryBits vectors; a miss overwrites the entry.
    static constexpr unsigned entryBits = 8;
    // An entry's plan: its first word empty, the whole question (urgent broadcast edges, or
    // more pairs than the room), or the pairs, their count above the tag; then the pairs.
    enum Tag : uint32_t { empty, whole, paired, tagBits = 2 };

    // Takes the state's system and width, with an empty table where it has urgent channels.
    void adopt(const DiscreteState& state);
    // Plans the state's locations into entry at; its plan.
    const uint32_t* keep(const DiscreteState& state, size_t at);

    const System* system = nullptr;
    size_t width = 0;
    // The system has urgent channels: the question may have something to ask.
    bool urgent = false;
    // Per entry: its location vector (width words) and its plan (1 + width words: room for
    // as many pairs as slots).
    std::vector<const Location*> vectors;
    std::vector<uint32_t> plans;
};
