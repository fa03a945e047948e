// The bit layout of the compact DBM encoding (zones/mindbm.h) and what its writers, readers
// and comparisons share: header fields, 16-bit value conversion, walking the stored
// constraints of a minimal form, the per-format writer and reader family, and the fatal
// exit for an invalid format.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zones/bound.h"
#include "zones/mingraph.h"

namespace dbm::mindbm {

// Encodings are sequences of words in machine order; two 16-bit values share a word with the
// first in its low half, which is where a little-endian machine puts consecutive halves.
static_assert(std::endian::native == std::endian::little);

inline constexpr uint32_t kDimensionMask = 0xffff;
inline constexpr uint32_t kBit16 = 1u << 16;
inline constexpr uint32_t kBitPairs = 1u << 17;
inline constexpr uint32_t kBitMinimal = 1u << 18;
inline constexpr uint32_t kWidthShift = 19;
inline constexpr uint32_t kBitCountWord = 1u << 21;
inline constexpr uint32_t kCountShift = 22;
inline constexpr size_t kMaxHeaderCount = 1023;
// The unconstrained zone: a pair list with no constraints.
inline constexpr uint32_t kNoConstraints = kBitPairs | kBitMinimal;
// Infinity as a 16-bit value; every finite 16-bit value has a smaller magnitude.
inline constexpr uint32_t kInfinity16 = 32766;

enum Format : uint32_t {
    kFull32 = 0,
    kFull16 = 1,
    kMatrix32 = 4,
    kMatrix16 = 5,
    kPairs32 = 6,
    kPairs16 = 7,
};

constexpr uint32_t formatOf(uint32_t header)
{
    return (header >> 16) & 7;
}

// Bits per index of a pair list for width code w. Code 3 is never written; it reads as 16
// bits so that no shift leaves the word.
constexpr uint32_t indexBits(uint32_t w)
{
    return w == 0 ? 4 : w == 1 ? 8 : 16;
}
constexpr uint32_t widthCodeFor(uint32_t n)
{
    return n <= 16 ? 0 : n <= 256 ? 1 : 2;
}
constexpr uint32_t widthCodeOf(uint32_t header)
{
    return (header >> kWidthShift) & 3;
}

// Words of a pair list of count pairs with indexBits m.
constexpr size_t pairWords(size_t count, uint32_t m)
{
    return (2 * size_t{m} * count + 31) / 32;
}
// Words of count values, 16-bit ones two to a word.
constexpr size_t valueWords(size_t count, bool wide16)
{
    return wide16 ? (count + 1) >> 1 : count;
}
// Words of a full copy after the header.
constexpr size_t fullWords(uint32_t n, bool wide16)
{
    return valueWords(size_t{n} * (n == 0 ? 0 : n - 1), wide16);
}

// Count of a minimal form, and where its values start.
inline size_t countOf(const uint32_t* encoding)
{
    return (encoding[0] & kBitCountWord) ? encoding[1] : encoding[0] >> kCountShift;
}
inline const uint32_t* valuesOf(const uint32_t* encoding)
{
    return encoding + ((encoding[0] & kBitCountWord) ? 2 : 1);
}

// A raw bound as a 16-bit value: its low half, infinity as 32766.
constexpr uint32_t narrow16(raw_bound_t v)
{
    return isInfinite(v) ? kInfinity16 : static_cast<uint32_t>(v) & 0xffff;
}
// The low half of h, sign-extended: a value of a minimal form.
constexpr raw_bound_t signExtend16(uint32_t h)
{
    return static_cast<int16_t>(static_cast<uint16_t>(h));
}
// The low half of h as a bound of a full copy, where 32766 is infinity.
constexpr raw_bound_t widen16(uint32_t h)
{
    const raw_bound_t v = signExtend16(h);
    return v == static_cast<raw_bound_t>(kInfinity16) ? kInfinity : v;
}

// Value k of a value area.
template <bool Wide16>
inline raw_bound_t valueAt(const uint32_t* values, size_t k)
{
    if constexpr (Wide16) {
        return signExtend16(values[k >> 1] >> ((k & 1) * 16));
    } else {
        return static_cast<raw_bound_t>(values[k]);
    }
}

// Bound k of a full copy (off-diagonal bounds in row-major order).
template <bool Wide16>
inline raw_bound_t fullAt(const uint32_t* values, size_t k)
{
    if constexpr (Wide16) {
        return widen16(values[k >> 1] >> ((k & 1) * 16));
    } else {
        return static_cast<raw_bound_t>(values[k]);
    }
}

// Calls f(i, j, value) for the stored constraints of a minimal form in stored order while
// f returns true; returns false when f stopped the walk.
template <bool Wide16, bool Pairs, class F>
inline bool forEachStored(const uint32_t* encoding, F&& f)
{
    const uint32_t n = encoding[0] & kDimensionMask;
    const size_t count = countOf(encoding);
    const uint32_t* values = valuesOf(encoding);
    const uint32_t* locator = values + valueWords(count, Wide16);
    if constexpr (Pairs) {
        const uint32_t m = indexBits(widthCodeOf(encoding[0]));
        const uint32_t mask = (1u << m) - 1;
        const uint32_t perWord = 32 / (2 * m);
        for (size_t k = 0; k < count; ++k) {
            const uint32_t shift = static_cast<uint32_t>(k % perWord) * 2 * m;
            const uint32_t pair = locator[k / perWord] >> shift;
            if (!f(pair & mask, (pair >> m) & mask, valueAt<Wide16>(values, k))) {
                return false;
            }
        }
    } else {
        size_t k = 0;
        for (size_t w = 0; k < count; ++w) {
            for (uint32_t bits = locator[w]; bits != 0 && k < count; bits &= bits - 1, ++k) {
                const size_t bit = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
                const auto i = static_cast<uint32_t>(bit / n);
                const auto j = static_cast<uint32_t>(bit % n);
                if (!f(i, j, valueAt<Wide16>(values, k))) {
                    return false;
                }
            }
        }
    }
    return true;
}

// A bit matrix for a graph of dimension n: on the stack up to dimension 256, on the heap
// beyond (where the cubic graph computation dwarfs one allocation).
class GraphScratch
{
public:
    explicit GraphScratch(uint32_t n)
    {
        if (graphWords(n) > kInlineWords) {
            heap = std::make_unique<uint32_t[]>(graphWords(n));
        }
    }
    uint32_t* data() { return heap ? heap.get() : inlineWords; }

private:
    static constexpr size_t kInlineWords = 2048;
    uint32_t inlineWords[kInlineWords];
    std::unique_ptr<uint32_t[]> heap;
};

// Writes "\033[1;31m  fatal error: invalid encoded DBM to <purpose>\033[0;0m" and a newline
// to standard error and ends the process with exit status 2.
[[noreturn]] void invalidEncoding(const char* purpose);

}  // namespace dbm::mindbm

