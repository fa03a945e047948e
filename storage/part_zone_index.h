// PartZoneIndex: the zones of one discrete part of the combined store side by side, each as
// its node and a sketch of its bounds, in the order of the part's nodes along their chain.
// A new zone's sketch tells it apart from most stored zones of a large part without reading
// their nodes or bounds: where a new zone is related to every stored zone of its part (the
// critical region of 6 processes: 47 on average, 98% of them incomparable), the walk reads
// the sketches in order, where the walk over the chain read a node, a restore-cache set and
// the cached bounds, each anywhere in memory.
//
// A sketch holds the entries 1 .. n*n - 2 of the row-major matrix (those dbm_relation
// compares), at most 64 of them, each clamped to 8 bits, in 16-byte chunks. Clamping keeps
// the order of two bounds or makes them equal, so a sketch entry of a zone above (below) the
// same entry of another's says that the bound itself is above (below): one entry above and
// one below make the zones incomparable, whatever the other bounds. The diagonal entries of
// closed zones, and the padding, are equal in every sketch and decide nothing. A sketch that
// holds every compared entry as it is, or as 127 for infinity (above every bound from -128 to
// 126, which are kept as they are), is exact: two exact sketches relate as their zones do,
// and a check relates through them without reading the stored zone. Nearly every zone has
// an infinite bound (a clock or a difference without upper bound); the critical region of 6
// processes has no other bound beyond 8 bits, and so no stored zone read by a check.
//
// The chain of a part is reversed when the store's table grows (its buckets are rebuilt
// from their heads). The index keeps its order and a store-wide flag says which end is the
// chain's head; nodes join at the head end.
//
// PartZoneIndexes finds the index of a part by its location and integer handles in an open
// table (linear probing by the node hash, at most half full), one probe where a node-based
// map read a bucket and a node.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/open_table.h"
#include "zones/bound.h"
#include "zones/constraint.h"

#include "zones/internal/relax.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace storage {

// The sketches of zones of one dimension.
class PartZoneSketcher
{
public:
    static constexpr size_t chunkBytes = 16;
    static constexpr size_t maxChunks = 4;

    // For zones of dimension d >= 2.
    explicit PartZoneSketcher(uint32_t d)
        : dim(d),
          entries(std::min<size_t>(size_t{d} * d - 2, chunkBytes * maxChunks)),
          chunks((entries + chunkBytes - 1) / chunkBytes),
          whole(holdsEveryEntry(d))
    {
        assert(d >= 2);
    }

    uint32_t dimension() const { return dim; }
    // The bytes of one sketch.
    size_t bytes() const { return chunks * chunkBytes; }
    // Whether the sketches hold every entry dbm_relation compares (d <= 8).
    bool holdsEveryEntry() const { return whole; }
    static bool holdsEveryEntry(uint32_t d) { return size_t{d} * d - 2 <= chunkBytes * maxChunks; }

    // Writes the sketch of the closed d x d matrix to out (bytes() of them, 16-aligned).
    // True when the sketch is exact: it holds every entry that dbm_relation compares, none
    // clamped but infinity's, so that two exact sketches relate as their zones do (relation).
    bool sketch(const dbm::raw_bound_t* matrix, int8_t* out) const
    {
#if defined(__x86_64__)
        if (entries >= wideEntries && dbm::internal::wideRelaxation) {
            const bool clamped = sketchWide(matrix + 1, out);
            return whole && !clamped;
        }
#endif
        const dbm::raw_bound_t* from = matrix + 1;
        size_t k = 0;
        bool clamped = false;
#if defined(__SSE2__)
        // Saturating packs clamp: 32 to 16 bits, then 16 to 8.
        __m128i outside = _mm_setzero_si128();
        const __m128i top = _mm_set1_epi32(INT8_MAX - 1);
        const __m128i bottom = _mm_set1_epi32(INT8_MIN);
        const __m128i infinity = _mm_set1_epi32(dbm::kInfinity);
        const auto chunk = [&](size_t at) {
            __m128i part[4];
#pragma GCC unroll 4
            for (size_t q = 0; q < 4; ++q) {
                part[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 4 * q));
                const __m128i above =
                    _mm_andnot_si128(_mm_cmpeq_epi32(part[q], infinity), _mm_cmpgt_epi32(part[q], top));
                outside = _mm_or_si128(outside, _mm_or_si128(above, _mm_cmplt_epi32(part[q], bottom)));
            }
            return _mm_packs_epi16(_mm_packs_epi32(part[0], part[1]), _mm_packs_epi32(part[2], part[3]));
        };
        for (; k + chunkBytes <= entries; k += chunkBytes) {
            _mm_store_si128(reinterpret_cast<__m128i*>(out + k), chunk(k));
        }
        if (k < entries && entries >= chunkBytes) {
            // The last entries as the chunk that ends with them, over the padding zeroed
            // first: the entries it shares with the chunk before get the bytes they have.
            _mm_store_si128(reinterpret_cast<__m128i*>(out + bytes() - chunkBytes), _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + entries - chunkBytes), chunk(entries - chunkBytes));
            k = bytes();
        }
        clamped = _mm_movemask_epi8(outside) != 0;
