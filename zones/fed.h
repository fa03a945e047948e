// dbm::fed_t, a federation: a finite union of zones of one dimension, the value type for
// clock sets that are not convex.
//
// The handle is one pointer to a shared, reference-counted body (dbm::fed_data_t), never
// null: an empty federation has a body without members. The body holds a singly linked list
// of member nodes (dbm::fed_node_t), each with one zone handle. Bodies and nodes come from
// the pools of zones/fed_pool.h. Every member is a non-empty zone of the body's dimension
// held as a block; members may overlap. The list order means nothing for the set, but it
// fixes the text form and every tie-break that depends on which member comes first.
//
// Copy on write: an operation that changes members makes a shared body private first
// (makeUnique), which lists the copied members in reverse order; operations that replace
// the whole content take a fresh body instead. Operations of two federations assume equal
// dimensions unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "zones/bound.h"
#include "zones/clock_accessor.h"
#include "zones/constraint.h"
#include "zones/zone.h"

namespace dbm {

// A member node. While the node lies on the free list of its pool, next links the list.
struct fed_node_t
{
    fed_node_t* next;
    zone_t zone;
};

// A federation body: a member list with its count and dimension. A body that the pool
// handed out carries a reference count; list operations also run on bodies held on the
// stack (refCount 0), which stand for a plain list with its count.
struct fed_data_t
{
    // Members in the list; while the body lies on the free list of its pool, the link to
    // the next free body.
    uint64_t size;
    fed_node_t* head;
    // Handles (and map entries) that share the body.
    uint32_t refCount;
    // Dimension of every member, the reference clock included.
    uint32_t dim;

    // A body from the pool with refCount 1 holding the given list.
    static fed_data_t* create(uint32_t dim, uint64_t size, fed_node_t* head);
    // Releases every member and node and gives the body back to the pool.
    static void destroy(fed_data_t* body);

    // --- list surgery (zones/fed.cpp) ----------------------------------------------------
    // Removes the member after prev (the head when prev is null): releases its zone, gives
    // the node back, decrements size. Returns the node that followed it.
    fed_node_t* removeAfter(fed_node_t* prev);
    // Moves other's members into this list, the shorter list first (this one when the
    // counts are equal); other is left with size 0 and no members.
    void joinShorterFirst(fed_data_t& other);
    // Moves other's members after this list's last; other is left empty.
    void appendAfter(fed_data_t& other);

    // --- set operations (zones/fed_set_ops.cpp) -----------------------------------------
    // Removes from this list the members included in or equal to a member of other, and
    // from other the members strictly included in a member of this list.
    void reduceAgainst(fed_data_t& other);
    // Every member intersected with the closed DBM c of dimension n; empty members dropped.
    // Shared blocks that strictly include c share one new block holding c.
    void intersectRaw(const raw_bound_t* c, uint32_t n);
    // As intersectRaw with a non-empty zone, whose own block stands in for c.
    void intersectZone(const zone_t& z, uint32_t n);

    // --- merging, exact subtraction (second half of the federation library) -----------
    // (zones/fed_merge.cpp, zones/fed_subtract.cpp.) These read and write only size and
    // head, so they also run on lists held on the stack.
    // A new body from the pool: refCount 1, no members.
    static fed_data_t* createEmpty(uint32_t dim);
    // Merges pairs of members into their convex hull where the hull adds no point outside
    // what the federation covers at the given level (0: the union of the pair; 1: each piece
    // left over inside a single other member; 2: inside the union of the other members),
    // and drops members included in an earlier one. Only the members from position start
    // on are candidates; the ones before are compared against them.
    void mergeByHull(uint32_t n, uint64_t start, int level);
    // mergeByHull over the whole list at level 0.
    void reduce(uint32_t n) { mergeByHull(n, 0, 0); }
    // Every member minus the non-empty zone z of dimension dim (all members go when dim is
    // at most 1). The pieces of one member are disjoint; pieces and earlier results that
    // include each other are reduced. z must not be held only by a member of this list.
    void subtractZone(const zone_t& z);
};

class fed_t
{
public:
    // The empty federation of dimension dim.
    explicit fed_t(uint32_t dim = 1);
    // The federation holding the zone; an empty zone gives the empty federation of its
    // dimension.
    explicit fed_t(const zone_t& z);
    // Takes over one reference that the caller holds on body.
    static fed_t adopt(fed_data_t* body) noexcept { return fed_t(body, Adopt{}); }