// The writer and reader of each format. A writer writes header and body at out; a reader
// decodes the whole encoding into dbm (room for n * n bounds), closed.
void dbm_min_write_full32(const dbm::raw_bound_t* dbm, uint32_t n, uint32_t* out);
void dbm_min_write_full16(const dbm::raw_bound_t* dbm, uint32_t n, uint32_t* out);
void dbm_min_write_matrix32(const dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count,
                            uint32_t* out);
void dbm_min_write_matrix16(const dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count,
                            uint32_t* out);
// Pair lists with width code w (indices of n - 1 must fit its index width).
void dbm_min_write_pairs32(const dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count, uint32_t w,
                           uint32_t* out);
void dbm_min_write_pairs16(const dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count, uint32_t w,
                           uint32_t* out);

void dbm_min_read_full32(dbm::raw_bound_t* dbm, const uint32_t* encoding);
void dbm_min_read_full16(dbm::raw_bound_t* dbm, const uint32_t* encoding);
void dbm_min_read_matrix32(dbm::raw_bound_t* dbm, const uint32_t* encoding);
void dbm_min_read_matrix16(dbm::raw_bound_t* dbm, const uint32_t* encoding);
void dbm_min_read_pairs32(dbm::raw_bound_t* dbm, const uint32_t* encoding);
void dbm_min_read_pairs16(dbm::raw_bound_t* dbm, const uint32_t* encoding);
