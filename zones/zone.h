// dbm::zone_t, the value type of one zone: a shared, reference-counted, copy-on-write handle
// to a DBM block (zones/zone_data.h), or a tagged word for the empty zone.
//
// The handle is one machine word: a block pointer (always even) holding one reference, or
// (n << 1) | 1 for the empty zone of dimension n, which holds nothing. Before an operation
// writes bounds it makes the block private (copy on write); many operations first test on a
// shared block whether anything would change and then copy nothing. An operation whose
// result is empty gives up the block, turns the handle into the empty form and returns false.
// Operations documented "non-empty" must not be given the empty form; operations on two
// zones assume equal dimensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zones/bound.h"
#include "zones/clock_accessor.h"
#include "zones/constraint.h"
#include "zones/zone_data.h"

namespace dbm {

class zone_t
{
public:
    // The empty zone of dimension dim.
    constexpr explicit zone_t(uint32_t dim = 1) noexcept : word((uintptr_t{dim} << 1) | 1) {}
    // A new private block holding a copy of a closed, non-empty DBM of dimension n.
    zone_t(const raw_bound_t* dbm, uint32_t n);
    // Takes over one reference that the caller holds on block (for code that fills blocks
    // from dbm_block_alloc itself).
    static zone_t adopt(zone_data_t* block) noexcept { return zone_t(FromWord{}, reinterpret_cast<uintptr_t>(block)); }

    zone_t(const zone_t& other) noexcept : word(other.word) { incRef(); }
    zone_t(zone_t&& other) noexcept : word(other.word) { other.word = emptyWord(getDimension()); }
    zone_t& operator=(const zone_t& other) noexcept;
    zone_t& operator=(zone_t&& other) noexcept;
    ~zone_t() { release(); }

    bool isEmpty() const { return (word & 1) != 0; }
    uint32_t getDimension() const { return isEmpty() ? static_cast<uint32_t>(word >> 1) : block()->dimension(); }
    // The block, null for the empty form.
    zone_data_t* getData() const { return isEmpty() ? nullptr : block(); }
    // The bounds of a non-empty zone, read only.
    const raw_bound_t* getRaws() const { return block()->bounds(); }
    raw_bound_t operator()(uint32_t i, uint32_t j) const { return getRaws()[size_t{i} * getDimension() + j]; }
    // Same block or same empty form.
    bool sameAs(const zone_t& other) const { return word == other.word; }

    // --- queries ---------------------------------------------------------------------
    // The valuation with every clock 0 lies in the zone; false for the empty form.
    bool hasZero() const;
    // Relation of this zone to w (relation_t of zones/constraint.h).
    relation_t relation(const zone_t& w) const;
    // The zones share a valuation; false when either is empty.
    bool intersects(const zone_t& w) const;
    // For a constraint {i, j, b}: the constraint itself when the zone meets it, otherwise
    // its negation {j, i, 1 - b}; the negation for the empty form.
    clock_constraint_t sideOfConstraint(const clock_constraint_t& c) const;

    // --- whole-zone setters ------------------------------------------------------------
    // The single point where every clock is 0 (the pool's shared unit zone for dimension 1).
    void setZero();
    // The unconstrained zone.
    void setInit();

    // --- set operations ------------------------------------------------------------------
    // The smallest zone containing both; an empty zone takes w's block.
    void convexUnion(const zone_t& w);
    // Non-empty zone := convex union with the closed DBM e of dimension n.
    void convexUnionRawDim(const raw_bound_t* e, uint32_t n);
    // zone := zone intersected with the closed DBM e; false when the result is empty.
    bool intersectRaw(const raw_bound_t* e);
    // As intersectRaw on a non-empty zone, except that when the zone's block is shared and
    // strictly includes e, nothing changes and the result is true: the caller substitutes
    // e's own zone. False on every other path (the zone may have become empty).
    bool tryIntersectRaw(const raw_bound_t* e, uint32_t n);
    // zone := zone intersected with w; when the result is w on a shared block, this zone
    // takes w's block. False when the result is empty.
    bool intersect(const zone_t& w);