    fed_t(const fed_t& other) noexcept : body(other.body) { ++body->refCount; }
    fed_t& operator=(const fed_t& other) noexcept;
    ~fed_t() { decRef(body); }
    void swap(fed_t& other) noexcept { std::swap(body, other.body); }

    uint64_t size() const { return body->size; }
    bool isEmpty() const { return body->size == 0; }
    uint32_t getDimension() const { return body->dim; }
    // The body (shared; write only after makeUnique).
    fed_data_t* getData() const { return body; }
    // Both handles share one body.
    bool sameAs(const fed_t& other) const { return body == other.body; }

    // Members in list order, read only.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = zone_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const zone_t*;
        using reference = const zone_t&;

        explicit const_iterator(const fed_node_t* n = nullptr) : node(n) {}
        const zone_t& operator*() const { return node->zone; }
        const zone_t* operator->() const { return &node->zone; }
        const_iterator& operator++()
        {
            node = node->next;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            node = node->next;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const fed_node_t* node;
    };
    const_iterator begin() const { return const_iterator(body->head); }
    const_iterator end() const { return const_iterator(); }

    // --- data model (zones/fed.cpp) ------------------------------------------------------
    // Drops one reference; the body is destroyed when it was the last.
    static void decRef(fed_data_t* body)
    {
        if (--body->refCount == 0) {
            fed_data_t::destroy(body);
        }
    }
    // A node from the pool whose next is the argument and whose zone is the empty form;
    // the caller stores the zone.
    static fed_node_t* allocNode(fed_node_t* next);
    // Gives one node back to the pool, releasing its zone.
    static void freeNode(fed_node_t* node);
    // New nodes sharing the zones of list, in reverse order, followed by tail; returns the
    // first (tail for an empty list).
    static fed_node_t* copyNodes(const fed_node_t* list, fed_node_t* tail);
    // Releases the zones of the list and gives all its nodes back.
    static void freeNodes(fed_node_t* list);
    // makeUnique for a shared body.
    fed_data_t* makeCopy();
    // fed_data_t::create, which takes over head; when no body can be had, head's nodes are
    // given back before the exception goes on.
    static fed_data_t* createOrFree(uint32_t dim, uint64_t size, fed_node_t* head);

    // Removes all members; keeps the dimension. Nothing happens without members.
    void setEmpty();
    // Removes all members and sets the dimension.
    void setDimension(uint32_t dim);
    // The zone as the only member; the empty zone gives the empty federation of its
    // dimension.
    void setZone(const zone_t& z);
    void setNonEmptyZone(const zone_t& z);
    // The single point where every clock is 0.
    void setZero();
    // The unconstrained zone.
    void setInit();
    // Interns every member zone in place.
    void intern();
    // Copy on write: a shared body is replaced by a private copy (members reversed).
    // Returns the private body. Inline: the stores call it once per stored zone they relate.
    fed_data_t* makeUnique() { return body->refCount > 1 ? makeCopy() : body; }

    // "false" without members, else the members' texts in list order joined by " || ".
    std::string toString(const ClockAccessor& clocks, bool full = false) const;

