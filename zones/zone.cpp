// dbm::zone_t: reference counting, copy on write, interning, and the zone operations that
// wrap the kernel (zones/dbm.h, zones/clock_ops.h). The text form is in zone_text.cpp, the
// real-valued point operations in real_point.cpp.
#include "zones/zone.h"

#include <alloca.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/ints.h"
#include "zones/clock_ops.h"
#include "zones/dbm.h"
#include "zones/intern_table.h"
#include "zones/touched_set.h"
#include "zones/zone_pool.h"

namespace dbm {

namespace {

inline void copyBounds(raw_bound_t* to, const raw_bound_t* from, uint32_t n)
{
    std::memcpy(to, from, sizeof(raw_bound_t) * n * n);
}

}  // namespace

// --- handles and blocks ------------------------------------------------------------------

zone_t::zone_t(const raw_bound_t* dbm, uint32_t n) : word(0)
{
    // The bounds are taken as they stand, with no closure and no test for emptiness, so the caller
    // passes a closed, non-empty matrix.
    zone_data_t* b = zone_data_t::make(n);
    copyBounds(b->bounds(), dbm, n);
    word = reinterpret_cast<uintptr_t>(b);
}

zone_t& zone_t::operator=(const zone_t& other) noexcept
{
    // Equal words mean the same block or the same empty form, so there is nothing to do;
    // self-assignment ends here too.
    if (word != other.word) {
        other.incRef();
        release();
        word = other.word;
    }
    return *this;
}

zone_t& zone_t::operator=(zone_t&& other) noexcept
{
    // Two handles on one block also work: release gives up this handle's share, and the share of
    // other then moves over, so a count of 2 becomes 1.
    if (this != &other) {
        release();
        word = other.word;
        // getDimension() now reads the word just taken over, so other is left as the empty form of
        // its own former dimension, not of this handle's.
        other.word = emptyWord(getDimension());
    }
    return *this;
}

void zone_t::dropBlock() const
{
    zone_data_t* b = block();
    assert(b->refCount > 0);
    // The block may still be interned here, so it goes to dbm_block_free; discardPrivate and
    // intern use dbm_block_recycle, on blocks known to be outside the intern table.
    if (--b->refCount == 0) {
        dbm_block_free(b);
    }
}

void zone_t::becomeEmpty()
{
    // Read before release, because a non-empty handle keeps its dimension in the block, which may
    // be freed.
    const uint32_t n = getDimension();
    release();
    word = emptyWord(n);
}

// Turns the handle empty after a kernel call has found a contradiction in a block that makePrivate
// or copyShared handed out. The bounds may be half closed by then, so nobody else may see them:
// the block must have one owner and be out of the intern table.
void zone_t::discardPrivate()
{
    zone_data_t* b = block();
    assert(b->refCount == 1 && !b->isInterned());
    const uint32_t n = b->dimension();
    dbm_block_recycle(b);
    word = emptyWord(n);
}

raw_bound_t* zone_t::copyShared()
{
    zone_data_t* old = block();
    assert(old->refCount >= 2);
    const uint32_t n = old->dimension();
    // The copy is made before the share of the old block is given up: a copy that finds no
    // memory leaves the handle as it was.
    zone_data_t* b = zone_data_t::make(n);
    copyBounds(b->bounds(), old->bounds(), n);
    // With at least two owners before, the count cannot reach zero here, so the old block needs no
    // freeing.
    --old->refCount;
    word = reinterpret_cast<uintptr_t>(b);
    return b->bounds();
}

// Gives the handle a new block whose bounds the caller must write in full, n * n entries; nothing
// is carried over from the old zone. It also serves empty handles.
raw_bound_t* zone_t::freshBlock()
{
    const uint32_t n = getDimension();
    release();
    zone_data_t* b = zone_data_t::make(n);
    word = reinterpret_cast<uintptr_t>(b);
    return b->bounds();
}

// Prepares a block with a single owner for writing in place. Callers test isShared() first; a
// shared block goes through copyShared instead.
raw_bound_t* zone_t::makePrivate()
{
    zone_data_t* b = block();
    assert(b->refCount == 1);
    // The stored graph describes the old bounds, so it is marked as absent before they change.
    b->graphCount = -1;
    // The intern table finds a block by the hash of its bounds. Writing to a linked block would
    // leave it in the chain of the wrong bucket, so it is unlinked while the bounds are still the
    // old ones.
    if (b->isInterned()) {
        dbm_intern_unlink(b);
    }
    return b->bounds();
}

// The pointer may lead to a different block than raws() did before the call, so pointers taken
// earlier must not be used to read the result.
raw_bound_t* zone_t::mutableRaws()
{
    assert(!isEmpty());
    return isShared() ? copyShared() : makePrivate();
}

void zone_t::intern()
{
    assert(!isEmpty());
    zone_data_t* b = block();
    if (b->isInterned()) {
        return;
    }
    // Returns a block with equal bounds that is already in the table, or links b and returns b
    // itself.
    zone_data_t* canonical = dbm_intern_find_or_insert(b);
    if (canonical == b) {
        return;
    }
    ++canonical->refCount;
    // A graph already computed for b holds for the canonical block too, as the bounds are equal.
    // It is one bit per matrix entry, rounded up to words: for n = 3, 9 bits take (9 + 31) / 32 =
    // 1 word.
    if (canonical->graphCount < 0 && b->graphCount >= 0) {
        canonical->graphCount = b->graphCount;
        const uint32_t n = b->dimension();
        std::memcpy(canonical->graphBits(), b->graphBits(), sizeof(uint32_t) * ((size_t{n} * n + 31) / 32));
    }
    word = reinterpret_cast<uintptr_t>(canonical);
    // Other handles may still share b. They keep it, with the same bounds but outside the table,
    // until they are interned or changed themselves.
    if (--b->refCount == 0) {
        dbm_block_recycle(b);
    }
}

// --- queries -----------------------------------------------------------------------------

bool zone_t::hasZero() const
{
    return !isEmpty() && dbm_has_zero(raws(), getDimension());
}

relation_t zone_t::relation(const zone_t& w) const
{
    if (word == w.word) {
        return relation_equal;
    }
    if (getDimension() != w.getDimension()) {
        return relation_different;
    }
    // Two empty zones of one dimension have the same word and returned above, so w is non-empty
    // here and the inclusion is strict.
    if (isEmpty()) {
        return relation_subset;
    }
    if (w.isEmpty()) {
        return relation_superset;
    }
    return dbm_relation(raws(), w.raws(), getDimension());
}

bool zone_t::intersects(const zone_t& w) const
{
    return !isEmpty() && !w.isEmpty() && dbm_have_intersection(raws(), w.raws(), getDimension());
}

// Picks whichever of c and its negation the zone meets, with c first when it meets both. The empty
// zone gets the negation. For x in [5,7] and c as x <= 3, the lower bound contradicts c, so the
// result is x > 3.
clock_constraint_t zone_t::sideOfConstraint(const clock_constraint_t& c) const
{
    if (!isEmpty()) {
        const uint32_t n = getDimension();
        const raw_bound_t* d = raws();
        if (c.value >= d[at(n, c.i, c.j)] || !contradicts(c.value, d[at(n, c.j, c.i)])) {
            return c;
        }
    }
    // Negation swaps the clocks and maps the raw bound b to 1 - b, which flips strictness as well:
    // not (x - y <= 3) is y - x < -3. The 64-bit step avoids overflow before the clamp.
    return {c.j, c.i, clampRaw(1 - int64_t{c.value})};
}

// --- whole-zone setters ------------------------------------------------------------------

// The block that setZero and setInit fill: the unit zone taken instead when an empty
// dimension-1 handle becomes the only zone of its dimension (then null), none when a shared
// block already holds the target zone (then null), else a fresh or private block.
raw_bound_t* zone_t::blockToRefill(bool sharedIsTarget)
{
    if (isEmpty()) {
        if (getDimension() == 1) {
            // The zero and the unconstrained zone of dimension 1 are both the unit zone.
            const zone_t& unit = dbm_pool_get().unit;
            // The pool's unit handle may itself be empty; then a block is made as for other
            // dimensions.
            if (!unit.isEmpty()) {
                *this = unit;
                return nullptr;
            }
        }
        return freshBlock();
    }
    if (isShared()) {
        return sharedIsTarget ? nullptr : freshBlock();
    }
    return makePrivate();
}

void zone_t::setZero()
{
    const uint32_t n = getDimension();
    // The scan is spent on shared blocks alone, where it can save an allocation. A private block
    // is simply overwritten. In the zero zone every entry is <= 0.
    const bool sharedIsZero = !isEmpty() && isShared() && base::intsDiffer(raws(), size_t{n} * n, kLeZero) == 0;
    if (raw_bound_t* d = blockToRefill(sharedIsZero)) {
        base::fillInts(d, d + size_t{n} * n, kLeZero);
    }
}

void zone_t::setInit()
{
    const uint32_t n = getDimension();
    const bool sharedIsInit = !isEmpty() && isShared() && dbm_is_init(raws(), n);
    if (raw_bound_t* d = blockToRefill(sharedIsInit)) {
        dbm_init(d, n);
    }
}

// --- set operations ----------------------------------------------------------------------

void zone_t::convexUnion(const zone_t& w)
{
    if (w.isEmpty()) {
        return;
    }
    // The union with an empty zone is w, so its block is shared rather than copied.
    if (isEmpty()) {
        *this = w;
        return;
    }
    convexUnionRawDim(w.raws(), w.getDimension());
}

void zone_t::convexUnionRawDim(const raw_bound_t* e, uint32_t n)
{
    assert(!isEmpty() && n == getDimension());
    if (isShared()) {
        // In dimension 1 the scan below would start at k = 1 with last = 0, miss the test k ==
        // last and copy for nothing.
        if (n < 2) {
            return;
        }
        const raw_bound_t* d = raws();
        const size_t last = size_t{n} * n - 1;
        // If no bound of e exceeds the one here, e lies inside this zone and the union changes
        // nothing. The first and last entries are on the diagonal and are skipped.
        size_t k = 1;
        while (k < last && e[k] <= d[k]) {
            ++k;
        }
        if (k == last) {
            return;
        }
        dbm_convex_union(copyShared(), e, n);
        return;
    }
    dbm_convex_union(makePrivate(), e, n);
}

// Narrows the zone to the raw matrix e, which must have this handle's dimension, and returns
// whether anything is left. There is no handle behind e to share, so when e is the result its
// bounds are copied.
bool zone_t::intersectRaw(const raw_bound_t* e)
{
    if (isEmpty()) {
        return false;
    }
    const uint32_t n = getDimension();
    if (isShared()) {
        switch (dbm_relation(raws(), e, n)) {
        case relation_superset: {
            copyBounds(freshBlock(), e, n);
            return true;
        }
        case relation_subset:
        case relation_equal: return true;
        default: break;
        }
        if (!dbm_have_intersection(raws(), e, n)) {
            becomeEmpty();
            return false;
        }
        // Passing the intersection test does not settle the matter: the kernel can still find the
        // result empty, and then the new copy is dropped.
        if (!dbm_intersect(copyShared(), e, n)) {
            discardPrivate();
            return false;
        }
        return true;
    }
    if (!dbm_intersect(makePrivate(), e, n)) {
        discardPrivate();
        return false;
    }
    return true;
}

// Returns true when the result is exactly e, leaving this handle untouched so that the caller can
// share e's block. False means the work is finished, possibly with an empty zone, so it does not
// signal failure.
bool zone_t::tryIntersectRaw(const raw_bound_t* e, uint32_t n)
{
    assert(!isEmpty() && n == getDimension());
    if (isShared()) {
        switch (dbm_relation(raws(), e, n)) {
        case relation_superset: return true;
        case relation_subset:
        case relation_equal: return false;
        default: break;
        }
        if (!dbm_have_intersection(raws(), e, n)) {
            becomeEmpty();
        } else if (!dbm_intersect(copyShared(), e, n)) {
            discardPrivate();
        }
        return false;
    }
    if (!dbm_intersect(makePrivate(), e, n)) {
        discardPrivate();
    }
    return false;
}

bool zone_t::intersect(const zone_t& w)
{
    if (isEmpty()) {
        return false;
    }
    if (w.isEmpty()) {
        becomeEmpty();
        return false;
    }
    if (tryIntersectRaw(w.raws(), w.getDimension())) {
        *this = w;
    }
    return !isEmpty();
}

// --- constraints -------------------------------------------------------------------------

bool zone_t::constrain(uint32_t i, uint32_t j, raw_bound_t b)
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    assert(i < n && j < n);
    const raw_bound_t* d = raws();
    // The bound is already implied, so a shared block stays shared.
    if (b >= d[at(n, i, j)]) {
        return true;
    }
    // The matrix is closed, so d[j][i] already holds the tightest opposite bound, and one new
    // constraint can empty the zone only against it. That is why the closure below needs no test
    // for failure.
    if (contradicts(b, d[at(n, j, i)])) {
        becomeEmpty();
        return false;
    }
    raw_bound_t* w = mutableRaws();
    w[at(n, i, j)] = b;
    dbm_close_pair(w, n, i, j);
    return true;
}