#endif
        for (; k < entries; ++k) {
            clamped |= (from[k] > INT8_MAX - 1 && from[k] != dbm::kInfinity) || from[k] < INT8_MIN;
            out[k] = static_cast<int8_t>(std::clamp<dbm::raw_bound_t>(from[k], INT8_MIN, INT8_MAX));
        }
        for (; k < bytes(); ++k) {
            out[k] = 0;
        }
        return whole && !clamped;
    }

    // The closed d x d matrix of an exact sketch (that sketch() wrote from it): its entries
    // as they are, 127 as infinity, and the corner entries of the diagonal, which the sketch
    // leaves out, at <= 0.
    void unsketch(const int8_t* sketch, dbm::raw_bound_t* matrix) const
    {
        assert(whole);
        matrix[0] = dbm::kLeZero;
        size_t k = 0;
#if defined(__x86_64__)
        if (entries >= 8 && dbm::internal::wideRelaxation) {
            k = unsketchWide(sketch, matrix + 1);
        }
#endif
        for (; k < entries; ++k) {
            matrix[k + 1] = sketch[k] == INT8_MAX ? dbm::kInfinity : dbm::raw_bound_t{sketch[k]};
        }
        matrix[entries + 1] = dbm::kLeZero;
    }

    // The 16-byte chunks of a sketch, 1 to 4.
    size_t chunkCount() const
    {
        return chunks;
    }

    // The signature of a sketch: bit e set when entry e is above 1 (the bound admits a
    // difference above 0). Sketches in order have their signatures in order: when each of
    // two signatures has a bit the other lacks, the sketches and their zones are
    // incomparable (incomparableSignatures). Eight bytes tell apart most zones of a part
    // that their sketches do (the critical region of 6 processes: the scans compare the
    // sketches of 7% of the slots they pass).
    uint64_t signature(const int8_t* sketch) const
    {
        uint64_t bits = 0;
        for (size_t c = 0; c < chunks; ++c) {
#if defined(__SSE2__)
            const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(sketch + c * chunkBytes));
            bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(x, _mm_set1_epi8(1))))}
                    << (c * chunkBytes);
#else
            for (size_t e = 0; e < chunkBytes; ++e) {
                bits |= uint64_t{sketch[c * chunkBytes + e] > 1} << (c * chunkBytes + e);
            }
#endif
        }
        return bits;
    }
    static bool incomparableSignatures(uint64_t a, uint64_t b)
    {
        return (a & ~b) != 0 && (b & ~a) != 0;
    }

    // True when some entry of sketch a (of Chunks chunks) is above the same entry of b and
    // another below it: the zones of a and b are incomparable (neither includes the other).
    // False says nothing.
    template <size_t Chunks>
    static bool incomparable(const int8_t* a, const int8_t* b)
    {
        bool above = false;
        bool below = false;
        compare<Chunks>(a, b, above, below);
        return above && below;
    }

    // The relation of two exact sketches, which is their zones' (dbm_relation of a to b).
    dbm::relation_t relation(const int8_t* a, const int8_t* b) const
    {
        bool above = false;
        bool below = false;
        switch (chunks) {
        case 1: compare<1>(a, b, above, below); break;
        case 2: compare<2>(a, b, above, below); break;
        case 3: compare<3>(a, b, above, below); break;
        default: compare<4>(a, b, above, below); break;
        }
        if (above) {
            return below ? dbm::relation_different : dbm::relation_superset;
        }
        return below ? dbm::relation_subset : dbm::relation_equal;
    }