    // --- set operations (zones/fed_set_ops.cpp, fed_subtract_node.cpp, fed_relation.cpp) --
    // Removes every member included in or equal to the DBM; false when some member strictly
    // includes it.
    bool dropIncludedIn(const raw_bound_t* dbm, uint32_t n);
    // Adds the zone unless a member strictly includes it; drops the members it includes.
    void addZone(const zone_t& z);
    // addZone for every member of other, in list order.
    void addFed(const fed_t& other);
    // Union with mutual inclusion reduction; other is left empty.
    void moveUnion(fed_t& other);
    // Union without inclusion checks, the shorter list first; other is left empty.
    void moveAppend(fed_t& other);
    // Union without inclusion checks, other's members after this one's; other is left empty.
    void moveAppendAfter(fed_t& other);
    // Some member of this federation intersects some member of other.
    bool intersects(const fed_t& other) const;
    // Splits node's zone Z into pairwise disjoint pieces whose union is Z minus the closed
    // DBM c of dimension n, cutting along the graph bits of c (graphCount >= 1 of them).
    // Consumes node; the pieces (fresh or reused nodes) go to pieces, their count is
    // returned.
    static uint64_t subtractFromNode(fed_node_t* node, const raw_bound_t* c, uint32_t n, const uint32_t* graph,
                                     size_t graphCount, fed_node_t*& pieces);
    // With two or more members: their convex hull becomes the only member.
    void convexHull();
    void convexHullMany();
    // The zone is empty or included in a single member.
    bool memberContains(const zone_t& z) const;
    // Member-wise relation code to a DBM of the same dimension.
    relation_t relationRaw(const raw_bound_t* dbm, uint32_t n) const;
    // Member-wise relation code: included only when each member lies inside a single member
    // of the other.
    relation_t relation(const fed_t& other) const;

    // --- clock and time operations (zones/fed_time_ops.cpp) -----------------------------
    void delay();
    // zone_t::delayWithin member-wise; false when no member remains.
    bool delayWithin(const clock_constraint_t* ceilings, size_t count);
    // stopped: set of stopped clocks (layout of zones/touched_set.h) or null.
    void delayStopped(const uint32_t* stopped);
    void past();
    void pastStopped(const uint32_t* stopped);
    void releaseClock(uint32_t k);
    void assignValue(uint32_t k, int32_t v);
    void assignClock(uint32_t k, uint32_t j);
    void weakenLower(uint32_t k);
    void swapClocks(uint32_t a, uint32_t b);
    void extrapolateDiagMax(const int32_t* max);
    void extrapolateDiagLU(const int32_t* lower, const int32_t* upper);

    // Constraints: members that become empty are removed; false when none is left.
    bool constrain(uint32_t i, uint32_t j, raw_bound_t b);
    bool constrain(const clock_constraint_t& c) { return constrain(c.i, c.j, c.value); }
    bool constrainToValue(uint32_t k, int32_t v);
    bool constrainN(const clock_constraint_t* constraints, size_t count);
    // Keeps the points where every clock but k is 0; returns the largest constant of the
    // upper bounds of x_k left (0x3fffffff for none), at least 0, and 0 when empty.
    int32_t maxOnClockAxis(uint32_t k);

    // --- queries (zones/fed_queries.cpp, fed_real_point.cpp) ----------------------------
    bool hasZero() const;
    bool isUnbounded() const;
    // Some member meets x_i - x_j bounded by c.
    bool satisfies(uint32_t i, uint32_t j, raw_bound_t c) const;
    bool containsRealPoint(const double* p, uint32_t n) const;
    // Largest raw upper bound (k, 0) over the members; INT32_MIN without members.
    raw_bound_t maxUpperRaw(uint32_t k) const;
    // Largest raw lower bound (0, k) over the members; INT32_MIN without members.
    raw_bound_t maxLowerRaw(uint32_t k) const;
    // A valuation of the first member (zone_t::getValuation); throws std::out_of_range
    // "No clock valuation for empty federations" without members.
    void getValuation(double* p, uint32_t n, uint8_t* free = nullptr) const;
    // The smallest delay after which p (stopped clocks held) lies in some member (+infinity
    // when none); bound and strict, when both given, describe the deciding lower bound.
    // True when the delay is finite.
    bool delayToEnter(const double* p, uint32_t n, double* delay, double* bound = nullptr, bool* strict = nullptr,
                      const uint32_t* stopped = nullptr) const;
    // When p, delayed, enters the federation (entry) and when it leaves it again (end),
    // following members that overlap or touch (one starts where another ends, with no
    // valuation left out between them); the entry and exit bound pairs are written when both
    // of a pair's pointers are given. False when p never enters.
    bool delayWindow(const double* p, uint32_t n, double* entry, double* end, double* bound, bool* strict,
                     double* exitBound, bool* exitStrict, const uint32_t* stopped = nullptr) const;

