// UrgencyCache: DiscreteState::urgentSyncEnabled() for a search that asks it of many states,
// most of which share their locations with a state asked shortly before. What the locations
// decide of the question (which pairs of slots it pairs, none in most states) is kept per
// location vector in a small direct-mapped table: a state of a kept vector asks only those
// pairs' guards and codes, without walking its slots again.
// One cache serves one search on one system at a time (it is not shared between threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DiscreteState;
class Location;
class System;

class UrgencyCache
{
public:
    // The answer of state.urgentSyncEnabled(), asking the same guards and codes in the same
    // order.
    bool urgentSyncEnabled(const DiscreteState& state);

private:
    // Entries of 2^entryBits vectors; a miss overwrites the entry.
    static constexpr unsigned entryBits = 10;
    // An entry's plan: its first word empty, the whole question (urgent broadcast edges, or
    // more pairs than the room), or the pairs, their count above the tag; then the pairs.
    enum Tag : uint32_t { empty, whole, paired, tagBits = 2 };
    const System* system = nullptr;
    size_t width = 0;
    // Per entry: its location vector (width words) and its plan (1 + width words: room for
    // as many pairs as slots).
    std::vector<const Location*> vectors;
    std::vector<uint32_t> plans;
};