private:
#if defined(__x86_64__)
    // The entries of one 8-lane step.
    static constexpr size_t wideEntries = 32;

    // The entries of unsketch() eight a step, the last step overlapping the one before; the
    // entries written (all of them).
    [[gnu::target("avx2")]] size_t unsketchWide(const int8_t* sketch, dbm::raw_bound_t* to) const
    {
        const __m256i top = _mm256_set1_epi32(INT8_MAX);
        const __m256i infinity = _mm256_set1_epi32(dbm::kInfinity);
        for (size_t k = 0;; k += 8) {
            const size_t at = std::min(k, entries - 8);
            const __m256i eight = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sketch + at)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at),
                                _mm256_blendv_epi8(eight, infinity, _mm256_cmpeq_epi32(eight, top)));
            if (at + 8 == entries) {
                return entries;
            }
        }
    }

    // The sketch of from[0 .. entries) in 8-lane steps of 32 entries (at least one), as
    // sketch() writes it; true when an entry was clamped. The 4-lane loop packed each chunk
    // of 16 entries apart and took a quarter of a successor check's sketching.
    [[gnu::target("avx2")]] bool sketchWide(const dbm::raw_bound_t* from, int8_t* out) const
    {
        __m256i outside = _mm256_setzero_si256();
        size_t k = 0;
        for (; k + wideEntries <= entries; k += wideEntries) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), packWide(from + k, outside));
        }
        if (k < entries) {
            // The last entries as the step that ends with them, over the padding zeroed
            // first: the entries it shares with the step before get the bytes they have.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + bytes() - wideEntries), _mm256_setzero_si256());
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + entries - wideEntries),
                                packWide(from + entries - wideEntries, outside));
        }
        const __m256i inside = _mm256_set1_epi32(INT8_MAX - 1 - INT8_MIN);
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(outside, inside), inside)) != -1;
    }

    // The 32 bytes of from[0 .. 32), each clamped to 8 bits. Each finite entry plus 128,
    // unsigned (wrapping), goes into the lane-wise maximum outside: above 254 when some entry
    // lies outside [-128, 126].
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i packWide(const dbm::raw_bound_t* from,
                                                                               __m256i& outside)
    {
        const __m256i bottom = _mm256_set1_epi32(INT8_MIN);
        const __m256i infinity = _mm256_set1_epi32(dbm::kInfinity);
        __m256i part[4];
#pragma GCC unroll 4
        for (size_t q = 0; q < 4; ++q) {
            part[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8 * q));
            const __m256i above =
                _mm256_andnot_si256(_mm256_cmpeq_epi32(part[q], infinity), _mm256_sub_epi32(part[q], bottom));
            outside = _mm256_max_epu32(outside, above);
        }
        // The packs work within 128-bit halves: the 4-entry groups come out as entries
        // 0, 8, 16, 24, 4, 12, 20, 28 and go back in order.
        const __m256i packed =
            _mm256_packs_epi16(_mm256_packs_epi32(part[0], part[1]), _mm256_packs_epi32(part[2], part[3]));
        return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
#endif

    // Whether some entry of sketch a is above the same entry of b, and whether one is below.
    template <size_t Chunks>
    static void compare(const int8_t* a, const int8_t* b, bool& isAbove, bool& isBelow)
    {
        static_assert(Chunks >= 1 && Chunks <= maxChunks);
#if defined(__SSE2__)
        __m128i above = _mm_setzero_si128();
        __m128i below = _mm_setzero_si128();
        for (size_t k = 0; k < Chunks * chunkBytes; k += chunkBytes) {
            const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a + k));
            const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b + k));
            above = _mm_or_si128(above, _mm_cmpgt_epi8(x, y));
            below = _mm_or_si128(below, _mm_cmpgt_epi8(y, x));
        }
        isAbove = _mm_movemask_epi8(above) != 0;
        isBelow = _mm_movemask_epi8(below) != 0;
#else
        for (size_t k = 0; k < Chunks * chunkBytes; ++k) {
            isAbove |= a[k] > b[k];
            isBelow |= a[k] < b[k];
        }