bool zone_t::constrainToValue(uint32_t k, int32_t v)
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    assert(k > 0 && k < n);
    const raw_bound_t* d = raws();
    // x = v as two bounds, x - 0 <= v and 0 - x <= -v. The negation is done in 64 bits, as the
    // lowest int32_t has no positive counterpart.
    const raw_bound_t u = boundLE(v);
    const raw_bound_t l = boundLE(-int64_t{v});
    const raw_bound_t upper = d[at(n, k, 0)];
    const raw_bound_t lower = d[k];
    if (u >= upper && l >= lower) {
        return true;
    }
    // The bound in place may be tighter than the new one. For x in [2,5] and v = 6, u2 stays <= 5
    // while l2 becomes <= -6; their sum is negative, so the zone is empty.
    const raw_bound_t u2 = std::min(u, upper);
    const raw_bound_t l2 = std::min(l, lower);
    if (contradicts(u2, l2)) {
        becomeEmpty();
        return false;
    }
    raw_bound_t* w = mutableRaws();
    w[at(n, k, 0)] = u2;
    w[k] = l2;
    // Both changed entries join clocks 0 and k, so pivoting through these two restores the
    // closure.
    if (dbm_close_via_clock(w, n, 0) && dbm_close_via_clock(w, n, k)) {
        return true;
    }
    discardPrivate();
    return false;
}