    // --- merging, exact subtraction and inclusion, predecessors, facets (second half) ----
    // Merging (zones/fed_merge.cpp). Operations that can split members end by merging.
    // A new federation holding the zone alone; the empty zone gives the empty federation
    // of its dimension.
    static fed_t fromZone(const zone_t& z) { return fed_t(z); }
    // Moves other's members after this one's (other is left empty) and merges them in;
    // only the moved members are merge candidates.
    void appendAndMerge(fed_t& other);
    // Intersections followed by merging. The empty zone empties the federation.
    void intersectZone(const zone_t& z);
    // dbm: a closed DBM of this federation's dimension.
    void intersectRaw(const raw_bound_t* dbm);
    // this := this intersected with other; unchanged when both share one body.
    void intersectFed(const fed_t& other);

    // Exact subtraction (zones/fed_subtract.cpp).
    void subtractZone(const zone_t& z);
    void subtractFed(const fed_t& other);
    // A new federation holding z minus b (disjoint pieces).
    static fed_t fromDifference(const zone_t& z, const zone_t& b);

    // Exact inclusion (zones/fed_inclusion.cpp), deciding by subtraction where the
    // member-wise tests cannot.
    // Every point of z lies in g.
    static bool zoneIncludedIn(const zone_t& z, const fed_t& g);
    // Every point of this federation lies in other.
    bool isSubsetOf(const fed_t& other) const;
    // Relation code of the point sets; 0 for different dimensions.
    relation_t exactRelation(const fed_t& other) const;

    // Predecessors, facets and split extrapolation (zones/fed_predecessors.cpp,
    // zones/fed_lower_facets.cpp, zones/fed_split_extrapolate.cpp).
    // this := the points of past(this) intersected with the closed DBM invariant (when not
    // null) from which some delay reaches this federation without passing through bad.
    void safePredecessor(const fed_t& bad, const raw_bound_t* invariant = nullptr);
    // safePredecessor with a single bad zone.
    void safePredecessorZone(const zone_t& bad, const raw_bound_t* invariant = nullptr);
    // The faces where a clock equals its non-strict lower bound, less what lies inside
    // another member with strict lower bounds; this federation itself (shared) when it has
    // no members or no clocks. The faces of ignoredClock (0: none) are left out, and its
    // lower bounds in the other members stay as they are.
    fed_t lowerFacets(uint32_t ignoredClock = 0) const;
    // Splits every member along the diagonal constraints, extrapolates each with
    // dbm_extrapolate_max and the n constants of max, restores each member's side of every
    // constraint and merges.
    void splitExtrapolateMax(std::span<const clock_constraint_t> constraints, const int32_t* max);

private:
    // Makes both bodies private before members move from other into this federation, which
    // takes other's dimension when it is empty; false when there is nothing to move.
    bool prepareMoveFrom(fed_t& other);
    struct Adopt
    {};
    fed_t(fed_data_t* b, Adopt) noexcept : body(b) {}

    // Drops the current body and holds a fresh private body of dimension dim with the
    // given list (a body of refCount 1 is reused in place). Takes over head, also when no
    // body can be had; then the federation stays as it was.
    void replaceContent(uint32_t dim, uint64_t size, fed_node_t* head);

    fed_data_t* body;
};

}  // namespace dbm
