// The constraint kernel: initial DBMs, closures, tightening, intersection and comparison.
#include "zones/dbm.h"

#include <alloca.h>
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/ints.h"
#include "zones/internal/closure_contract.h"
#include "zones/internal/compare.h"
#include "zones/internal/relax.h"
#include "zones/work_watch.h"

using dbm::at;
using dbm::contradicts;
using dbm::isFinite;
using dbm::kInfinity;
using dbm::kLeZero;
using dbm::raw_bound_t;
using dbm::internal::relaxRowThrough;

namespace {

// Re-closures after several tightenings that share a column or a row. A shortest path that
// takes a new edge into clock j (or out of clock i) takes only one, since a second would pass
// that clock twice; so one pass through that clock re-closes the zone, where the closure
// through every touched clock makes one pass per clock (and pair closures one per
// tightening, each relaxing the rows it improves). Both must run in an AVX2 function for
// eight lanes, and both need a closed zone before the tightenings, which no tightening
// contradicts (the caller has tested each against the opposite entry, which the others
// leave alone).

// The first half of closeColumn with eight lanes, row by row: entry (r, j) becomes
//   min(D[r][j], min over sources i of D[r][i] (+) D[i][j]),
// eight of the row's entries at a time against the sources' entries of column j laid out as a
// row (infinity for the other clocks), in place of one scalar pass over the rows per source.
// The passes per source read an entry (i, j) that an earlier source improved, through clock
// i'; that path is no shorter than the one through i' directly, since the entries outside
// column j are closed. So both give the same column, as long as no sum is clamped: every
// finite entry read here lies strictly within +-2^29 (raw), or nothing is written and false
// is returned for the passes per source to run. Writes the new column, and the sources and
// the rows whose entry improved to improved.
constexpr uint32_t kRowWiseColumnDimension = 64;
constexpr raw_bound_t kRowWiseMagnitude = 1 << 29;

// The sources' entries of column j as a row, eight at a time: their even parts, their
// strictness bits and which lanes hold a source.
struct ColumnVia
{
    using V = dbm::internal::Vector<8>::type;
    V even[kRowWiseColumnDimension / 8];
    V odd[kRowWiseColumnDimension / 8];
    V used[kRowWiseColumnDimension / 8];
};

// The smallest of row's sums through the sources in vector c, folded into best; lanes
// whose entry lies outside +-2^29 join outside.
template <class V>
[[gnu::target("avx2"), gnu::always_inline]] inline void columnSums(const V& a, const ColumnVia& via, uint32_t c,
                                                                   V& best, V& outside)
{
    using U = dbm::internal::Vector<8>::unsigned_type;
    const V used = via.used[c] & (a < dbm::kInfinity);
    // a + 2^29 - 1 below 2^30 - 1 as unsigned: inside; the sign flip lets a signed compare
    // test it.
    const V shifted = (V)((U)a + static_cast<uint32_t>(kRowWiseMagnitude - 1 + INT32_MIN));
    outside |= used & (shifted > (V{} + (2 * kRowWiseMagnitude - 2 + INT32_MIN)));
    const V sum = (V)((U)(a & ~1) + (U)via.even[c]) | (a & via.odd[c]);
    best = (V)_mm256_min_epi32((__m256i)best, (__m256i)((sum & used) | (~used & dbm::kInfinity)));
}

[[gnu::target("avx2")]] bool improveColumnByRows(raw_bound_t* dbm, uint32_t n, uint32_t j, const uint32_t* sources,
                                                 uint32_t* improved)
{
    using V = dbm::internal::Vector<8>::type;
    assert(n <= kRowWiseColumnDimension);
    const uint32_t words = dbm::touchedWords(n);
    const uint32_t vectors = (n + 7) / 8;
    alignas(32) raw_bound_t values[kRowWiseColumnDimension];
    for (uint32_t c = 0; c < vectors; ++c) {
        dbm::internal::storeLanes(values + 8 * c, V{} + dbm::kInfinity);
    }
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t bits = sources[w]; bits != 0; bits &= bits - 1) {
            const uint32_t i = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
            const raw_bound_t d = dbm[at(n, i, j)];
            if (d >= kRowWiseMagnitude || d <= -kRowWiseMagnitude) {
                return false;
            }
            values[i] = d;
        }
    }
    ColumnVia via;
    for (uint32_t c = 0; c < vectors; ++c) {
        V b;
        dbm::internal::loadLanes(b, values + 8 * c);
        via.even[c] = b & ~1;
        via.odd[c] = b & 1;
        via.used[c] = b < dbm::kInfinity;
    }
    // The lanes of a row's last vector that lie in the row, where n is no multiple of eight.
    const V tail = V{0, 1, 2, 3, 4, 5, 6, 7} < static_cast<int32_t>(n % 8);
    const uint32_t full = n / 8;
    V outside = V{};
    raw_bound_t column[kRowWiseColumnDimension];
    uint32_t better[dbm::touchedWords(kRowWiseColumnDimension)] = {};
    for (uint32_t r = 0; r < n; ++r) {
        const raw_bound_t* row = dbm + at(n, r, 0);
        V best = V{} + dbm::kInfinity;
        V a;
        if (vectors == 1) {
            if (full == 1) {
                dbm::internal::loadLanes(a, row);
            } else {
                a = (V)_mm256_maskload_epi32(row, (__m256i)tail);
            }
            columnSums(a, via, 0, best, outside);
        } else {
            for (uint32_t c = 0; c < vectors; ++c) {
                if (c < full) {
                    dbm::internal::loadLanes(a, row + 8 * c);
                } else {
                    a = (V)_mm256_maskload_epi32(row + 8 * c, (__m256i)tail);
                }
                columnSums(a, via, c, best, outside);
            }
        }
        __m128i m = _mm_min_epi32(_mm256_castsi256_si128((__m256i)best), _mm256_extracti128_si256((__m256i)best, 1));
        m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4e));
        m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0xb1));
        const raw_bound_t value = _mm_cvtsi128_si32(m);
        column[r] = value;
        if (value < dbm[at(n, r, j)]) {
            dbm::touchClock(better, r);
        }
    }
    if (!_mm256_testz_si256((__m256i)outside, (__m256i)outside)) {
        return false;
    }
    for (uint32_t w = 0; w < words; ++w) {
        improved[w] = sources[w] | better[w];
        for (uint32_t bits = better[w]; bits != 0; bits &= bits - 1) {
            const uint32_t r = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
            dbm[at(n, r, j)] = column[r];
        }
    }
    return true;
}