bool zone_t::constrainN(const clock_constraint_t* constraints, size_t count)
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    if (!isShared()) {
        if (!dbm_constrain_n(makePrivate(), n, constraints, count)) {
            discardPrivate();
            return false;
        }
        return true;
    }
    // Shared: decide on the shared bounds whether anything tightens before copying.
    const raw_bound_t* d = raws();
    size_t tightening = 0;
    size_t last = 0;
    for (size_t c = 0; c < count; ++c) {
        const auto [i, j, b] = constraints[c];
        assert(i < n && j < n);
        if (b < d[at(n, i, j)]) {
            // This compares one constraint with the old bounds. Constraints that clash among
            // themselves, such as x <= 3 with x >= 5 on an unconstrained zone, pass here and are
            // left to dbm_constrain_n.
            if (contradicts(b, d[at(n, j, i)])) {
                becomeEmpty();
                return false;
            }
            ++tightening;
            last = c;
        }
    }
    if (tightening == 0) {
        return true;
    }
    raw_bound_t* w = copyShared();
    // A single tightening bound has been checked against its opposite, so the cheaper pair closure
    // is enough and cannot fail.
    if (tightening == 1) {
        const auto [i, j, b] = constraints[last];
        w[at(n, i, j)] = b;
        dbm_close_pair(w, n, i, j);
        return true;
    }
    if (!dbm_constrain_n(w, n, constraints, count)) {
        discardPrivate();
        return false;
    }
    return true;
}

