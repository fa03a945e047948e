// The inner loop of every closure: relaxing row r of a DBM through pivot clock k,
//   D[r][c] := min(D[r][c], D[r][k] (+) D[k][c])   for every c with D[k][c] finite,
// four 32-bit lanes at a time, or eight where the processor has AVX2 (rows shorter than four
// entry by entry). Both paths compute
// the exact sum; a sum at or above infinity changes nothing and one below INT32_MIN gives
// INT32_MIN, so the vector path is bit-identical to relaxEntry on every input, including
// sums that leave 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zones/bound.h"

namespace dbm::internal {

// One entry of the relaxation; m must be finite. A sum at or above infinity is infinite
// and never replaces an entry; one below INT32_MIN is INT32_MIN.
inline raw_bound_t relaxEntry(raw_bound_t d, raw_bound_t m, raw_bound_t k)
{
    if (isInfinite(k)) {
        return d;
    }
    const int64_t s = int64_t{m} + int64_t{k} - ((m | k) & 1);
    if (s >= kInfinity || s >= d) {
        return d;
    }
    return s < INT32_MIN ? INT32_MIN : static_cast<raw_bound_t>(s);
}

// Vectors of 4 (SSE2, every x86-64) or 8 (AVX2) 32-bit lanes.
template <uint32_t Lanes>
struct Vector;
template <>
struct Vector<4>
{
    using type = int32_t __attribute__((vector_size(16)));
    using unsigned_type = uint32_t __attribute__((vector_size(16)));
    // May alias the lane vectors, which anyLane reads through it.
    using word_type = uint64_t __attribute__((vector_size(16), may_alias));
};
template <>
struct Vector<8>
{
    using type = int32_t __attribute__((vector_size(32)));
    using unsigned_type = uint32_t __attribute__((vector_size(32)));
    using word_type = uint64_t __attribute__((vector_size(32), may_alias));
};

// Vectors go by reference: the helpers are compiled outside AVX2 functions, where passing
// an AVX vector by value would have no agreed calling convention (they are always inlined).
template <class V>
[[gnu::always_inline]] inline void loadLanes(V& v, const raw_bound_t* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline void storeLanes(raw_bound_t* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// The relaxed values of a row's entries d through the pivot's k; each lane depends on its
// own column only.
//
// a (+) b is ((a & ~1) + (b & ~1)) | (a & b & 1): one addition of two even values. With
// m >= 0 the sum is finite exactly when k & ~1 is below limit = infinity - (m & ~1), which
// also rules out upward overflow and an infinite k; with m < 0 only downward overflow is
// possible, exactly when k & ~1 is below limit = INT32_MIN - (m & ~1), and the entry then
// becomes INT32_MIN.
template <uint32_t Lanes, bool NegativeM, class V = typename Vector<Lanes>::type>
[[gnu::always_inline]] inline void relaxVector(V& out, const V& d, const V& k, const V& mEven, const V& mOdd,
                                               const V& limit)
{
    using U = typename Vector<Lanes>::unsigned_type;
    const V kEven = k & ~1;
    const V t = (V)((U)mEven + (U)kEven);
    V s = t | (k & mOdd);
    V take;
    if constexpr (NegativeM) {
        const V under = kEven < limit;
        s ^= (s ^ INT32_MIN) & under;
        take = (k < kInfinity) & (s < d);
    } else {
        take = (kEven < limit) & (s < d);
    }
    out = d ^ ((d ^ s) & take);
}

// The same on the entries from column c of a row and its pivot.
template <uint32_t Lanes, bool NegativeM, class V = typename Vector<Lanes>::type>
[[gnu::always_inline]] inline void relaxLanes(V& out, const raw_bound_t* row, const raw_bound_t* pivot, uint32_t c,
                                              const V& mEven, const V& mOdd, const V& limit)
{
    V k;
    V d;
    loadLanes(k, pivot + c);
    loadLanes(d, row + c);
    relaxVector<Lanes, NegativeM>(out, d, k, mEven, mOdd, limit);
}

// Full vectors from column 0; a row whose length is no multiple of the vector ends with
// one vector over its last entries. That vector is computed before the loop stores
// anything and stored after it, so the entries it shares with the last full vector get the
// same values twice (lanes are independent), and no load waits on an overlapping store.
// The row must have at least Lanes entries.
template <uint32_t Lanes, bool NegativeM>
[[gnu::always_inline]] inline void relaxRowLanes(raw_bound_t* row, const raw_bound_t* pivot, raw_bound_t m, uint32_t n)
{
    using V = typename Vector<Lanes>::type;
    const int64_t start = NegativeM ? int64_t{INT32_MIN} : int64_t{kInfinity};
    const V mEven = V{} + (m & ~1);
    const V mOdd = V{} + (m & 1);
    const V limit = V{} + static_cast<int32_t>(start - (m & ~1));
    const uint32_t full = n & ~(Lanes - 1);
    V result;
    if (full == n) {
        for (uint32_t c = 0; c < n; c += Lanes) {
            relaxLanes<Lanes, NegativeM>(result, row, pivot, c, mEven, mOdd, limit);
            storeLanes(row + c, result);
        }
        return;
    }
    V tail;
    relaxLanes<Lanes, NegativeM>(tail, row, pivot, n - Lanes, mEven, mOdd, limit);
    for (uint32_t c = 0; c < full; c += Lanes) {
        relaxLanes<Lanes, NegativeM>(result, row, pivot, c, mEven, mOdd, limit);
        storeLanes(row + c, result);
    }
    storeLanes(row + n - Lanes, tail);
}

// Relaxes a row of n entries through a pivot row with m = D[r][k], which must be finite,
// with vectors of at most Lanes lanes. The 8-lane form must run inside an AVX2 function.
template <uint32_t Lanes = 4>
[[gnu::always_inline]] inline void relaxRow(raw_bound_t* row, const raw_bound_t* pivot, raw_bound_t m, uint32_t n)
{
    if (n < Lanes) {
        if constexpr (Lanes > 4) {
            relaxRow<Lanes / 2>(row, pivot, m, n);
        } else {
            for (uint32_t c = 0; c < n; ++c) {
                row[c] = relaxEntry(row[c], m, pivot[c]);
            }
        }
    } else if (m < 0) {
        relaxRowLanes<Lanes, true>(row, pivot, m, n);
    } else {
        relaxRowLanes<Lanes, false>(row, pivot, m, n);
    }
}

// Relaxes row r of D (dimension n) through clock k; nothing when D[r][k] is infinite.
template <uint32_t Lanes = 4>
[[gnu::always_inline]] inline void relaxRowThrough(raw_bound_t* dbm, uint32_t n, uint32_t r, uint32_t k)
{
    const raw_bound_t m = dbm[size_t{r} * n + k];
    if (isFinite(m)) {
        relaxRow<Lanes>(dbm + size_t{r} * n, dbm + size_t{k} * n, m, n);
    }
}

// Whether closures use 8-lane vectors: set at start-up when the processor has AVX2. Before
// that (static initialisation) it is false and closures take 4 lanes, which give the same
// results. Each closure exists as a template on the lane count and, for 8 lanes, an
// instance compiled inside an AVX2 function.
extern bool wideRelaxation;

}  // namespace dbm::internal
