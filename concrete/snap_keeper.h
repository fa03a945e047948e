// SnapKeeper: the part of a trace generator that undoes a delay's snapping of clock values
// onto whole numbers where the snapping would change what the model reads. A delay longer
// than the snapping distance lands clocks on the whole numbers rounding just missed; where
// that leaves a strict invariant end false that held before (x < 1 met at 1), or moves a
// difference of clocks that a guard, an invariant or a query's formula compares onto a
// whole number or off one, the clocks keep their values before the snapping.
//
// It reads the generator's rates and location facts; what the model tells (strict ends,
// compared differences) is settled when the generator is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class ConcreteState;
class ExtrapolationInfo;
class TraceGenerator;

class SnapKeeper
{
public:
    explicit SnapKeeper(TraceGenerator& generator) : g(generator) {}
    SnapKeeper(const SnapKeeper&) = delete;
    SnapKeeper& operator=(const SnapKeeper&) = delete;

    // Some location may hold a strict invariant end (invariant), or a strict bound on a
    // difference of clocks or an invariant that is not a conjunction of constant bounds
    // (difference).
    void noteStrictEnds(bool invariant, bool difference)
    {
        strictInvariantEnds = strictInvariantEnds || invariant;
        strictDifferenceEnds = strictDifferenceEnds || difference;
    }
    // The differences of clocks compared join those watched.
    void watchDifferences(const ExtrapolationInfo& compared);
    // The differences a spawned process compares are watched too, once it is compiled.
    void watchSpawned(bool spawns) { watchingSpawned = spawns; }

    // A delay that snaps must keep the values before it.
    bool watching() const { return strictInvariantEnds || !watchedDifferences.empty(); }
    // The clock values before the delay.
    void keepBefore(const double* values, size_t count) { unsnapped.assign(values, values + count); }
    // After a delay of d from the values keepBefore kept: where the snapping leaves an
    // invariant false that held before, a clock it moved up onto a whole number gets its
    // value before the snapping back, and if that is not enough (a difference whose other
    // clock moved down) every clock does (the run takes an edge before a strict bound, as
    // the checker lets it); and every clock keeps its value before the snapping where that
    // moved a watched difference onto a whole number or off one.
    void keep(ConcreteState& state, double d);

private:
    TraceGenerator& g;
    // Some location may hold an invariant with a strict upper bound (x < 1) or a strict
    // bound on a difference (x - y < 3), which a delay's snapping could put a clock onto: its
    // event times end 2e-9 or less before a bound up to 1, inside the snapping distance, and a
    // clock reset there leaves a difference that little off its bound (a dynamic process's
    // invariant counts).
    bool strictInvariantEnds = false;
    // Some location's invariant may bound a difference of clocks strictly (x - y < 3), or
    // is not a conjunction of constant bounds.
    bool strictDifferenceEnds = false;
    // The clock values before the delay being taken.
    std::vector<double> unsnapped;
    // The pairs of clocks (by number, the smaller first) whose difference a guard or an
    // invariant of a static process compares with a bound (none from models with doubles in
    // their clock constraints), or a formula (watchDifferences).
    std::vector<std::pair<uint32_t, uint32_t>> watchedDifferences;
    // The model spawns processes, and its clock constraints hold no doubles: the differences
    // a spawned process compares are watched too, once it is compiled (its clocks are
    // numbered then). watchedSpawned counts the system's dynamic processes already visited.
    bool watchingSpawned = false;
    size_t watchedSpawned = 0;
    // Adds the differences of the dynamic processes compiled since the last visit to
    // watchedDifferences.
    void watchSpawnedDifferences();
    // The invariants' part of keep, in models with strictInvariantEnds.
    void keepStrictInvariants(ConcreteState& state);
    // Every invariant of state that may hold a strict bound (LocationFacts::strictEnd) holds
    // on ctx.
    template <typename Context>
    bool strictEndsHold(const ConcreteState& state, Context& ctx) const;
};