// Relaxes the rows in improved through row j.
template <uint32_t Lanes>
[[gnu::always_inline]] inline void relaxImproved(raw_bound_t* dbm, uint32_t n, uint32_t j, const uint32_t* improved)
{
    for (uint32_t w = 0; w < dbm::touchedWords(n); ++w) {
        for (uint32_t bits = improved[w]; bits != 0; bits &= bits - 1) {
            relaxRowThrough<Lanes>(dbm, n, w * 32 + static_cast<uint32_t>(__builtin_ctz(bits)), j);
        }
    }
}

// Entries (i, j) of column j tightened, for the rows i in sources (j not among them): column
// j becomes min over i of D[r][i] (+) D[i][j], source by source as the pair closure does it,
// and then every row whose entry there improved (or was tightened in place) is relaxed once
// through row j, which stays as it was.
template <uint32_t Lanes>
[[gnu::always_inline]] inline void closeColumn(raw_bound_t* dbm, uint32_t n, uint32_t j, const uint32_t* sources)
{
    const uint32_t words = dbm::touchedWords(n);
    uint32_t improved[dbm::kMaxTouchedWords];
    // Row by row when the sources are more than twice and a half the vectors of a row (the
    // upper bounds of several clocks, as a location's invariants give them): a row's vector
    // costs about as much as two and a half sources' scalar steps.
    if constexpr (Lanes == 8) {
        if (n <= kRowWiseColumnDimension &&
            2 * static_cast<uint32_t>(__builtin_popcount(sources[0]) +
                                      (words > 1 ? __builtin_popcount(sources[1]) : 0)) >
                5 * ((n + 7) / 8) &&
            improveColumnByRows(dbm, n, j, sources, improved)) {
            relaxImproved<Lanes>(dbm, n, j, improved);
            return;
        }
    }
    std::copy(sources, sources + words, improved);
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t bits = sources[w]; bits != 0; bits &= bits - 1) {
            const uint32_t i = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
            const raw_bound_t d = dbm[at(n, i, j)];
            for (uint32_t r = 0; r < n; ++r) {
                const raw_bound_t toI = dbm[at(n, r, i)];
                if (isFinite(toI)) {
                    const raw_bound_t sum = dbm::addFinite(toI, d);
                    if (sum < dbm[at(n, r, j)]) {
                        dbm[at(n, r, j)] = sum;
                        dbm::touchClock(improved, r);
                    }
                }
            }
        }
    }
    relaxImproved<Lanes>(dbm, n, j, improved);
}