#endif
    }

private:
    uint32_t dim;
    size_t entries;
    size_t chunks;
    bool whole;  // every entry dbm_relation compares is in the sketch
};

// The slots of one part: a double-ended array (nodes join at either end, as the chain's
// head lies) of nodes and, apart, their sketches. A removed node leaves a dead slot, so that
// a walk keeps its place: no node, and a sketch that nearly every probe finds incomparable
// (its first entry at the top, its second at the bottom: a probe would need the same
// extreme there). Dead slots go when a push finds a quarter as many dead slots as live ones
// (with half as many, the critical region of 6 processes peaked 170 KiB higher).
template <typename Node>
class PartZoneIndex
{
public:
    explicit PartZoneIndex(uint32_t dimension) : sketcher(dimension), stride(sketcher.bytes()) {}

    const PartZoneSketcher& sketches() const { return sketcher; }
    uint32_t dimension() const { return sketcher.dimension(); }
    // The slots, dead ones included.
    size_t size() const { return last - first; }
    // The nodes.
    size_t live() const { return size() - dead; }
    // The node of slot k, null when the slot is dead.
    Node* node(size_t k) const { return reinterpret_cast<Node*>(nodes[first + k] & ~exactBit); }
    // Whether the sketch of slot k is exact (PartZoneSketcher::sketch).
    bool exact(size_t k) const { return (nodes[first + k] & exactBit) != 0; }
    const int8_t* sketch(size_t k) const { return bytes + (first + k) * stride; }

    // Adds node with the zone matrix at the front or the back; true when its sketch is exact.
    // Dead slots at the joining end go first: no walk is under way, and their room takes the
    // node without a regrow (the critical region of 5 processes: a fifth fewer regrows).
    bool pushFront(Node* node, const dbm::raw_bound_t* matrix)
    {
        while (first != last && nodes[first] == 0) {
            ++first;
            --dead;
        }
        if (first == 0 || 4 * dead > live()) {
            regrow(Room::front);
        }
        --first;
        return put(first, node, matrix);
    }
    bool pushBack(Node* node, const dbm::raw_bound_t* matrix)
    {
        while (last != first && nodes[last - 1] == 0) {
            --last;
            --dead;
        }
        if (last == capacity || 4 * dead > live()) {
            regrow(Room::back);
        }
        return put(last++, node, matrix);
    }
    // Slot k (live) dies.
    void kill(size_t k)
    {
        assert(node(k) != nullptr);
        nodes[first + k] = 0;
        int8_t* sketch = &bytes[(first + k) * stride];
        std::memset(sketch, 0, stride);
        sketch[0] = INT8_MAX;
        sketch[1] = INT8_MIN;
        signatures[first + k] = sketcher.signature(sketch);
        ++dead;
    }
    static constexpr size_t none = SIZE_MAX;
    // A new zone's sketch with its signature, which a walk that scans again after each slot
    // it relates computes once.
    struct Probe
    {
        const int8_t* sketch;
        uint64_t signature;
    };
    Probe probe(const int8_t* sketch) const { return {sketch, sketcher.signature(sketch)}; }
    // The first slot from k on (the last from k down, for scanBackward) whose zone the
    // sketch probe does not tell incomparable; size() (none) when there is none. Dead slots
    // may come too.
    size_t scanForward(const Probe& probe, size_t k) const { return scan<true>(probe, k); }
    size_t scanBackward(const Probe& probe, size_t k) const { return scan<false>(probe, k); }
    size_t scanForward(const int8_t* sketch, size_t k) const { return scan<true>(probe(sketch), k); }
    size_t scanBackward(const int8_t* sketch, size_t k) const { return scan<false>(probe(sketch), k); }

