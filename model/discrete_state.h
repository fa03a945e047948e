// DiscreteState: the discrete half of every state: the location of every process slot
// (static processes first, then dynamic ones; null for a process that does not exist in
// this state) and the integer, meta and double variable slots. Copies are deep; the
// system pointer is fixed at construction and kept by assignment.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

class EvaluationContext;
class Location;
class System;
class Transition;

class DiscreteState
{
public:
    System* system;
    std::vector<Location*> locations;
    std::vector<int32_t> intValues;
    std::vector<int32_t> metaValues;
    std::vector<double> doubleValues;

    // Where the integer values are interned, when that is known: the discrete storage that
    // restores them leaves its mark here, copies keep it, and every write through an
    // evaluation context drops it. Code that writes intValues directly calls
    // forgetInternedIntegers. Only the storage that left the mark reads it (storage/).
    struct InternedIntegers
    {
        // 0: not known.
        uint64_t epoch = 0;
        uint64_t handle = 0;
        uint32_t key = 0;
    };
    InternedIntegers internedIntegers;

    void forgetInternedIntegers() { internedIntegers.epoch = 0; }
    // Writes integer slot i, which no interned copy holds any more.
    void setInt(uint32_t i, int32_t value)
    {
        intValues[i] = value;
        forgetInternedIntegers();
    }

    // All slots zero or null, sized for the system as it stands now.
    explicit DiscreteState(const System& system);
    DiscreteState(const DiscreteState& other) = default;
    virtual ~DiscreteState() = default;

    // Copies the vectors, reusing their storage; system stays.
    DiscreteState& operator=(const DiscreteState& other);
    // Takes the other state's vectors, leaving them empty there; system stays.
    DiscreteState& operator=(DiscreteState&& other) noexcept;
    void assign(const DiscreteState& other);

    // Slot numbers are checked by assert only (debug builds): these are on every hot path.
    Location* getLocation(uint32_t slot) const
    {
        assert(slot < locations.size());
        return locations[slot];
    }
    void setLocation(uint32_t slot, Location* location)
    {
        assert(slot < locations.size());
        locations[slot] = location;
    }

    // The system's state text: locations, a blank, the values.
    virtual std::ostream& print(std::ostream& os) const;
    std::ostream& printDiscrete(std::ostream& os) const;
    std::ostream& printLocations(std::ostream& os) const;
    std::ostream& printValues(std::ostream& os) const;

    // Inactive slots are skipped by these three.
    bool hasNoInvariant() const;
    bool hasUrgentOrCommitted() const;
    bool hasCommitted() const;

    // Some synchronisation on an urgent channel is enabled, so time may not pass: an
    // enabled urgent broadcast send, or an enabled urgent send and receive in two slots.
    // Inactive slots are skipped. Allocates nothing for up to 64 slots.
    bool urgentSyncEnabled() const;
    // The same over the slots whose mask byte is non-zero (all slots for a null mask),
    // evaluating guards on the given context.
    bool urgentSyncEnabled(EvaluationContext& context, const uint8_t* mask) const;
    // What urgentSyncEnabled() asks, from the locations alone: the pairs of slots (a << 16 | b)
    // whose urgent binary edges it pairs, in its order, into pairs[0, count). False where that
    // is not all it asks: an urgent broadcast edge, more than capacity pairs, a slot past
    // 16 bits. No pair (and true): it answers false on any values.
    bool urgentPairs(uint32_t* pairs, size_t capacity, size_t& count) const;
    // urgentSyncEnabled() over the pairs urgentPairs gave for these locations: the same answer
    // from the same guards and codes, asked in the same order.
    bool someUrgentPairEnabled(const uint32_t* pairs, size_t count) const;
    // The transition must be taken where time stands still: one of its edges leaves an urgent
    // or committed location, or it synchronises on an urgent channel with enabled guards.
    bool isUrgentTransition(const Transition& t) const;

    // Same slots in the same locations (an inactive slot equals only an inactive slot),
    // the same number of ordinary clocks, and equal values; doubles compare with ordered
    // equality, so a NaN never equals anything.
    bool operator==(const DiscreteState& other) const;
};