// Forces the clocks other than k, reference included, to be equal to one another. For k > 0 this
// pins them to zero and leaves the part of the zone on the axis of k.
bool zone_t::intersectClockAxis(uint32_t k)
{
    if (isEmpty()) {
        return false;
    }
    const uint32_t n = getDimension();
    raw_bound_t* d = mutableRaws();
    uint32_t touched[kMaxTouchedWords];
    base::fillInts(touched, touched + touchedWords(n), 0u);
    uint32_t changes = 0;
    uint32_t lastJ = 0;
    uint32_t lastC = 0;
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t c = 0; c < n; ++c) {
            // Raw values below 2 are <= 0 or tighter and need no cut.
            if (j == k || c == k || j == c || d[at(n, j, c)] < 2) {
                continue;
            }
            d[at(n, j, c)] = kLeZero;
            // A pair that cannot be equal is caught here. If x < y, the bound on y - x must be
            // above <= 0 in a non-empty zone, so it is cut, and the strict bound on x - y then
            // shows the contradiction.
            if (d[at(n, c, j)] < kLeZero) {
                discardPrivate();
                return false;
            }
            touchClock(touched, j);
            touchClock(touched, c);
            ++changes;
            lastJ = j;
            lastC = c;
        }
    }
    // Several cuts can contradict through a third clock, so this closure may fail. One cut was
    // already tested against its opposite bound.
    if (changes >= 2) {
        if (!dbm_close_touched(d, n, touched)) {
            discardPrivate();
            return false;
        }
    } else if (changes == 1) {
        dbm_close_pair(d, n, lastJ, lastC);
    }
    return true;
}