// Entries (i, j) of row i tightened, for the columns j in targets (i not among them): row i
// takes the paths through each target's row, which stays as it was, and then every other row
// is relaxed through row i (their entries in column i stay as they were).
template <uint32_t Lanes>
[[gnu::always_inline]] inline void closeRow(raw_bound_t* dbm, uint32_t n, uint32_t i, const uint32_t* targets)
{
    const uint32_t words = dbm::touchedWords(n);
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t bits = targets[w]; bits != 0; bits &= bits - 1) {
            relaxRowThrough<Lanes>(dbm, n, i, w * 32 + static_cast<uint32_t>(__builtin_ctz(bits)));
        }
    }
    for (uint32_t r = 0; r < n; ++r) {
        if (r != i) {
            relaxRowThrough<Lanes>(dbm, n, r, i);
        }
    }
}

[[gnu::target("avx2")]] void closeColumnWide(raw_bound_t* dbm, uint32_t n, uint32_t j, const uint32_t* sources)
{
    closeColumn<8>(dbm, n, j, sources);
}

[[gnu::target("avx2")]] void closeRowWide(raw_bound_t* dbm, uint32_t n, uint32_t i, const uint32_t* targets)
{
    closeRow<8>(dbm, n, i, targets);
}

// The tightenings of one dbm_constrain_n or dbm_intersect: the clocks they touched, how many
// there were, the last one and whether all share its column or its row, from which the zone
// is closed again afterwards.
class Tightenings
{
public:
    explicit Tightenings(uint32_t n)
    {
        // Most zones have at most 32 clocks: one word, without the call that the loop
        // becomes.
        touched[0] = 0;
        if (n > 32) {
            base::fillInts(touched + 1, touched + dbm::touchedWords(n), 0u);
        }
    }

    // Writes b, which is below entry (i, j), into it; false, with -1 in entry (0, 0), when the
    // zone became empty.
    bool apply(raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j, raw_bound_t b)
    {
        dbm[at(n, i, j)] = b;
        if (contradicts(b, dbm[at(n, j, i)])) {
            dbm[0] = -1;
            return false;
        }
        dbm::touchClock(touched, i);
        dbm::touchClock(touched, j);
        sameColumn = count == 0 || (sameColumn && j == lastJ);
        sameRow = count == 0 || (sameRow && i == lastI);
        ++count;
        lastI = i;
        lastJ = j;
        return true;
    }

    // Re-closes the zone: the pair closure after one tightening, one pass through the shared
    // clock when all share a column or a row, otherwise the touched closure. The common
    // cases, none and one, come first, without the frame of the others.
    bool close(raw_bound_t* dbm, uint32_t n)
    {
        if (count == 1) {
            dbm_close_pair(dbm, n, lastI, lastJ);
            return true;
        }
        return count == 0 || closeSeveral(dbm, n);
    }

private:
    [[gnu::noinline]] bool closeSeveral(raw_bound_t* dbm, uint32_t n)
    {
        if (sameColumn) {
            dbm::untouchClock(touched, lastJ);
            if (dbm::internal::wideRelaxation) {
                closeColumnWide(dbm, n, lastJ, touched);
            } else {
                closeColumn<4>(dbm, n, lastJ, touched);
            }
            return true;
        }
        if (sameRow) {
            dbm::untouchClock(touched, lastI);
            if (dbm::internal::wideRelaxation) {
                closeRowWide(dbm, n, lastI, touched);
            } else {
                closeRow<4>(dbm, n, lastI, touched);
            }
            return true;
        }
        return n < 2 || dbm_close_touched_core(dbm, n, touched);
    }

