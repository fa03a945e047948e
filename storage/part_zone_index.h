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
// closed zones, and the padding, are equal in every sketch and decide nothing.
//
// The chain of a part is reversed when the store's table grows (its buckets are rebuilt
// from their heads). The index keeps its order and a store-wide flag says which end is the
// chain's head; nodes join at the head end.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zones/bound.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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
          chunks((entries + chunkBytes - 1) / chunkBytes)
    {
        assert(d >= 2);
    }

    uint32_t dimension() const { return dim; }
    // The bytes of one sketch.
    size_t bytes() const { return chunks * chunkBytes; }

    // Writes the sketch of the closed d x d matrix to out (bytes() of them, 16-aligned).
    void sketch(const dbm::raw_bound_t* matrix, int8_t* out) const
    {
        const dbm::raw_bound_t* from = matrix + 1;
        size_t k = 0;
#if defined(__SSE2__)
        // Saturating packs clamp: 32 to 16 bits, then 16 to 8.
        for (; k + chunkBytes <= entries; k += chunkBytes) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k + 4));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k + 8));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k + 12));
            const __m128i packed = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + k), packed);
        }
#endif
        for (; k < entries; ++k) {
            out[k] = static_cast<int8_t>(std::clamp<dbm::raw_bound_t>(from[k], INT8_MIN, INT8_MAX));
        }
        for (; k < bytes(); ++k) {
            out[k] = 0;
        }
    }

    // The 16-byte chunks of a sketch, 1 to 4.
    size_t chunkCount() const { return chunks; }

    // True when some entry of sketch a (of Chunks chunks) is above the same entry of b and
    // another below it: the zones of a and b are incomparable (neither includes the other).
    // False says nothing.
    template <size_t Chunks>
    static bool incomparable(const int8_t* a, const int8_t* b)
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
        return _mm_movemask_epi8(above) != 0 && _mm_movemask_epi8(below) != 0;
#else
        bool isAbove = false;
        bool isBelow = false;
        for (size_t k = 0; k < Chunks * chunkBytes; ++k) {
            isAbove |= a[k] > b[k];
            isBelow |= a[k] < b[k];
        }
        return isAbove && isBelow;
#endif
    }

private:
    uint32_t dim;
    size_t entries;
    size_t chunks;
};

// The slots of one part: a double-ended array (nodes join at either end, as the chain's
// head lies) of nodes and, apart, their sketches; erase keeps the order.
template <typename Node>
class PartZoneIndex
{
public:
    explicit PartZoneIndex(uint32_t dimension) : sketcher(dimension), stride(sketcher.bytes()) {}

    const PartZoneSketcher& sketches() const { return sketcher; }
    uint32_t dimension() const { return sketcher.dimension(); }
    size_t size() const { return last - first; }
    bool empty() const { return last == first; }
    Node* node(size_t k) const { return nodes[first + k]; }
    const int8_t* sketch(size_t k) const { return bytes.get() + (first + k) * stride; }

    // Adds node with the zone matrix at the front or the back.
    void pushFront(Node* node, const dbm::raw_bound_t* matrix)
    {
        if (first == 0) {
            regrow(true);
        }
        --first;
        put(first, node, matrix);
    }
    void pushBack(Node* node, const dbm::raw_bound_t* matrix)
    {
        if (last == capacity) {
            regrow(false);
        }
        put(last++, node, matrix);
    }
    // Removes slot k; the slots after it move one place towards the front.
    void erase(size_t k)
    {
        assert(k < size());
        const size_t at = first + k;
        const size_t after = last - at - 1;
        std::memmove(&nodes[at], &nodes[at + 1], after * sizeof(Node*));
        std::memmove(&bytes[at * stride], &bytes[(at + 1) * stride], after * stride);
        --last;
    }
    static constexpr size_t none = SIZE_MAX;
    // The first slot from k on (the last from k down, for scanBackward) whose zone the
    // sketch probe does not tell incomparable; size() (none) when there is none.
    size_t scanForward(const int8_t* probe, size_t k) const { return scan<true>(probe, k); }
    size_t scanBackward(const int8_t* probe, size_t k) const { return scan<false>(probe, k); }

    // The position of node, or size() when it has no slot.
    size_t find(const Node* node) const
    {
        size_t k = first;
        while (k < last && nodes[k] != node) {
            ++k;
        }
        return k - first;
    }

private:
    template <bool Forward>
    size_t scan(const int8_t* probe, size_t k) const
    {
        switch (sketcher.chunkCount()) {
        case 1: return scanChunks<Forward, 1>(probe, k);
        case 2: return scanChunks<Forward, 2>(probe, k);
        case 3: return scanChunks<Forward, 3>(probe, k);
        default: return scanChunks<Forward, 4>(probe, k);
        }
    }
    template <bool Forward, size_t Chunks>
    size_t scanChunks(const int8_t* probe, size_t k) const
    {
        // The sketches are read in order, a few slots ahead.
        constexpr size_t ahead = 4;
        const size_t count = size();
        if constexpr (Forward) {
            for (; k < count; ++k) {
                if (k + ahead < count) {
                    __builtin_prefetch(sketch(k + ahead));
                }
                if (!PartZoneSketcher::incomparable<Chunks>(probe, sketch(k))) {
                    return k;
                }
            }
            return count;
        } else {
            for (; k != none; --k) {
                if (k >= ahead) {
                    __builtin_prefetch(sketch(k - ahead));
                }
                if (!PartZoneSketcher::incomparable<Chunks>(probe, sketch(k))) {
                    return k;
                }
            }
            return none;
        }
    }

    void put(size_t at, Node* node, const dbm::raw_bound_t* matrix)
    {
        nodes[at] = node;
        sketcher.sketch(matrix, &bytes[at * stride]);
    }
    // Room for a quarter more slots (and at least four), all of it on the side that nodes
    // join: a part gains nodes at one end for as long as the table does not grow.
    void regrow(bool atFront)
    {
        const size_t count = size();
        const size_t room = count + count / 4 + 4;
        auto moreNodes = std::make_unique<Node*[]>(room);
        // 16-aligned sketches: the allocation of new[] is.
        auto moreBytes = std::make_unique<int8_t[]>(room * stride);
        const size_t start = atFront ? room - count : 0;
        if (count > 0) {
            std::copy_n(&nodes[first], count, &moreNodes[start]);
            std::memcpy(&moreBytes[start * stride], &bytes[first * stride], count * stride);
        }
        nodes = std::move(moreNodes);
        bytes = std::move(moreBytes);
        capacity = room;
        first = start;
        last = start + count;
    }

    PartZoneSketcher sketcher;
    size_t stride;
    std::unique_ptr<Node*[]> nodes;
    std::unique_ptr<int8_t[]> bytes;
    size_t capacity = 0;
    size_t first = 0;
    size_t last = 0;
};

}  // namespace storage