// --- time and clock operations -----------------------------------------------------------

void zone_t::delay()
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    if (isShared()) {
        const raw_bound_t* d = raws();
        uint32_t i = 1;
        // A zone whose clocks have no upper bounds is unchanged by delay, so a shared block is
        // kept.
        while (i < n && d[at(n, i, 0)] == kInfinity) {
            ++i;
        }
        if (i == n) {
            return;
        }
        dbm_delay(copyShared(), n);
        return;
    }
    dbm_delay(makePrivate(), n);
}

bool zone_t::delayWithin(const clock_constraint_t* ceilings, size_t count)
{
    assert(!isEmpty());
    // Decided on the bounds as they are, before a shared block is copied.
    if (!dbm_ceilings_admit(raws(), ceilings, count)) {
        becomeEmpty();
        return false;
    }
    const uint32_t n = getDimension();
    // This kernel call relies on the admission test above and must not run without it.
    dbm_delay_within_admitted(isShared() ? copyShared() : makePrivate(), n, ceilings, count);
    return true;
}

void zone_t::delayStopped(const uint32_t* stopped)
{
    assert(!isEmpty());
    dbm_delay_stopped(mutableRaws(), getDimension(), stopped);
}

// Relaxes the lower bounds in row 0. On a shared block it searches for the first one that really
// changes, copies only then, and lets the kernel go on from the next clock.
void zone_t::past()
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    if (!isShared()) {
        dbm_past_from(makePrivate(), n, 1);
        return;
    }
    const raw_bound_t* d = raws();
    for (uint32_t i = 1; i < n; ++i) {
        // The lower bound is already x >= 0 and cannot be relaxed further.
        if (d[i] > kLsZero) {
            continue;
        }
        // The new bound is the loosest one the differences allow. With x >= 2, y >= 1 and y - x <=
        // -1, the entry for x goes from <= -2 to <= -1, because y can fall no lower than 0.
        raw_bound_t c = kLeZero;
        for (uint32_t j = 1; j < n; ++j) {
            // As the kernel: a bound through a clock without lower bound does not count.
            const raw_bound_t b = d[at(n, j, i)];
            if (b < c && isFinite(d[j])) {
                c = b;
            }
        }
        if (c == d[i]) {
            continue;
        }
        raw_bound_t* w = copyShared();
        // The clocks before i were found unchanged, so the kernel need not visit them again.
        w[i] = c;
        dbm_past_from(w, n, i + 1);
        return;
    }
}

void zone_t::pastStopped(const uint32_t* stopped)
{
    assert(!isEmpty());
    dbm_past_stopped(mutableRaws(), getDimension(), stopped);
}

void zone_t::releaseClock(uint32_t k)
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    assert(k < n);
    if (isShared()) {
        const raw_bound_t* d = raws();
        uint32_t i = 0;
        // Clock k is already free when its row is infinite and its column equals column 0: with y
        // <= 3 and x free, y - x <= 3 follows from x >= 0 alone. Such a zone needs no copy.
        while (i < n && (i == k || (d[at(n, k, i)] == kInfinity && d[at(n, i, k)] == d[at(n, i, 0)]))) {
            ++i;
        }
        if (i == n) {
            return;
        }
        dbm_release_clock(copyShared(), n, k);
        return;
    }
    dbm_release_clock(makePrivate(), n, k);
}