    // The slot of node, or size() when it has none.
    size_t find(const Node* node) const
    {
        size_t k = 0;
#if defined(__x86_64__)
        if (dbm::internal::wideRelaxation) {
            k = findWide(node);
        }
#endif
        while (k < size() && this->node(k) != node) {
            ++k;
        }
        return k;
    }
    // The node of the live slot next to slot k towards the front (towards the back when
    // backwards), null when there is none.
    Node* neighbour(size_t k, bool backwards) const
    {
        if (backwards) {
            while (++k < size()) {
                if (Node* found = node(k)) {
                    return found;
                }
            }
        } else {
            while (k-- > 0) {
                if (Node* found = node(k)) {
                    return found;
                }
            }
        }
        return nullptr;
    }

private:
    template <bool Forward>
    size_t scan(const Probe& probe, size_t k) const
    {
        switch (sketcher.chunkCount()) {
        case 1: return scanChunks<Forward, 1>(probe, k);
        case 2: return scanChunks<Forward, 2>(probe, k);
        case 3: return scanChunks<Forward, 3>(probe, k);
        default: return scanChunks<Forward, 4>(probe, k);
        }
    }
    template <bool Forward, size_t Chunks>
    size_t scanChunks(const Probe& from, size_t k) const
    {
        // The signatures are read in order (four at a time where the processor has AVX2),
        // and the sketches of the few slots whose signatures cannot tell; the probe stays in
        // registers.
        const size_t count = size();
        if (Forward ? k >= count : k == none) {
            return Forward ? count : none;
        }
        const int8_t* probe = from.sketch;
        const uint64_t mark = from.signature;
        const uint64_t* signature = &signatures[first];
#if defined(__x86_64__)
        const bool wide = dbm::internal::wideRelaxation;
#else
        const bool wide = false;
#endif
#if defined(__SSE2__)
        __m128i mine[Chunks];
#pragma GCC unroll 4
        for (size_t c = 0; c < Chunks; ++c) {
            mine[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(probe + c * PartZoneSketcher::chunkBytes));
        }
#endif
        for (;;) {
#if defined(__x86_64__)
            if (wide) {
                k = Forward ? skipForwardWide(mark, signature, k, count) : skipBackwardWide(mark, signature, k);
                if (Forward ? k == count : k == none) {
                    return k;
                }
            }
#endif
            if (wide || !PartZoneSketcher::incomparableSignatures(mark, signature[k])) {
                const int8_t* at = sketch(k);
#if defined(__SSE2__)
                __m128i above = _mm_setzero_si128();
                __m128i below = _mm_setzero_si128();
#pragma GCC unroll 4
                for (size_t c = 0; c < Chunks; ++c) {
                    const __m128i theirs =
                        _mm_load_si128(reinterpret_cast<const __m128i*>(at + c * PartZoneSketcher::chunkBytes));
                    above = _mm_or_si128(above, _mm_cmpgt_epi8(mine[c], theirs));
                    below = _mm_or_si128(below, _mm_cmpgt_epi8(theirs, mine[c]));
                }
                if (_mm_movemask_epi8(above) == 0 || _mm_movemask_epi8(below) == 0) {
                    return k;
                }
#else
                if (!PartZoneSketcher::incomparable<Chunks>(probe, at)) {
                    return k;
                }
#endif
            }
            if constexpr (Forward) {
                if (++k == count) {
                    return count;
                }
            } else {
                if (k-- == 0) {
                    return none;
                }
            }
        }
    }

#if defined(__x86_64__)
    // Whether each of four signatures from s may belong to a zone comparable with mark's (a
    // lane mask): neither has a bit the other lacks.
    [[gnu::target("avx2")]] static int comparableLanes(__m256i mark, const uint64_t* s)
    {
        const __m256i theirs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i onlyMine = _mm256_cmpeq_epi64(_mm256_andnot_si256(theirs, mark), zero);
        const __m256i onlyTheirs = _mm256_cmpeq_epi64(_mm256_andnot_si256(mark, theirs), zero);
        return _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(onlyMine, onlyTheirs)));
    }
    // The first slot from k on (below count) whose signature does not tell it incomparable
    // with mark, count when there is none.
    [[gnu::target("avx2")]] static size_t skipForwardWide(uint64_t mark, const uint64_t* signature, size_t k,
                                                          size_t count)
    {
        const __m256i marks = _mm256_set1_epi64x(static_cast<long long>(mark));
        for (; k + 4 <= count; k += 4) {
            if (const int lanes = comparableLanes(marks, signature + k); lanes != 0) {
                return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(lanes)));
            }
        }
        while (k < count && PartZoneSketcher::incomparableSignatures(mark, signature[k])) {
            ++k;
        }
        return k;
    }
    // The last slot from k down, none when there is none.
    [[gnu::target("avx2")]] static size_t skipBackwardWide(uint64_t mark, const uint64_t* signature, size_t k)
    {
        const __m256i marks = _mm256_set1_epi64x(static_cast<long long>(mark));
        for (; k != none && k >= 3; k -= 4) {
            if (const int lanes = comparableLanes(marks, signature + k - 3); lanes != 0) {
                return k - 3 + static_cast<size_t>(31 - __builtin_clz(static_cast<unsigned>(lanes)));
            }
        }
        while (k != none && PartZoneSketcher::incomparableSignatures(mark, signature[k])) {
            --k;
        }
        return k;
    }
    // The slot of node when it lies in the first size() / 4 * 4 slots, else the slot from
    // which find() goes on one by one: four slots a step (a restore looks for its node among
    // a hundred slots and more).
    [[gnu::target("avx2")]] size_t findWide(const Node* node) const
    {
        const __m256i wanted = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(node)));
        const __m256i addresses = _mm256_set1_epi64x(static_cast<long long>(~exactBit));
        size_t k = 0;
        for (; k + 4 <= size(); k += 4) {
            const __m256i four = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&nodes[first + k]));
            const int hits =
                _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(four, addresses), wanted)));
            if (hits != 0) {
                return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
            }
        }
        return k;
    }