    uint32_t touched[dbm::kMaxTouchedWords];
    uint32_t count = 0;
    uint32_t lastI = 0;
    uint32_t lastJ = 0;
    bool sameColumn = false;
    bool sameRow = false;
};

}  // namespace

namespace {

// Writes value into [first, last), four entries a store (the loop of fillInts stays scalar):
// decoding a stored zone starts from an initial matrix.
void fillFour(raw_bound_t* first, raw_bound_t* last, raw_bound_t value)
{
    const __m128i four = _mm_set1_epi32(value);
    for (; last - first >= 4; first += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first), four);
    }
    for (; first < last; ++first) {
        *first = value;
    }
}

}  // namespace

void dbm_init(raw_bound_t* dbm, uint32_t n)
{
    if (n == 0) {
        return;
    }
    fillFour(dbm, dbm + n, kLeZero);
    fillFour(dbm + n, dbm + size_t{n} * n, kInfinity);
    for (uint32_t i = 1; i < n; ++i) {
        dbm[at(n, i, i)] = kLeZero;
    }
}

bool dbm_is_init(const raw_bound_t* dbm, uint32_t n)
{
    if (n == 0) {
        return true;
    }
    if (base::intsDiffer(dbm, n, kLeZero) != 0) {
        return false;
    }
    // From entry (1, 0): runs of n infinities separated by diagonal entries <= 0.
    for (uint32_t i = 1; i < n; ++i) {
        const raw_bound_t* row = dbm + at(n, i, 0);
        if (row[i] != kLeZero || base::intsDiffer(row, i, kInfinity) != 0 ||
            base::intsDiffer(row + i + 1, n - i - 1, kInfinity) != 0) {
            return false;
        }
    }
    return true;
}

bool dbm_has_zero(const raw_bound_t* dbm, uint32_t n)
{
    for (uint32_t j = 1; j < n; ++j) {
        if (dbm[j] < kLeZero) {
            return false;
        }
    }
    return true;
}

bool dbm_is_unbounded(const raw_bound_t* dbm, uint32_t n)
{
    for (uint32_t i = 1; i < n; ++i) {
        if (isFinite(dbm[at(n, i, 0)])) {
            return false;
        }
    }
    return true;
}

bool dbm_close_touched(raw_bound_t* dbm, uint32_t n, const uint32_t* touched)
{
    return n < 2 || dbm_close_touched_core(dbm, n, touched);
}

namespace {

// Watched: polls the thread's work watch once per pivot (large dimensions only, so that the
// loop of the small ones stays as it was).
template <uint32_t Lanes, bool Watched>
[[gnu::always_inline]] inline bool closeTouched(raw_bound_t* dbm, uint32_t n, const uint32_t* touched)
{
    const uint32_t words = dbm::touchedWords(n);
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t bits = touched[w]; bits != 0; bits &= bits - 1) {
            const uint32_t k = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
            if (k >= n) {
                break;
            }
            if constexpr (Watched) {
                dbm::pollWorkWatch();
            }
            for (uint32_t r = 0; r < n; ++r) {
                if (r == k) {
                    continue;
                }
                relaxRowThrough<Lanes>(dbm, n, r, k);
                if (dbm[at(n, r, r)] < kLeZero) {
                    return false;
                }
            }
        }
    }
    return true;
}

