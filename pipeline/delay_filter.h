// DelayFilter ("delay-filter"): the time successor of each successor's state. Time passes
// (freely, or as an attached strategy allows) unless a committed or urgent location or an
// enabled urgent synchronisation forbids it; then the invariants of the current locations
// cut the zone, and a state left empty is dropped. Invariants that a delay may enter (lower
// bounds) cut the zone before the delay as well.
#pragma once

#include "model/location_vector_table.h"
#include "model/urgency_cache.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "zones/constraint.h"

#include <cstdint>
#include <memory>
#include <vector>

class SymbolicState;
class System;

namespace pipeline {

class FilterConfiguration;
class StrategyInterface;

class DelayFilter : public AbstractFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // "verifier:STRATEGY" (null removes it; UnstableZoneStrategyUnsupported for a strategy
    // that is not zone stable); other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // The state is changed in place; false (and the state released) when an invariant
    // leaves its zone empty. A fault while delaying or checking the invariants passes on
    // after the state is released.
    bool put(Successor* x) override;

private:
    // The invariants of the state's locations into gathered, when every one there is a
    // conjunction of fixed upper bounds on clocks inside the zone and time passes freely
    // (no strategy, rates or invariants that a delay may enter): the zone then takes them
    // with the delay in one pass, or in one tighten without it. False when the invariants
    // must be applied location by location.
    bool gatherCeilings(const SymbolicState& state);
    // The entry of the state's location vector in vectors, under the successor's hash of its
    // locations where it has one, with the facts of the vector derived on a miss.
    size_t vectorEntry(const SymbolicState& state, const Successor& x);
    // Whether the ceilings of a vector's facts apply to the state: false where gatherCeilings
    // fails whatever the locations, and for states of more or fewer slots than the system's
    // processes.
    bool ceilingsKept(const SymbolicState& state) const;
    // The delay of put, whether the state holds after it: through the entry of the state's
    // vector where the system has urgent channels (delayByVector), or with the facts derived
    // anew (delay, delayGathering), by gathered ceilings (delayWithin) or invariant by
    // invariant (delayByInvariants); delays false where time may not pass.
    bool delayByVector(SymbolicState& state, const Successor& x);
    bool delay(SymbolicState& state);
    bool delayGathering(SymbolicState& state, bool delays);
    static bool delayWithin(SymbolicState& state, bool delays, const dbm::clock_constraint_t* ceilings, size_t count);
    bool delayByInvariants(SymbolicState& state, bool delays);
    // Empties vectors for states of width slots of the system and zones of dimension n.
    [[gnu::noinline]] void startVectors(const System& system, size_t width, uint32_t n);
    // Derives the facts of the state's vector into entry at.
    [[gnu::noinline]] void keepFacts(const SymbolicState& state, size_t at);

    // What a location vector decides of its ceilings: kept in the table (ceilingCount of them),
    // none (gatherCeilings fails: the invariants apply one by one), or more than room (they are
    // gathered again).
    enum class Ceilings : uint8_t { KEPT, NONE, UNKEPT };
    // What a location vector decides of the delay: its urgent or committed locations, and its
    // ceilings.
    struct VectorFacts
    {
        uint32_t ceilingCount;
        Ceilings ceilings;
        bool urgentOrCommitted;
    };

    StrategyInterface* strategy = nullptr;
    // Entries of the table of location vectors below. It serves systems with urgent
    // channels, whose urgency question needs a table of vectors anyway: there one lookup
    // settles the question, the urgent and committed locations and the ceilings. Elsewhere a
    // lookup costs about what it saves (many processes that move independently miss often).
    static constexpr unsigned vectorBits = 8;
    // The urgent synchronisation question, settled once per location vector by the entries
    // of vectors.
    UrgencyCache urgency{vectorBits};
    // The gathered bounds, in the order of the slots; grown to the most a state has had.
    std::vector<dbm::clock_constraint_t> gathered;
    size_t gatheredCount = 0;
    // The vectors met lately and their facts, emptied when the zones' dimension changes (as
    // gatherCeilings compares the clocks with it), the system changed (the table keeps the
    // system alive, so another cannot take its address) or a location changed (the change
    // count of the system's locations, LocationTable::changes, as of vectorsChanges); the ceilings of
    // entry e are room bounds from kept[e * room], room as many as the most slots met.
    // Written only as entries are taken.
    LocationVectorTable vectors{vectorBits};
    uint32_t vectorsDimension = 0;
    uint64_t vectorsChanges = 0;
    std::unique_ptr<VectorFacts[]> facts;
    size_t room = 0;
    std::unique_ptr<dbm::clock_constraint_t[]> kept;
};

}  // namespace pipeline
