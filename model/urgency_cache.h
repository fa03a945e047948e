// UrgencyCache: DiscreteState::urgentSyncEnabled() for a search that asks it of many states,
// most of which share their locations with a state asked shortly before. What the locations
// decide of the question (which pairs of slots it pairs, none in most states) is kept per
// location vector, by the entries of a LocationVectorTable that its caller keeps for other
// facts of the same vectors too (the delay stage): a state of a kept vector asks only those
// pairs' guards and codes, without walking its slots again.
// One cache serves one search on one system at a time (it is not shared between threads);
// it knows the system by its address, which the caller's table keeps from being taken by
// another system (LocationVectorTable::adopt).
#pragma once

#include "model/discrete_state.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class System;

class UrgencyCache
{
public:
    // Plans for 2^entryBits vectors: as many as the entries of the caller's table.
    explicit UrgencyCache(unsigned entryBits) : entries(size_t{1} << entryBits) {}

    // The answer of state.urgentSyncEnabled(), asking the same guards and codes in the same
    // order, for a state whose locations have entry at in the caller's table, which forgets
    // every entry the table gives to another vector (or empties) before it asks. Inline up to
    // the kept entry: it runs on every state about to be delayed.
    bool urgentSyncEnabledAt(const DiscreteState& state, size_t at)
    {
        if (state.system != system || state.locations.size() != width) [[unlikely]] {
            adopt(state);
        }
        if (!urgent) {
            return false;
        }
        const uint32_t* plan = plans.data() + at * (1 + width);
        if (plan[0] == empty) [[unlikely]] {
            plan = keep(state, at);
        }
        if (plan[0] == whole) {
            return state.urgentSyncEnabled();
        }
        const size_t count = plan[0] >> tagBits;
        return count != 0 && state.someUrgentPairEnabled(plan + 1, count);
    }

    // Entry at holds another vector from now on.
    void forget(size_t at)
    {
        if (!plans.empty()) {
            plans[at * (1 + width)] = empty;
        }
    }

private:
    // An entry's plan: its first word empty, the whole question (urgent broadcast edges, or
    // more pairs than the room), or the pairs, their count above the tag; then the pairs.
    enum Tag : uint32_t { empty, whole, paired, tagBits = 2 };

    // Takes the state's system and width, with no plans kept.
    void adopt(const DiscreteState& state);
    // Plans the state's locations into entry at; its plan.
    const uint32_t* keep(const DiscreteState& state, size_t at);

    const System* system = nullptr;
    size_t width = 0;
    // The system has urgent channels: the question may have something to ask.
    bool urgent = false;
    // Entries of the caller's table.
    size_t entries;
    // Per entry its plan (1 + width words: room for as many pairs as slots).
    std::vector<uint32_t> plans;
};