template <uint32_t Lanes>
[[gnu::always_inline]] inline void closePair(raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j)
{
    const raw_bound_t d = dbm[at(n, i, j)];
    relaxRowThrough<Lanes>(dbm, n, i, j);
    for (uint32_t r = 0; r < n; ++r) {
        const raw_bound_t w = dbm[at(n, r, i)];
        if (isFinite(w)) {
            const raw_bound_t s = dbm::addFinite(w, d);
            if (s < dbm[at(n, r, j)]) {
                dbm[at(n, r, j)] = s;
                relaxRowThrough<Lanes>(dbm, n, r, j);
            }
        }
    }
}

template <uint32_t Lanes>
[[gnu::always_inline]] inline bool closeViaClock(raw_bound_t* dbm, uint32_t n, uint32_t k)
{
    for (uint32_t r = 0; r < n; ++r) {
        if (r == k) {
            continue;
        }
        relaxRowThrough<Lanes>(dbm, n, r, k);
        if (dbm[at(n, r, r)] < kLeZero) {
            dbm[0] = -1;
            return false;
        }
    }
    return true;
}

[[gnu::target("avx2")]] bool closeTouchedWide(raw_bound_t* dbm, uint32_t n, const uint32_t* touched)
{
    return n >= dbm::kWatchedDimension ? closeTouched<8, true>(dbm, n, touched)
                                       : closeTouched<8, false>(dbm, n, touched);
}

bool closeTouchedNarrow(raw_bound_t* dbm, uint32_t n, const uint32_t* touched)
{
    return n >= dbm::kWatchedDimension ? closeTouched<4, true>(dbm, n, touched)
                                       : closeTouched<4, false>(dbm, n, touched);
}

[[gnu::target("avx2")]] void closePairWide(raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j)
{
    closePair<8>(dbm, n, i, j);
}

[[gnu::target("avx2")]] bool closeViaClockWide(raw_bound_t* dbm, uint32_t n, uint32_t k)
{
    return closeViaClock<8>(dbm, n, k);
}

}  // namespace

bool dbm_close_touched_core(raw_bound_t* dbm, uint32_t n, const uint32_t* touched)
{
    assert(n >= 2);
    return dbm::internal::wideRelaxation ? closeTouchedWide(dbm, n, touched) : closeTouchedNarrow(dbm, n, touched);
}

void dbm_close_pair(raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j)
{
    if (n > 2) {
        dbm_close_pair_core(dbm, n, i, j);
    }
}

void dbm_close_pair_core(raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j)
{
    assert(n > 2 && i < n && j < n);
    if (dbm::internal::wideRelaxation) {
        closePairWide(dbm, n, i, j);
    } else {
        closePair<4>(dbm, n, i, j);
    }
}

bool dbm_close_via_clock(raw_bound_t* dbm, uint32_t n, uint32_t k)
{
    return dbm::internal::wideRelaxation ? closeViaClockWide(dbm, n, k) : closeViaClock<4>(dbm, n, k);
}

bool dbm_tighten_touch(raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j, raw_bound_t b, uint32_t* touched)
{
    assert(i < n && j < n);
    if (b < dbm[at(n, i, j)]) {
        dbm[at(n, i, j)] = b;
        if (contradicts(b, dbm[at(n, j, i)])) {
            return false;
        }
        dbm::touchClock(touched, i);
        dbm::touchClock(touched, j);
    }
    return true;
}

bool dbm_constrain_n(raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* constraints, size_t count)
{
    if (count == 0) {
        return true;
    }
    assert(n <= dbm::kMaxDimension);
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    Tightenings tightenings(n);
    for (size_t c = 0; c < count; ++c) {
        const auto [i, j, b] = constraints[c];
        assert(i < n && j < n);
        if (b < dbm[at(n, i, j)] && !tightenings.apply(dbm, n, i, j, b)) {
            return false;
        }
    }
    const bool nonEmpty = tightenings.close(dbm, n);
    TOLMAR_EXPENSIVE_ASSERT(!nonEmpty || dbm::internal::meetsClosureContract(dbm, n));
    return nonEmpty;
}

namespace {

// The entries of a row that other tightens, four at a time, as a lane mask.
inline unsigned tighterLanes(const raw_bound_t* row, const raw_bound_t* otherRow, uint32_t j)
{
    const __m128i mine = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
    const __m128i theirs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(otherRow + j));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(theirs, mine))));
}

}  // namespace

