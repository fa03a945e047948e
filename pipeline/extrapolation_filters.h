// The extrapolation filters: widen every successor's zone with the largest constants the
// model (and the query) compare each clock with, so that finitely many zones arise.
// - ExtrapolationFilter ("extrapolation-filter" and its aliases): one maximal constant per
//   clock for the whole system; diagonal constraints kept exact (split extrapolation).
// - LocalExtrapolationFilter ("local-extrapolation-filter"): constants per clock and
//   location, the current locations' merged per successor (diagonal extrapolation).
// - LULocalExtrapolationFilter ("lu-local-extrapolation-filter"): separate lower and upper
//   constants per clock and location; with "verifier:EXTRAPOLATE_LU" false each clock but
//   the global time clock gets the larger of its two as both.
// Bounds are plain constants; -1073741823 means none (the zone library frees such a
// clock). All bounds are computed by init; put only merges short per-location lists into
// per-clock arrays kept in the filter and makes one zone call.
#pragma once

#include "model/extrapolation_info.h"
#include "model/visitors.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "zones/constraint.h"

#include <cstdint>
#include <memory>
#include <vector>

class System;

namespace pipeline {

class FilterConfiguration;

// No bound known for a clock.
inline constexpr int32_t noBound = -1073741823;

class Extrapolator
{
public:
    virtual ~Extrapolator() = default;
    // Widens zone in place; the state says which locations are current.
    virtual void extrapolate(SymbolicState* state, dbm::fed_t* zone) = 0;
};

// What the three filters share: the system, the expression info from the query, and put.
class ExtrapolationFilterBase : public AbstractFilter<Successor, Successor>, public ModelVisitor, public Extrapolator
{
public:
    // "verifier:SYSTEM", "verifier:EXPRESSION_INFO"; other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // Extrapolates the successor's zone in place and sends it on; never drops it.
    bool put(Successor* x) override;

    void visitSystem(System&) override {}
    void visitProcess(Process&) override {}
    void visitLocation(Location&) override {}
    void visitEdge(Edge&) override {}

protected:
    System* system = nullptr;
    // From the system's clocks; at least 1.
    uint32_t clockCount = 1;
    ExtrapolationInfo expressionInfo;
};

class ExtrapolationFilter : public ExtrapolationFilterBase
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    void init() override;
    void extrapolate(SymbolicState* state, dbm::fed_t* zone) override;

    const std::vector<int32_t>& maximalBounds() const { return maxBounds; }
    const std::vector<dbm::clock_constraint_t>& diagonalConstraints() const { return diagonals; }

private:
    std::vector<dbm::clock_constraint_t> diagonals;
    std::vector<int32_t> maxBounds;
};

class LocalExtrapolationFilter : public ExtrapolationFilterBase
{
public:
    struct Entry
    {
        uint32_t clock;
        int32_t bound;
    };

    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // RuntimeException "$Local_extrapolation_is_used_with_diagonal_constraints" when a
    // location's bounds hold a diagonal constraint.
    void init() override;
    void extrapolate(SymbolicState* state, dbm::fed_t* zone) override;
    void visitLocation(Location& location) override;

    // By location id.
    const std::vector<std::vector<Entry>>& locationBounds() const { return bounds; }

private:
    std::vector<std::vector<Entry>> bounds;
    std::vector<int32_t> maxScratch;
};

class LULocalExtrapolationFilter : public ExtrapolationFilterBase
{
public:
    struct Entry
    {
        uint32_t clock;
        int32_t lower;
        int32_t upper;
    };

    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // Also "verifier:EXTRAPOLATE_LU" (a bool).
    void setProperty(const char* key, const void* value) override;
    // As LocalExtrapolationFilter::init; with lower/upper bounds on, also QueryError
    // "$Lower_upper_extrapolation_is_used_with_priorities_or_guarded_broadcast_receivers"
    // for a system where they may add states (System::Features::lowerUpperInexact).
    void init() override;
    void extrapolate(SymbolicState* state, dbm::fed_t* zone) override;
    void visitLocation(Location& location) override;

    const std::vector<std::vector<Entry>>& locationBounds() const { return bounds; }

private:
    // The arrays of every clock from the bounds of the state's locations: all of them, or,
    // when each clock is bounded in the locations of one process only, those of the slots
    // whose location differs from the last state's.
    void fillBounds(const SymbolicState& state, uint32_t dim);
    void updateOwnedBounds(const SymbolicState& state);
    // Builds writes, writeBegin and emptyBegin from bounds (empty unless ownedClocks).
    void prepareOwnedWrites();

    bool useLowerUpper = true;
    std::vector<std::vector<Entry>> bounds;
    std::vector<int32_t> lowerScratch;
    std::vector<int32_t> upperScratch;
    // Whether no two processes bound one clock (and none the reference clock); then the
    // arrays are updated slot by slot from the locations they were last filled from.
    bool ownedClocks = false;
    bool filled = false;
    std::vector<const Location*> filledLocations;
    // With owned clocks: what a slot writes when it enters a location, every clock its
    // process bounds anywhere, with no bound where that location has none, so that the
    // clocks of the location it left need no clearing. The entries of location id l are
    // [writeBegin[l], writeBegin[l + 1]) of writes; those of slot s without a location
    // [emptyBegin[s], emptyBegin[s + 1]).
    std::vector<Entry> writes;
    std::vector<uint32_t> writeBegin;
    std::vector<uint32_t> emptyBegin;
};

}  // namespace pipeline