    // --- constraints (non-empty zone; false and the empty form when the result is empty) -
    bool constrain(uint32_t i, uint32_t j, raw_bound_t b);
    bool constrain(const clock_constraint_t& c) { return constrain(c.i, c.j, c.value); }
    // x_k = v.
    bool constrainToValue(uint32_t k, int32_t v);
    bool constrainN(const clock_constraint_t* constraints, size_t count);
    // Keeps the points where every clock other than k is 0. False for the empty form and
    // when nothing remains (the handle then is the empty form).
    bool intersectClockAxis(uint32_t k);

    // --- time and clock operations (non-empty zone) -------------------------------------
    void delay();
    // The delay within the ceilings of dbm_delay_within; false and the empty form when
    // nothing remains.
    bool delayWithin(const clock_constraint_t* ceilings, size_t count);
    // Stopped clocks: a set in the layout of zones/touched_set.h.
    void delayStopped(const uint32_t* stopped);
    void past();
    // The kernel leaves the result unclosed (dbm_past_stopped).
    void pastStopped(const uint32_t* stopped);
    void releaseClock(uint32_t k);
    void assignValue(uint32_t k, int32_t v);
    void assignClock(uint32_t k, uint32_t j);
    // Every non-strict lower bound becomes strict; false and the empty form when empty.
    bool strictLowerBounds();
    void weakenLower(uint32_t k);
    void swapClocks(uint32_t a, uint32_t b);

    // --- blocks -----------------------------------------------------------------------
    // Replaces the block of a non-empty zone by the canonical equal block of the intern
    // table; an interned block is left alone.
    void intern();
    // The bounds of a non-empty zone, private to this handle and ready to be written (out
    // of the intern table, cached graph dropped). The caller keeps the DBM closed and
    // non-empty.
    raw_bound_t* mutableRaws();

    // --- text ---------------------------------------------------------------------------
    // "false", "true", or the constraints in parentheses joined by " && ": the minimal
    // constraints (without implied x >= 0), or with full every finite bound.
    std::string toString(const ClockAccessor& clocks, bool full = false) const;

    // --- real-valued points (zones/real_point.cpp); p holds n doubles, p[0] = 0 --------
    bool containsRealPoint(const double* p, uint32_t n) const;
    // True when some finite delay lets p (with stopped clocks held) enter the zone; the
    // smallest such delay goes to delay (+infinity when none). When bound and strict are
    // both given they receive the distance to the deciding lower bound and its strictness.
    bool delayToEnter(const double* p, uint32_t n, double* delay, double* bound = nullptr, bool* strict = nullptr,
                      const uint32_t* stopped = nullptr) const;
    // Fills the entries of p whose free flag is non-zero (all entries when free is null)
    // with a point of the zone, preferring integers. Throws std::out_of_range for the
    // empty zone and when the computed point fails the membership test.
    void getValuation(double* p, uint32_t n, uint8_t* free = nullptr) const;
    // The computation behind getValuation on a non-empty zone; clears the free flags it
    // fills and returns whether the point lies in the zone.
    bool computeValuation(double* p, uint32_t n, uint8_t* free) const;

private:
    struct FromWord
    {};
    zone_t(FromWord, uintptr_t w) noexcept : word(w) {}

    static constexpr uintptr_t emptyWord(uint32_t dim) { return (uintptr_t{dim} << 1) | 1; }

    zone_data_t* block() const { return reinterpret_cast<zone_data_t*>(word); }
    raw_bound_t* raws() const { return block()->bounds(); }
    bool isShared() const { return block()->refCount > 1; }

    void incRef() const
    {
        if (!isEmpty()) {
            ++block()->refCount;
        }
    }
    // Drops the reference of a non-empty handle; the block is freed at 0. The word is left
    // dangling: the caller stores a new one.
    void dropBlock() const;
    void release()
    {
        if (!isEmpty()) {
            dropBlock();
        }
    }
    // Drops a (possibly shared) block and becomes the empty form.
    void becomeEmpty();
    // Recycles the private block just written to emptiness and becomes the empty form.
    void discardPrivate();
    // Lets go of a shared block and holds a private copy of it.
    raw_bound_t* copyShared();
    // Lets go of the block and holds a fresh private block of the same dimension.
    raw_bound_t* freshBlock();
    // mutableRaws for a block known to be held once.
    raw_bound_t* makePrivate();
    // The block setZero/setInit write their whole zone into; null when nothing is to write.
    raw_bound_t* blockToRefill(bool sharedIsTarget);

    uintptr_t word;
};

}  // namespace dbm