bool dbm_intersect(raw_bound_t* dbm, const raw_bound_t* other, uint32_t n)
{
    if (n <= 1) {
        return true;
    }
    assert(n <= dbm::kMaxDimension);
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(other, n));
    Tightenings tightenings(n);
    for (uint32_t i = 0; i < n; ++i) {
        raw_bound_t* row = dbm + at(n, i, 0);
        const raw_bound_t* otherRow = other + at(n, i, 0);
        // Groups of four entries find the few that tighten, in row-major order; a row whose
        // length is no multiple of four ends with a group over its last four entries, where
        // entries already taken from other are equal to it and not found again. Tightening
        // writes only its own entry, so the other entries of a group keep their verdict.
        for (uint32_t group = 0; group < n; group += 4) {
            uint32_t j = group;
            unsigned lanes = 0;
            if (n < 4) {
                for (uint32_t c = 0; c < n; ++c) {
                    lanes |= static_cast<unsigned>(otherRow[c] < row[c]) << c;
                }
                group = n;
            } else {
                j = std::min(group, n - 4);
                lanes = tighterLanes(row, otherRow, j);
            }
            for (; lanes != 0; lanes &= lanes - 1) {
                const uint32_t c = j + static_cast<uint32_t>(__builtin_ctz(lanes));
                if (!tightenings.apply(dbm, n, i, c, otherRow[c])) {
                    return false;
                }
            }
        }
    }
    const bool nonEmpty = tightenings.close(dbm, n);
    TOLMAR_EXPENSIVE_ASSERT(!nonEmpty || dbm::internal::meetsClosureContract(dbm, n));
    return nonEmpty;
}

namespace {

// True when the entrywise minimum of a and b (the unclosed intersection) has a negative
// cycle, that is when a and b share no valuation. Bellman-Ford from the reference clock over
// integer weights: a bound (c, strict) weighs c * (n + 1) - strict, so that a simple cycle
// (at most n edges, so at most n strict ones) weighs below 0 exactly when its bound sum is
// below <= 0. The distances live on the stack.
bool minimumHasNegativeCycle(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    auto* distance = static_cast<int64_t*>(alloca(sizeof(int64_t) * n));
    constexpr int64_t kUnreached = INT64_MAX;
    // No simple path weighs less than -(n - 1) * 2^30 * (n + 1) > -2^61; going below that
    // proves a negative cycle, and keeps every sum far from overflow.
    constexpr int64_t kFloor = -(int64_t{1} << 61);
    const int64_t scale = int64_t{n} + 1;
    distance[0] = 0;
    for (uint32_t j = 1; j < n; ++j) {
        distance[j] = kUnreached;
    }
    for (uint32_t pass = 0; pass < n; ++pass) {
        dbm::pollWorkWatch();
        bool changed = false;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t from = distance[i];
            if (from == kUnreached) {
                continue;
            }
            const raw_bound_t* rowA = a + at(n, i, 0);
            const raw_bound_t* rowB = b + at(n, i, 0);
            for (uint32_t j = 0; j < n; ++j) {
                const raw_bound_t e = std::min(rowA[j], rowB[j]);
                if (j == i || !isFinite(e)) {
                    continue;
                }
                const int64_t to = from + int64_t{dbm::constantOf(e)} * scale - (dbm::isStrict(e) ? 1 : 0);
                if (to < distance[j]) {
                    if (to < kFloor) {
                        return true;
                    }
                    distance[j] = to;
                    changed = true;
                }
            }
        }
        if (!changed) {
            return false;
        }
    }
    // Still improving after n passes: some cycle is negative.
    return true;
}

}  // namespace

// Largest dimension for which dbm_have_intersection copies a matrix onto the stack (64 KiB).
constexpr uint32_t kIntersectionCopyDimension = 128;

