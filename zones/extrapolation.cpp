// Extrapolation of DBMs by maximal constants, and the closure over active clocks that
// restores closedness after a widening.
//
// The extrapolations close again only what their changes require, with the same result as
// dbm_close_active over the whole matrix. Every change loosens a bound of a closed, non-empty
// DBM (whose lower bounds of clocks are at most <= 0), and loosening only lengthens paths: an
// entry that was not changed is still the shortest path between its clocks, so a row without
// changes is final. Two kinds of change are recorded:
// - rows in which bounds were loosened: re-closed through every active pivot in order, as the
//   full pass does; pivot by pivot the matrix equals the full pass's, which leaves the final
//   rows alone;
// - cleared columns: a clock j that keeps only its lower bound (every x_r - x_j, r >= 1, became
//   infinite; the diagonal extrapolations, for a clock above its constant). The only edge into
//   j is then 0 -> j, and a path 0 -> j -> c is never shorter than the unchanged 0 -> c (the
//   cleared clocks leave row 0 alone elsewhere), so j is no pivot, and afterwards each
//   x_r - x_j is the final x_r plus x_j's lower bound.
#include "zones/extrapolation.h"

#include "zones/internal/closure_contract.h"
#include "zones/internal/relax.h"
#include "zones/touched_set.h"
#include "zones/work_watch.h"

#include <cstring>

#include <immintrin.h>

using dbm::at;
using dbm::constantOf;
using dbm::isFinite;
using dbm::kInfinity;
using dbm::raw_bound_t;

namespace {

inline bool isInactive(int32_t constant)
{
    return constant <= dbm::kConstantMinusInfinity;
}

// True when the bound's constant is below -c (compared without overflow).
inline bool constantBelowMinus(raw_bound_t b, int32_t c)
{
    return constantOf(b) < -int64_t{c};
}

// The lower bound that replaces one above the clock's constant c: x > c, or x >= 0 when c
// is negative.
inline raw_bound_t replacementLower(int32_t c)
{
    return c >= 0 ? dbm::boundLS(-int64_t{c}) : dbm::kLeZero;
}

}  // namespace

namespace {

// Watched: polls the thread's work watch once per pivot (large dimensions only).
template <uint32_t Lanes, bool Watched>
[[gnu::always_inline]] inline void closeActive(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    for (uint32_t k = 0; k < n; ++k) {
        if (isInactive(lower[k]) && isInactive(upper[k])) {
            continue;
        }
        if constexpr (Watched) {
            dbm::pollWorkWatch();
        }
        for (uint32_t r = 0; r < n; ++r) {
            if (r != k) {
                dbm::internal::relaxRowThrough<Lanes>(dbm, n, r, k);
            }
        }
    }
}

[[gnu::target("avx2")]] void closeActiveWide(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (n >= dbm::kWatchedDimension) {
        closeActive<8, true>(dbm, n, lower, upper);
    } else {
        closeActive<8, false>(dbm, n, lower, upper);
    }
}

void closeActiveNarrow(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (n >= dbm::kWatchedDimension) {
        closeActive<4, true>(dbm, n, lower, upper);
    } else {
        closeActive<4, false>(dbm, n, lower, upper);
    }
}

// What an extrapolation changed: the rows in which it loosened bounds and the columns it
// cleared down to the clock's lower bound.
class Widening
{
public:
    // A plain loop: the sets of the small dimensions are a word or two, less than a call.
    explicit Widening(uint32_t n) : words(dbm::touchedWords(n))
    {
        for (uint32_t w = 0; w < words; ++w) {
            rows[w] = 0;
            columns[w] = 0;
        }
    }
    void markRow(uint32_t r) { dbm::touchClock(rows, r); }
    void markColumn(uint32_t j) { dbm::touchClock(columns, j); }
    // Branch-free marking, for a column cleared on a data-dependent condition.
    void markColumnIf(uint32_t j, bool cleared) { columns[j / 32] |= uint32_t{cleared} << (j % 32); }
    bool columnCleared(uint32_t j) const { return dbm::isTouched(columns, j); }
    // The row pass wrote the final values of the cleared columns into every row it did not
    // mark (see loosenMasked): the closure refills the marked rows only.
    void markUnmarkedRowsFilled() { unmarkedRowsFilled = true; }