void zone_t::assignValue(uint32_t k, int32_t v)
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    assert(k > 0 && k < n);
    if (isShared()) {
        // The kernel writes D[k][f] = D[0][f] (+) <= v and D[f][k] = D[f][0] (+) <= -v.
        const int32_t value = clampClockValue(v);
        const raw_bound_t up = boundLE(value);
        const raw_bound_t down = boundLE(-int64_t{value});
        const raw_bound_t* d = raws();
        uint32_t f = 0;
        while (f < n && d[at(n, k, f)] == addBounds(d[f], up) && d[at(n, f, k)] == addBounds(d[at(n, f, 0)], down)) {
            ++f;
        }
        if (f == n) {
            return;
        }
        dbm_assign_value(copyShared(), n, k, v);
        return;
    }
    dbm_assign_value(makePrivate(), n, k, v);
}

void zone_t::assignClock(uint32_t k, uint32_t j)
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    assert(k < n && j < n);
    if (k == j) {
        return;
    }
    if (isShared()) {
        const raw_bound_t* d = raws();
        uint32_t i = 0;
        // Clock k already equals j when their rows and columns agree. At i = j this demands <= 0
        // in both directions; i = k is skipped as it would repeat that on the diagonal.
        while (i < n && (i == k || (d[at(n, k, i)] == d[at(n, j, i)] && d[at(n, i, k)] == d[at(n, i, j)]))) {
            ++i;
        }
        if (i == n) {
            return;
        }
        dbm_assign_clock(copyShared(), n, k, j);
        return;
    }
    dbm_assign_clock(makePrivate(), n, k, j);
}

bool zone_t::strictLowerBounds()
{
    assert(!isEmpty());
    if (!dbm_strict_lower_bounds(mutableRaws(), getDimension())) {
        // Tightening can leave no point, and then the block, already private, is given up.
        discardPrivate();
        return false;
    }
    return true;
}

void zone_t::weakenLower(uint32_t k)
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    assert(k < n);
    if (isShared()) {
        // The first row whose strict bound in column k no path j -> m -> k with a
        // non-strict second step explains: there the kernel writes.
        const raw_bound_t* d = raws();
        bool changes = false;
        for (uint32_t j = 0; j < n && !changes; ++j) {
            const raw_bound_t e = d[at(n, j, k)];
            if (!isFinite(e) || !isStrict(e)) {
                continue;
            }
            const raw_bound_t weak = e | 1;
            bool explained = false;
            for (uint32_t m = 0; m < n && !explained; ++m) {
                // The kernel sees the weakened entry itself on the paths through j and k.
                const raw_bound_t first = (m == k) ? weak : d[at(n, j, m)];
                const raw_bound_t second = (m == j) ? weak : d[at(n, m, k)];
                // A path explains the strict bound when its sum stays below the weakened one. For
                // an entry < 3, steps < 1 and <= 2 add up to < 3, so closure would bring the
                // strict bound back and nothing changes. Reading the old strict entry at m == k
                // would make it explain itself.
                explained = isFinite(first) && isFinite(second) && addFinite(first, second | 1) < weak;
            }
            changes = !explained;
        }
        if (!changes) {
            return;
        }
        dbm_weaken_lower(copyShared(), n, k);
        return;
    }
    dbm_weaken_lower(makePrivate(), n, k);
}

void zone_t::swapClocks(uint32_t a, uint32_t b)
{
    assert(!isEmpty());
    const uint32_t n = getDimension();
    assert(a < n && b < n);
    const raw_bound_t* d = raws();
    // Clocks that are equal throughout the zone have the same rows and columns, so swapping them
    // changes nothing. This also covers a == b, where both entries are the diagonal.
    if (d[at(n, a, b)] == kLeZero && d[at(n, b, a)] == kLeZero) {
        return;
    }
    dbm_swap_clocks(mutableRaws(), n, a, b);
}

}  // namespace dbm