namespace {

// A bound of one contradicting the opposite bound of the other is the usual way two zones
// miss each other.
bool oppositeBoundsContradict(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    for (uint32_t i = 1; i < n; ++i) {
        for (uint32_t j = 0; j < i; ++j) {
            const raw_bound_t aij = a[at(n, i, j)];
            const raw_bound_t bij = b[at(n, i, j)];
            if ((isFinite(aij) && contradicts(aij, b[at(n, j, i)])) ||
                (isFinite(bij) && contradicts(bij, a[at(n, j, i)]))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool dbm_have_intersection(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    // Without contradicting opposite bounds the zones can still be disjoint through a longer
    // cycle (x1 <= x2 and x3 <= 1 in one, x2 <= x3 and x1 >= 2 in the other), so the answer
    // is exact only after a search for a negative cycle in the combined bounds. Up to a
    // moderate dimension the fastest search is intersecting a copy on the stack, with the
    // vectorised scan and closure: its tightenings meet every pair of contradicting opposite
    // bounds, in row-major order, and stop there. Beyond, the pairs first, then a search
    // without a copy.
    if (n <= 1) {
        return true;
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(a, n));
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(b, n));
    // When a lies within b, b tightens no entry of the copy below and a is the intersection:
    // a vectorised scan finds that, and leaves at the first entry of a above b. (Not when b
    // lies within a: then the closure of the copy decides, and with clamped entries at the
    // edge of the range it can find the copy empty.)
    if (dbm::internal::compareEntries(a + 1, b + 1, size_t{n} * n - 2, dbm::relation_subset) != 0) {
        return true;
    }
    if (n <= kIntersectionCopyDimension) {
        auto* copy = static_cast<raw_bound_t*>(alloca(sizeof(raw_bound_t) * n * n));
        std::memcpy(copy, a, sizeof(raw_bound_t) * n * n);
        return dbm_intersect(copy, b, n);
    }
    return !oppositeBoundsContradict(a, b, n) && !minimumHasNegativeCycle(a, b, n);
}

dbm::relation_t dbm_relation(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    if (n <= 1 || a == b) {
        return dbm::relation_equal;
    }
    // Entries 1 .. n*n - 2: the first and last entries are diagonal.
    return dbm::internal::compareEntries(a + 1, b + 1, size_t{n} * n - 2, dbm::relation_equal);
}

dbm::relation_t dbm_relation_located(const raw_bound_t* a, const raw_bound_t* b, uint32_t n,
                                     dbm::relation_witness_t& witness)
{
    const uint32_t cells = n * n;
    if (n <= 1 || a == b) {
        return dbm::relation_equal;
    }
    // Entries 1 .. n*n - 2, as dbm_relation compares them.
    uint32_t above = 0;
    uint32_t below = 0;
    const dbm::relation_t relation = dbm::internal::locateEntries(a + 1, b + 1, size_t{cells} - 2, &above, &below);
    if (relation == dbm::relation_different) {
        witness = {above + 1, below + 1};
    }
    return relation;
}

bool dbm_is_subset(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    return n <= 1 || a == b ||
           dbm::internal::compareEntries(a + 1, b + 1, size_t{n} * n - 2, dbm::relation_subset) != 0;
}

bool dbm_is_closed(const raw_bound_t* dbm, uint32_t n)
{
    if (n < 2) {
        return true;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (dbm[at(n, i, i)] < kLeZero) {
            return false;
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t i = 0; i < n; ++i) {
            const raw_bound_t toK = dbm[at(n, i, k)];
            if (!isFinite(toK)) {
                continue;
            }
            for (uint32_t j = 0; j < n; ++j) {
                const raw_bound_t fromK = dbm[at(n, k, j)];
                if (isFinite(fromK) && dbm::addFinite(toK, fromK) < dbm[at(n, i, j)]) {
                    return false;
                }
            }
        }
    }
    return true;
}

void dbm_convex_union(raw_bound_t* dbm, const raw_bound_t* other, uint32_t n)
{
    if (n < 2) {
        return;
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(other, n));
    const size_t last = size_t{n} * n - 1;
    for (size_t k = 1; k < last; ++k) {
        if (other[k] > dbm[k]) {
            dbm[k] = other[k];
        }
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}