    // The result of dbm_close_active after these changes. Plain loops: a lambda would be
    // compiled without the caller's AVX2 target.
    template <uint32_t Lanes, bool Watched>
    [[gnu::always_inline]] void close(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper) const
    {
        for (uint32_t k = 0; k < n; ++k) {
            if ((isInactive(lower[k]) && isInactive(upper[k])) || columnCleared(k)) {
                continue;
            }
            if constexpr (Watched) {
                dbm::pollWorkWatch();
            }
            for (uint32_t w = 0; w < words; ++w) {
                for (uint32_t bits = rows[w]; bits != 0; bits &= bits - 1) {
                    const uint32_t r = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
                    if (r != k) {
                        dbm::internal::relaxRowThrough<Lanes>(dbm, n, r, k);
                    }
                }
            }
        }
        for (uint32_t w = 0; w < words; ++w) {
            for (uint32_t bits = columns[w]; bits != 0; bits &= bits - 1) {
                const uint32_t j = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
                // The lower bound is finite; whether each upper bound is varies from row to
                // row, so the sum is taken either way and chosen by a select. Entry (j, j)
                // gets its own value back.
                const raw_bound_t lowerBound = dbm[j];
                const raw_bound_t diagonal = dbm[at(n, j, j)];
                if (unmarkedRowsFilled) {
                    for (uint32_t v = 0; v < words; ++v) {
                        for (uint32_t rowBits = rows[v]; rowBits != 0; rowBits &= rowBits - 1) {
                            const uint32_t r = v * 32 + static_cast<uint32_t>(__builtin_ctz(rowBits));
                            const raw_bound_t upperBound = dbm[at(n, r, 0)];
                            const raw_bound_t sum = dbm::addFinite(upperBound, lowerBound);
                            dbm[at(n, r, j)] = isFinite(upperBound) ? sum : kInfinity;
                        }
                    }
                } else {
                    for (uint32_t r = 1; r < n; ++r) {
                        const raw_bound_t upperBound = dbm[at(n, r, 0)];
                        const raw_bound_t sum = dbm::addFinite(upperBound, lowerBound);
                        dbm[at(n, r, j)] = isFinite(upperBound) ? sum : kInfinity;
                    }
                }
                dbm[at(n, j, j)] = diagonal;
            }
        }
    }

private:
    uint32_t words;
    uint32_t rows[dbm::kMaxTouchedWords];
    uint32_t columns[dbm::kMaxTouchedWords];
    bool unmarkedRowsFilled = false;
};

[[gnu::target("avx2")]] void closeWideningWide(const Widening& widening, raw_bound_t* dbm, uint32_t n,
                                               const int32_t* lower, const int32_t* upper)
{
    if (n >= dbm::kWatchedDimension) {
        widening.close<8, true>(dbm, n, lower, upper);
    } else {
        widening.close<8, false>(dbm, n, lower, upper);
    }
}

void closeWidening(const Widening& widening, raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (dbm::internal::wideRelaxation) {
        closeWideningWide(widening, dbm, n, lower, upper);
    } else if (n >= dbm::kWatchedDimension) {
        widening.close<4, true>(dbm, n, lower, upper);
    } else {
        widening.close<4, false>(dbm, n, lower, upper);
    }
}

}  // namespace

void dbm_close_active(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (dbm::internal::wideRelaxation) {
        closeActiveWide(dbm, n, lower, upper);
    } else {
        closeActiveNarrow(dbm, n, lower, upper);
    }
}