#endif

    bool put(size_t at, Node* node, const dbm::raw_bound_t* matrix)
    {
        const auto address = reinterpret_cast<uintptr_t>(node);
        assert(address != 0 && (address & exactBit) == 0);
        const bool exact = sketcher.sketch(matrix, &bytes[at * stride]);
        nodes[at] = address | (exact ? exactBit : 0);
        signatures[at] = sketcher.signature(&bytes[at * stride]);
        return exact;
    }
    enum class Room { front, back };
    // The live slots in order, with room for an eighth more (and at least two) on the side
    // that nodes join: a part gains nodes at one end for as long as the table does not grow.
    void regrow(Room side)
    {
        const size_t count = live();
        const size_t room = count + count / 8 + 2;
        if (room <= capacity && capacity <= room + room / 4) {
            // The block has the room (dead slots, or the other end's): no allocation.
            compact(side);
            return;
        }
        // One block: the sketches, then the nodes and the signatures (a part of a few zones
        // regrows every insert or two, and three blocks took three allocations and frees).
        // Left as it comes: only the slots from first to last are ever read, and each is
        // written first (zeroing the room cost as much as the copy). The sketches are
        // 16-aligned, as the allocation of new[] is, and so are the words after them (a
        // stride is whole chunks).
        auto moreBlock = std::make_unique_for_overwrite<int8_t[]>(room * (stride + 2 * sizeof(uint64_t)));
        int8_t* moreBytes = moreBlock.get();
        auto* moreNodes = reinterpret_cast<uintptr_t*>(moreBytes + room * stride);
        auto* moreSignatures = reinterpret_cast<uint64_t*>(moreNodes + room);
        const size_t start = side == Room::front ? room - count : 0;
        size_t to = start;
        // Runs of live slots, each in one copy per array.
        forEachRun<false>([&](size_t k, size_t end) {
            std::copy(&nodes[k], &nodes[end], &moreNodes[to]);
            std::copy(&signatures[k], &signatures[end], &moreSignatures[to]);
            std::memcpy(&moreBytes[to * stride], &bytes[k * stride], (end - k) * stride);
            to += end - k;
        });
        block = std::move(moreBlock);
        bytes = moreBytes;
        nodes = moreNodes;
        signatures = moreSignatures;
        capacity = room;
        first = start;
        last = start + count;
        dead = 0;
    }

    // f(begin, end) for each run [begin, end) of live slots, from the front or from the back.
    template <bool FromBack, typename F>
    void forEachRun(F f) const
    {
        size_t k = FromBack ? last : first;
        while (k != (FromBack ? first : last)) {
            const size_t near = FromBack ? k - 1 : k;
            if (nodes[near] == 0) {
                k = FromBack ? k - 1 : k + 1;
                continue;
            }
            // The run's other end.
            size_t far = k;
            if constexpr (FromBack) {
                while (far > first && nodes[far - 1] != 0) {
                    --far;
                }
                f(far, k);
            } else {
                while (far < last && nodes[far] != 0) {
                    ++far;
                }
                f(k, far);
            }
            k = far;
        }
    }
    // The live slots in order within the block, against its end on the side that nodes join
    // (the back for Room::front): runs move towards that end, the nearest first.
    void compact(Room side)
    {
        const auto move = [&](size_t to, size_t from, size_t count) {
            if (to != from) {
                std::memmove(&nodes[to], &nodes[from], count * sizeof(nodes[0]));
                std::memmove(&signatures[to], &signatures[from], count * sizeof(signatures[0]));
                std::memmove(&bytes[to * stride], &bytes[from * stride], count * stride);
            }
        };
        size_t to = side == Room::front ? capacity : 0;
        if (side == Room::front) {
            forEachRun<true>([&](size_t begin, size_t end) {
                to -= end - begin;
                move(to, begin, end - begin);
            });
            first = to;
            last = capacity;
        } else {
            forEachRun<false>([&](size_t begin, size_t end) {
                move(to, begin, end - begin);
                to += end - begin;
            });
            first = 0;
            last = to;
        }
        dead = 0;
    }

    PartZoneSketcher sketcher;
    size_t stride;
    // The block of the three arrays (regrow).
    std::unique_ptr<int8_t[]> block;
    int8_t* bytes = nullptr;
    // The nodes' addresses, exactBit set where the sketch is exact; 0 in a dead slot.
    static constexpr uintptr_t exactBit = 1;
    uintptr_t* nodes = nullptr;
    // Beside each node, the signature of its sketch (PartZoneSketcher::signature).
    uint64_t* signatures = nullptr;
    size_t capacity = 0;
    size_t first = 0;
    size_t last = 0;
    size_t dead = 0;
};