void dbm_extrapolate_max(raw_bound_t* dbm, uint32_t n, const int32_t* max)
{
    if (n < 2) {
        return;
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    bool changed = false;
    Widening widening(n);
    for (uint32_t i = 1; i < n; ++i) {
        if (constantBelowMinus(dbm[i], max[i])) {
            dbm[i] = replacementLower(max[i]);
            changed |= !isInactive(max[i]);
            widening.markRow(0);
        }
    }
    for (uint32_t i = 1; i < n; ++i) {
        raw_bound_t* row = dbm + at(n, i, 0);
        bool rowChanged = false;
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i) {
                continue;
            }
            if (isInactive(max[j])) {
                rowChanged |= row[j] != row[0];
                row[j] = row[0];
                continue;
            }
            const raw_bound_t e = row[j];
            if (isFinite(e) && constantOf(e) > max[i]) {
                row[j] = kInfinity;
                changed |= !isInactive(max[i]);
                rowChanged = true;
            } else if (constantBelowMinus(e, max[j])) {
                row[j] = dbm::boundLS(-int64_t{max[j]});
                changed = true;
                rowChanged = true;
            }
        }
        if (rowChanged) {
            widening.markRow(i);
        }
    }
    if (changed) {
        closeWidening(widening, dbm, n, max, max);
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

void dbm_extrapolate_diag_max(raw_bound_t* dbm, uint32_t n, const int32_t* max)
{
    if (n < 2) {
        return;
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    bool changed = false;
    Widening widening(n);
    for (uint32_t i = 1; i < n; ++i) {
        raw_bound_t* row = dbm + at(n, i, 0);
        if (constantBelowMinus(dbm[i], max[i])) {
            // x_i is above its constant everywhere: it keeps only its lower bound. Its row,
            // all infinite, is final.
            row[0] = kInfinity;
            dbm[i] = replacementLower(max[i]);
            widening.markColumn(i);
            for (uint32_t j = 1; j < n; ++j) {
                if (j == i) {
                    continue;
                }
                row[j] = kInfinity;
                raw_bound_t& column = dbm[at(n, j, i)];
                changed |= isFinite(column);
                column = kInfinity;
            }
            continue;
        }
        bool rowChanged = false;
        for (uint32_t j = 0; j < n; ++j) {
            if (j != i && isFinite(row[j]) && constantOf(row[j]) > max[i]) {
                row[j] = kInfinity;
                rowChanged = true;
            }
        }
        if (rowChanged) {
            changed = true;
            widening.markRow(i);
        }
    }
    if (changed) {
        closeWidening(widening, dbm, n, max, max);
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

namespace {

// Dimensions up to this take the branch-free row pass of the diagonal LU extrapolation, with
// its per-column masks on the stack (the scan of every row is most of its work, and most zones
// need few changes or none); larger ones the entry-by-entry loop.
constexpr uint32_t kMaskedDimension = 128;

// The smallest raw bound whose constant is above c: constantOf(b) > c exactly when
// b >= 2c + 2 (clamped: below every raw value when c is very negative, infinite when c is).
inline raw_bound_t firstRawAbove(int32_t c)
{
    return dbm::clampRaw(2 * int64_t{c} + 2);
}

// One row of n >= 4 bounds, four at a time: the finite bounds at or above above become
// infinite, and every bound of a cleared column takes its final value, the row's upper bound
// (+) the column's new lower bound (infinite when the upper bound is). Accumulates, as a lane
// mask, whether a finite bound outside the cleared columns was loosened: such a row is re-closed
// and refilled later. The row's diagonal entry must be infinite here (it takes part in
// nothing). A row whose length is no multiple of four takes its last four lanes first, from
// the bounds on entry, and stores them last; the loosening gives the same on the overlap
// either way.
//
// The fill adds a non-negative upper bound to a lower bound of at most <= 0, which cannot
// overflow: (m & ~1) + (l & ~1), non-strict only when both are.
using Lanes4 = dbm::internal::Vector<4>::type;

struct RowFill
{
    Lanes4 even;      // the upper bound's raw value without its strictness bit
    Lanes4 odd;       // its strictness bit
    Lanes4 infinite;  // all lanes set when the upper bound is infinite
};

inline void loosenLanes(Lanes4& out, const raw_bound_t* row, const int32_t* clearedMask, const int32_t* lowers,
                        uint32_t c, const Lanes4& above, const RowFill& fill, Lanes4& own)
{
    Lanes4 e;
    Lanes4 cleared;
    Lanes4 lower;
    dbm::internal::loadLanes(e, row + c);
    std::memcpy(&cleared, clearedMask + c, sizeof cleared);
    std::memcpy(&lower, lowers + c, sizeof lower);
    const Lanes4 finite = e < kInfinity;
    const Lanes4 loosened = finite & (e >= above);
    own |= loosened & ~cleared;
    const Lanes4 infinite = Lanes4{} + kInfinity;
    using Unsigned4 = dbm::internal::Vector<4>::unsigned_type;
    const Lanes4 sum = (Lanes4)((Unsigned4)fill.even + (Unsigned4)(lower & ~1)) | (fill.odd & lower);
    const Lanes4 filled = sum ^ ((sum ^ infinite) & fill.infinite);
    // Cleared lanes take the fill, loosened ones infinity, the rest stay.
    const Lanes4 replacement = infinite ^ ((infinite ^ filled) & cleared);
    out = e ^ ((e ^ replacement) & (loosened | cleared));
}

inline void loosenRowLanes(raw_bound_t* row, const int32_t* clearedMask, const int32_t* lowers, uint32_t n,
                           raw_bound_t aboveBound, const RowFill& fill, Lanes4& own)
{
    const Lanes4 above = Lanes4{} + aboveBound;
    const uint32_t full = n & ~3u;
    Lanes4 tail;
    if (full != n) {
        loosenLanes(tail, row, clearedMask, lowers, n - 4, above, fill, own);
    }
    for (uint32_t c = 0; c < full; c += 4) {
        Lanes4 result;
        loosenLanes(result, row, clearedMask, lowers, c, above, fill, own);
        dbm::internal::storeLanes(row + c, result);
    }
    if (full != n) {
        dbm::internal::storeLanes(row + n - 4, tail);
    }
}

// The same for rows shorter than four bounds.
inline void loosenRowScalar(raw_bound_t* row, const int32_t* clearedMask, const int32_t* lowers, uint32_t n,
                            raw_bound_t above, raw_bound_t upperBound, int32_t& own)
{
    for (uint32_t j = 0; j < n; ++j) {
        const raw_bound_t e = row[j];
        const int32_t finite = -static_cast<int32_t>(e < kInfinity);
        const int32_t loosened = finite & -static_cast<int32_t>(e >= above);
        own |= loosened & ~clearedMask[j];
        if (clearedMask[j] != 0) {
            row[j] = isFinite(upperBound) ? dbm::addFinite(upperBound, lowers[j]) : kInfinity;
        } else if (loosened != 0) {
            row[j] = kInfinity;
        }
    }
}

// Every bound of row i but the diagonal entry becomes infinite (n >= 4 four at a time, the
// last four overlapping).
inline void clearRow(raw_bound_t* row, uint32_t n, uint32_t i)
{
    const raw_bound_t diagonal = row[i];
    if (n >= 4) {
        const Lanes4 infinite = Lanes4{} + kInfinity;
        if (n > 8) {
            for (uint32_t c = 4; c + 4 <= n; c += 4) {
                dbm::internal::storeLanes(row + c, infinite);
            }
        }
        dbm::internal::storeLanes(row, infinite);
        dbm::internal::storeLanes(row + n - 4, infinite);
    } else {
        for (uint32_t c = 0; c < n; ++c) {
            row[c] = kInfinity;
        }
    }
    row[i] = diagonal;
}

inline bool anyLaneSet(const Lanes4& v)
{
    return (v[0] | v[1] | v[2] | v[3]) != 0;
}

// The row pass of dbm_extrapolate_diag_lu for n <= kMaskedDimension, with the clearing of
// the columns of the clocks above their upper constants, whose final values it writes into
// every row it does not mark. Data-dependent tests are selects, not branches: which clocks
// are above their constants varies from zone to zone. Returns whether a row was marked: only
// then is there anything to close, and otherwise the result is final (the same as the input
// where the extrapolation changes nothing).
bool loosenMasked(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper, Widening& widening)
{
    int32_t clearedMask[kMaskedDimension];
    int32_t lowers[kMaskedDimension];
    clearedMask[0] = 0;
    lowers[0] = dbm[0];
    for (uint32_t j = 1; j < n; ++j) {
        const bool cleared = constantBelowMinus(dbm[j], upper[j]);
        clearedMask[j] = -static_cast<int32_t>(cleared);
        lowers[j] = cleared ? replacementLower(upper[j]) : dbm[j];
    }
    bool marked = false;
    for (uint32_t i = 1; i < n; ++i) {
        raw_bound_t* row = dbm + at(n, i, 0);
        if (constantBelowMinus(dbm[i], lower[i])) {
            // As in the loop below: the row of a clock above its lower constant is cleared,
            // its upper bound with it, so its cleared columns are final too.
            clearRow(row, n, i);
            continue;
        }
        const raw_bound_t above = firstRawAbove(lower[i]);
        const raw_bound_t upperBound = row[0];
        // The diagonal leaves the pass as an infinite bound, which changes nothing.
        const raw_bound_t diagonal = row[i];
        row[i] = kInfinity;
        bool rowChange;
        if (n >= 4) {
            const RowFill fill{Lanes4{} + (upperBound & ~1), Lanes4{} + (upperBound & 1),
                               Lanes4{} - static_cast<int32_t>(!isFinite(upperBound))};
            Lanes4 ownLanes{};
            loosenRowLanes(row, clearedMask, lowers, n, above, fill, ownLanes);
            rowChange = anyLaneSet(ownLanes);
        } else {
            int32_t own = 0;
            loosenRowScalar(row, clearedMask, lowers, n, above, upperBound, own);
            rowChange = own != 0;
        }
        row[i] = diagonal;
        if (rowChange) {
            widening.markRow(i);
            marked = true;
        }
    }
    // The lower bounds of the cleared columns change last (the rows read them).
    for (uint32_t j = 1; j < n; ++j) {
        dbm[j] = lowers[j];
    }
    if (marked) {
        for (uint32_t j = 1; j < n; ++j) {
            widening.markColumnIf(j, clearedMask[j] != 0);
        }
        widening.markUnmarkedRowsFilled();
    }
    return marked;
}

// The row pass of dbm_extrapolate_diag_lu, entry by entry.
bool loosenRows(raw_bound_t* dbm, uint32_t n, const int32_t* lower, Widening& widening)
{
    bool changed = false;
    for (uint32_t i = 1; i < n; ++i) {
        raw_bound_t* row = dbm + at(n, i, 0);
        if (constantBelowMinus(dbm[i], lower[i])) {
            // x_i is above its lower constant everywhere: its row says nothing any more, and
            // all infinite it is final.
            for (uint32_t j = 0; j < n; ++j) {
                if (j != i) {
                    row[j] = kInfinity;
                }
            }
            continue;
        }
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i) {
                continue;
            }
            const raw_bound_t e = row[j];
            const bool cleared = widening.columnCleared(j);
            if ((isFinite(e) && constantOf(e) > lower[i]) || cleared) {
                row[j] = kInfinity;
                if (isFinite(e)) {
                    changed = true;
                    if (!cleared) {
                        widening.markRow(i);
                    }
                }
            }
        }
    }
    return changed;
}

// Dimensions up to this take the diagonal LU extrapolation with one word per set of clocks
// (below): the scan, the fill of the freed columns and the closure then touch only the
// entries that change, which in a model whose clocks are mostly inactive are a few.
constexpr uint32_t kOneWordDimension = 64;

using ClockWord = uint64_t;

inline ClockWord clockBit(uint32_t k)
{
    return ClockWord{1} << k;
}

// The clock of the lowest bit of a non-empty set.
inline uint32_t lowestClock(ClockWord set)
{
    return static_cast<uint32_t>(__builtin_ctzll(set));
}

// Entries of row i in the columns of cleared take their final values: the row's upper bound
// (+) the column's new lower bound, infinite when the upper bound is. The diagonal stays. As
// in the four-lane pass, the sum of a non-negative upper bound and a lower bound of at most
// <= 0 cannot overflow: one addition of the even parts, non-strict only when both are.
inline void fillClearedColumns(raw_bound_t* row, uint32_t i, ClockWord cleared, const raw_bound_t* lowers)
{
    const raw_bound_t upperBound = row[0];
    const ClockWord columns = cleared & ~clockBit(i);
    if (!isFinite(upperBound)) {
        for (ClockWord set = columns; set != 0; set &= set - 1) {
            row[lowestClock(set)] = kInfinity;
        }
        return;
    }
    const uint32_t even = static_cast<uint32_t>(upperBound & ~1);
    const raw_bound_t odd = upperBound & 1;
    for (ClockWord set = columns; set != 0; set &= set - 1) {
        const uint32_t j = lowestClock(set);
        const raw_bound_t l = lowers[j];
        row[j] = static_cast<raw_bound_t>(even + static_cast<uint32_t>(l & ~1)) | (odd & l);
    }
}

// fillClearedColumns for 8 <= n <= 16 under the AVX2 target: the row's two groups of eight
// bounds (the second overlapping the first) blended with their final values in the cleared
// columns. The train gate's active clock leaves most columns cleared, one store each otherwise.
[[gnu::always_inline]] inline void fillClearedColumnsWide(raw_bound_t* row, uint32_t n, uint32_t i, ClockWord cleared,
                                                          const raw_bound_t* lowers)
{
    const ClockWord columns = cleared & ~clockBit(i);
    if (columns == 0) {
        return;
    }
    using V = dbm::internal::Vector<8>::type;
    using U = dbm::internal::Vector<8>::unsigned_type;
    const raw_bound_t upperBound = row[0];
    const V laneBits = {1, 2, 4, 8, 16, 32, 64, 128};
    const bool finite = isFinite(upperBound);
    const U even = U{} + static_cast<uint32_t>(upperBound & ~1);
    const V odd = V{} + (upperBound & 1);
    const auto fill = [&](uint32_t c) {
        V b;
        dbm::internal::loadLanes(b, row + c);
        const V selected = ((V{} + static_cast<raw_bound_t>(columns >> c)) & laneBits) != 0;
        V value = V{} + kInfinity;
        if (finite) {
            V l;
            dbm::internal::loadLanes(l, lowers + c);
            value = (V)(even + (U)(l & ~1)) | (odd & l);
        }
        dbm::internal::storeLanes(row + c, (selected & value) | (~selected & b));
    };
    fill(0);
    fill(n - 8);
}

// The final bounds of a row's cleared columns, eight lanes at a time where the row is short
// enough for two groups.
template <uint32_t Lanes>
[[gnu::always_inline]] inline void fillRowClearedColumns(raw_bound_t* row, uint32_t n, uint32_t i, ClockWord cleared,
                                                         const raw_bound_t* lowers)
{
    if constexpr (Lanes == 8) {
        if (n >= 8 && n <= 16) {
            fillClearedColumnsWide(row, n, i, cleared, lowers);
            return;
        }
    }
    fillClearedColumns(row, i, cleared, lowers);
}

// The sign bits of eight lanes (comparison results), from the two halves: SSE's movemask
// is callable from either width, AVX's only under the AVX2 target.
template <class V8>
[[gnu::always_inline]] inline uint32_t laneMask8(const V8& v)
{
    Lanes4 low;
    Lanes4 high;
    std::memcpy(&low, &v, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
    return static_cast<uint32_t>(_mm_movemask_ps((__m128)low)) | static_cast<uint32_t>(_mm_movemask_ps((__m128)high))
                                                                     << 4;
}

// The set of the bounds of a row whose raw value r has r - above < width, both unsigned:
// n >= Lanes Lanes at a time (n >= 4 four at a time below), the last group overlapping,
// else one by one.
template <uint32_t Lanes>
[[gnu::always_inline]] inline ClockWord boundsAbove(const raw_bound_t* row, uint32_t n, uint32_t above, uint32_t width)
{
    if constexpr (Lanes == 8) {
        if (n < 8) {
            return boundsAbove<4>(row, n, above, width);
        }
        using Unsigned8 = dbm::internal::Vector<8>::unsigned_type;
        const Unsigned8 aboveLanes = Unsigned8{} + above;
        const Unsigned8 widthLanes = Unsigned8{} + width;
        if (n <= 16) {
            // Two groups, the second overlapping: no loop.
            Unsigned8 first;
            Unsigned8 second;
            dbm::internal::loadLanes(first, row);
            dbm::internal::loadLanes(second, row + n - 8);
            return ClockWord{laneMask8(first - aboveLanes < widthLanes)} |
                   ClockWord{laneMask8(second - aboveLanes < widthLanes)} << (n - 8);
        }
        ClockWord set = 0;
        for (uint32_t c = 0;; c += 8) {
            const bool tail = c + 8 > n;
            if (tail) {
                c = n - 8;
            }
            Unsigned8 e;
            dbm::internal::loadLanes(e, row + c);
            const auto hit = e - aboveLanes < widthLanes;
            set |= ClockWord{laneMask8(hit)} << c;
            if (tail || c + 8 == n) {
                return set;
            }
        }
    } else {
        ClockWord set = 0;
        if (n < 4) {
            for (uint32_t j = 0; j < n; ++j) {
                set |= ClockWord{static_cast<uint32_t>(row[j]) - above < width} << j;
            }
            return set;
        }
        using Unsigned4 = dbm::internal::Vector<4>::unsigned_type;
        const Unsigned4 aboveLanes = Unsigned4{} + above;
        const Unsigned4 widthLanes = Unsigned4{} + width;
        const auto lanesAt = [&](uint32_t c) {
            Unsigned4 e;
            std::memcpy(&e, row + c, sizeof e);
            const auto hit = (__m128)(e - aboveLanes < widthLanes);
            return ClockWord{static_cast<uint32_t>(_mm_movemask_ps(hit))} << c;
        };
        for (uint32_t c = 0; c + 4 <= n; c += 4) {
            set |= lanesAt(c);
        }
        return set | lanesAt(n - 4);
    }
}

// The clocks whose lower bounds lie above their upper constants (cleared) and above their
// lower constants (freed), and every clock's new lower bound (the replacement for a cleared
// one, the bound itself otherwise; entry 0 that of the reference clock). From n >= 4 four
// clocks at a time, the last four overlapping. A bound's constant k is above -c exactly when
// c < -k, and -k (at most 2^30) cannot overflow whatever the constant c; where the clock is
// cleared, c < -k <= 2^30, so its raw replacement -2c does not overflow either.
template <uint32_t Lanes>
[[gnu::always_inline]] inline void classifyLowerBounds(const raw_bound_t* dbm, uint32_t n, const int32_t* lower,
                                                       const int32_t* upper, raw_bound_t* lowers, ClockWord& cleared,
                                                       ClockWord& freed)
{
    if constexpr (Lanes == 8) {
        if (n >= 8) {
            // As below, eight clocks at a time, with the vector types of the kernel (the
            // intrinsics would need the AVX2 target on this template) and wrapping arithmetic.
            using V8 = dbm::internal::Vector<8>::type;
            using Unsigned8 = dbm::internal::Vector<8>::unsigned_type;
            const auto group = [&](uint32_t c) {
                V8 b;
                V8 u;
                V8 l;
                dbm::internal::loadLanes(b, dbm + c);
                dbm::internal::loadLanes(u, upper + c);
                dbm::internal::loadLanes(l, lower + c);
                const V8 minusConstant = (V8)(Unsigned8{} - (Unsigned8)(b >> 1));
                const V8 aboveUpper = u < minusConstant;
                const V8 aboveLower = l < minusConstant;
                const V8 doubled = (V8)(Unsigned8{} - ((Unsigned8)u + (Unsigned8)u));
                const V8 negative = u < V8{};
                const V8 replacement = (negative & dbm::kLeZero) | (~negative & doubled);
                const V8 result = (aboveUpper & replacement) | (~aboveUpper & b);
                dbm::internal::storeLanes(lowers + c, result);
                cleared |= ClockWord{laneMask8(aboveUpper)} << c;
                freed |= ClockWord{laneMask8(aboveLower)} << c;
            };
            if (n <= 16) {
                // Two groups, the second overlapping: no loop.
                group(0);
                group(n - 8);
            } else {
                for (uint32_t c = 0; c + 8 <= n; c += 8) {
                    group(c);
                }
                if (n % 8 != 0) {
                    group(n - 8);
                }
            }
            cleared &= ~ClockWord{1};
            freed &= ~ClockWord{1};
            lowers[0] = dbm[0];
            return;
        }
    }
    lowers[0] = dbm[0];
    if (n < 4) {
        for (uint32_t j = 1; j < n; ++j) {
            const raw_bound_t lowerBound = dbm[j];
            const bool aboveUpper = constantBelowMinus(lowerBound, upper[j]);
            cleared |= ClockWord{aboveUpper} << j;
            freed |= ClockWord{constantBelowMinus(lowerBound, lower[j])} << j;
            lowers[j] = aboveUpper ? replacementLower(upper[j]) : lowerBound;
        }
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i leZero = _mm_set1_epi32(dbm::kLeZero);
    const auto load = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto bits = [](__m128i lanes, uint32_t c) {
        return ClockWord{static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(lanes)))} << c;
    };
    const auto classify = [&](uint32_t c) {
        const __m128i b = load(dbm + c);
        const __m128i u = load(upper + c);
        const __m128i minusConstant = _mm_sub_epi32(zero, _mm_srai_epi32(b, 1));
        const __m128i aboveUpper = _mm_cmplt_epi32(u, minusConstant);
        const __m128i aboveLower = _mm_cmplt_epi32(load(lower + c), minusConstant);
        // x > c for a constant c >= 0 (raw -2c), else x >= 0.
        const __m128i doubled = _mm_sub_epi32(zero, _mm_add_epi32(u, u));
        const __m128i negative = _mm_cmplt_epi32(u, zero);
        const __m128i replacement = _mm_or_si128(_mm_and_si128(negative, leZero), _mm_andnot_si128(negative, doubled));
        const __m128i result = _mm_or_si128(_mm_and_si128(aboveUpper, replacement), _mm_andnot_si128(aboveUpper, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lowers + c), result);
        cleared |= bits(aboveUpper, c);
        freed |= bits(aboveLower, c);
    };
    for (uint32_t c = 0; c + 4 <= n; c += 4) {
        classify(c);
    }
    classify(n - 4);
    // The reference clock is neither (its lane compared its own bound <= 0 with 0).
    cleared &= ~ClockWord{1};
    freed &= ~ClockWord{1};
    lowers[0] = dbm[0];
}

// Row 0 takes the lower bounds classifyLowerBounds wrote (n >= 4 four at a time, n >= 8
// eight at a time with eight lanes).
template <uint32_t Lanes>
[[gnu::always_inline]] inline void storeLowerBounds(raw_bound_t* dbm, uint32_t n, const raw_bound_t* lowers)
{
    if constexpr (Lanes == 8) {
        if (n >= 8) {
            dbm::internal::Vector<8>::type v;
            for (uint32_t c = 0; c + 8 <= n; c += 8) {
                dbm::internal::loadLanes(v, lowers + c);
                dbm::internal::storeLanes(dbm + c, v);
            }
            dbm::internal::loadLanes(v, lowers + n - 8);
            dbm::internal::storeLanes(dbm + n - 8, v);
            return;
        }
    }
    if (n < 4) {
        for (uint32_t j = 1; j < n; ++j) {
            dbm[j] = lowers[j];
        }
        return;
    }
    for (uint32_t c = 0; c + 4 <= n; c += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dbm + c),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(lowers + c)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dbm + n - 4),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(lowers + n - 4)));
}

// Every bound of the rows of freed clocks but their diagonals becomes infinite, for n >= 8
// under the AVX2 target; the diagonals go back to <= 0, their value in a closed, non-empty
// DBM. Up to 16 clocks a row is two stores of eight bounds (the second overlapping), and the
// rows go one by one: the train gate's inactive clocks (the hidden time clock, trains safe
// or stopped) lie scattered, in short runs whose search cost more than it saved. Larger rows:
// a run of consecutive freed rows is one block of memory, filled eight bounds at a time (the
// last eight overlapping), where a row at a time cost a loop and two tails per row. (With
// four lanes, at the small dimensions of the critical region, the runs cost more than they
// saved: rows there go one by one.)
[[gnu::always_inline]] inline void clearFreedRowsWide(raw_bound_t* dbm, uint32_t n, ClockWord freed)
{
    using V = dbm::internal::Vector<8>::type;
    const V infinite = V{} + kInfinity;
    if (n <= 16) {
        for (; freed != 0; freed &= freed - 1) {
            const uint32_t i = lowestClock(freed);
            raw_bound_t* const row = dbm + at(n, i, 0);
            dbm::internal::storeLanes(row, infinite);
            dbm::internal::storeLanes(row + n - 8, infinite);
            row[i] = dbm::kLeZero;
        }
        return;
    }
    while (freed != 0) {
        // The reference clock is never freed, so first >= 1 and the shifted set has a zero
        // at the top: the run ends before bit 64.
        const uint32_t first = lowestClock(freed);
        const uint32_t length = lowestClock(~(freed >> first));
        raw_bound_t* const block = dbm + at(n, first, 0);
        raw_bound_t* const last = block + length * n - 8;
        for (raw_bound_t* p = block; p < last; p += 8) {
            dbm::internal::storeLanes(p, infinite);
        }
        dbm::internal::storeLanes(last, infinite);
        for (uint32_t i = first; i < first + length; ++i) {
            dbm[at(n, i, i)] = dbm::kLeZero;
        }
        freed &= ~((clockBit(length) - 1) << first);
    }
}