// The indexes of the parts, by their location and integer handles and the nodes' hash: an
// OpenTable (base/open_table.h) of slots that own their index, at most half full, erased by
// backward shift.
template <typename Node>
class PartZoneIndexes
{
public:
    using Index = PartZoneIndex<Node>;

    PartZoneIndexes() = default;
    PartZoneIndexes(const PartZoneIndexes&) = delete;
    PartZoneIndexes& operator=(const PartZoneIndexes&) = delete;
    ~PartZoneIndexes() { clear(); }

    bool empty() const { return table.empty(); }
    size_t size() const { return table.size(); }
    // Drops every index.
    void clear()
    {
        table.forEach([](const Slot& slot) { delete slot.index; });
        table.clear();
    }

    // f(index) for every index.
    template <typename F>
    void forEach(F f) const
    {
        table.forEach([&f](const Slot& slot) { f(*slot.index); });
    }
    // The index of the part, null when it has none.
    Index* find(uint64_t locations, uint64_t integers, uint32_t hash) const
    {
        const Slot* slot = table.find(hash, isPart(locations, integers));
        return slot == nullptr ? nullptr : slot->index;
    }
    // A new index of dimension d for the part, which has none.
    Index& add(uint64_t locations, uint64_t integers, uint32_t hash, uint32_t d)
    {
        assert(find(locations, integers, hash) == nullptr);
        auto* index = new Index(d);
        table.insert(hash, Slot{locations, integers, hash, index});
        return *index;
    }
    // Drops the index of the part, which has one.
    void erase(uint64_t locations, uint64_t integers, uint32_t hash)
    {
        Slot* slot = table.find(hash, isPart(locations, integers));
        assert(slot != nullptr);
        delete slot->index;
        table.erase(slot);
    }

private:
    struct Slot
    {
        uint64_t locations;
        uint64_t integers;
        uint32_t hash;
        Index* index;  // owned; null: the slot is vacant
    };
    struct Slots
    {
        using Slot = PartZoneIndexes::Slot;
        static constexpr base::TableShape shape{base::Spread::fibonacci64, 64, {1, 2}, base::Deletion::backwardShift};

        static bool isVacant(const Slot& slot) { return slot.index == nullptr; }
        static uint64_t hashOf(const Slot& slot) { return slot.hash; }
    };
    static auto isPart(uint64_t locations, uint64_t integers)
    {
        return [locations, integers](const Slot& slot) {
            return slot.locations == locations && slot.integers == integers;
        };
    }

    base::OpenTable<Slots> table;
};

}  // namespace storage