// dbm_extrapolate_diag_lu for 2 <= n <= kOneWordDimension. The loosened bounds of each row
// are kept as a set, and the closure relaxes those entries alone: every other entry of the
// matrix is already the shortest path (loosening only lengthens paths), so pivot by pivot
// the result is that of relaxing the whole rows, with the same sums. A row whose upper bound
// is within its lower constant loosens nothing (each of its bounds is at most the upper
// bound plus a lower bound of at most <= 0), so it is not scanned. Pivots are the clocks
// neither cleared (see the file comment) nor freed: the row of a freed clock is infinite
// but for its diagonal and relaxes nothing through it; the reference clock is always one.
template <uint32_t Lanes>
[[gnu::always_inline]] inline void extrapolateOneWord(raw_bound_t* dbm, uint32_t n, const int32_t* lower,
                                                      const int32_t* upper)
{
    raw_bound_t lowers[kOneWordDimension];
    ClockWord loosened[kOneWordDimension];
    ClockWord cleared = 0;  // clocks above their upper constants: their columns are cleared
    ClockWord freed = 0;    // clocks above their lower constants: their rows are cleared
    classifyLowerBounds<Lanes>(dbm, n, lower, upper, lowers, cleared, freed);
    const ClockWord clocks = n == kOneWordDimension ? ~ClockWord{0} : clockBit(n) - 1;
    if constexpr (Lanes == 8) {
        clearFreedRowsWide(dbm, n, freed);
    } else {
        // Four lanes (and the small dimensions, which take them): a row at a time.
        for (ClockWord rows = freed; rows != 0; rows &= rows - 1) {
            const uint32_t i = lowestClock(rows);
            clearRow(dbm + at(n, i, 0), n, i);
        }
    }
    ClockWord marked = 0;
    for (ClockWord rows = clocks & ~(freed | clockBit(0)); rows != 0; rows &= rows - 1) {
        const uint32_t i = lowestClock(rows);
        raw_bound_t* row = dbm + at(n, i, 0);
        ClockWord own = 0;
        const raw_bound_t upperBound = row[0];
        if (!isFinite(upperBound) || constantOf(upperBound) > lower[i]) {
            // Finite and at least above: one unsigned comparison of the distance from above
            // (above is at most infinite, and then nothing is).
            const raw_bound_t above = firstRawAbove(lower[i]);
            const uint32_t width = static_cast<uint32_t>(kInfinity) - static_cast<uint32_t>(above);
            own = boundsAbove<Lanes>(row, n, static_cast<uint32_t>(above), width) & ~(cleared | clockBit(i));
        }
        loosened[i] = own;
        if (own == 0) {
            fillRowClearedColumns<Lanes>(row, n, i, cleared, lowers);
            continue;
        }
        marked |= clockBit(i);
        for (ClockWord set = own; set != 0; set &= set - 1) {
            row[lowestClock(set)] = kInfinity;
        }
    }
    storeLowerBounds<Lanes>(dbm, n, lowers);
    if (marked == 0) {
        return;
    }
    for (ClockWord pivots = clocks & ~(cleared | freed); pivots != 0; pivots &= pivots - 1) {
        const uint32_t k = lowestClock(pivots);
        const raw_bound_t* pivot = dbm + at(n, k, 0);
        for (ClockWord rows = marked & ~clockBit(k); rows != 0; rows &= rows - 1) {
            const uint32_t r = lowestClock(rows);
            raw_bound_t* row = dbm + at(n, r, 0);
            const raw_bound_t m = row[k];
            if (!isFinite(m)) {
                continue;
            }
            for (ClockWord set = loosened[r]; set != 0; set &= set - 1) {
                const uint32_t j = lowestClock(set);
                row[j] = dbm::internal::relaxEntry(row[j], m, pivot[j]);
            }
        }
    }
    // The upper bounds of the marked rows are final only now.
    for (ClockWord rows = marked; rows != 0; rows &= rows - 1) {
        const uint32_t r = lowestClock(rows);
        fillRowClearedColumns<Lanes>(dbm + at(n, r, 0), n, r, cleared, lowers);
    }
}

[[gnu::target("avx2")]] void extrapolateOneWordWide(raw_bound_t* dbm, uint32_t n, const int32_t* lower,
                                                    const int32_t* upper)
{
    extrapolateOneWord<8>(dbm, n, lower, upper);
}

// Not inlined, as the pass of the larger dimensions below: their frames (the sets and bounds
// of every row on the stack) stay out of dbm_extrapolate_diag_lu, which only dispatches.
[[gnu::noinline]] void extrapolateOneWordNarrow(raw_bound_t* dbm, uint32_t n, const int32_t* lower,
                                                const int32_t* upper)
{
    extrapolateOneWord<4>(dbm, n, lower, upper);
}

// dbm_extrapolate_diag_lu for n > kOneWordDimension.
[[gnu::noinline]] void extrapolateLarge(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    Widening widening(n);
    bool changed = false;
    if (n <= kMaskedDimension) {
        changed = loosenMasked(dbm, n, lower, upper, widening);
    } else {
        // The clocks above their upper constants, by their lower bounds on entry: their
        // columns are cleared below, and their lower bounds change last.
        for (uint32_t j = 1; j < n; ++j) {
            if (constantBelowMinus(dbm[j], upper[j])) {
                widening.markColumn(j);
            }
        }
        changed = loosenRows(dbm, n, lower, widening);
        for (uint32_t j = 1; j < n; ++j) {
            if (widening.columnCleared(j)) {
                dbm[j] = replacementLower(upper[j]);
            }
        }
    }
    if (changed) {
        closeWidening(widening, dbm, n, lower, upper);
    }
}

}  // namespace

void dbm_extrapolate_diag_lu(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (n < 2) {
        return;
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    if (n > kOneWordDimension) {
        extrapolateLarge(dbm, n, lower, upper);
    } else if (n >= 8 && dbm::internal::wideRelaxation) {
        // Below eight clocks the wide pass would take the four-lane groups all the same.
        extrapolateOneWordWide(dbm, n, lower, upper);
    } else {
        extrapolateOneWordNarrow(dbm, n, lower, upper);
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}
