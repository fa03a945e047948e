// Writers of the compact DBM encoding: the full copies, the minimal forms located by bit
// matrix or pair list, the small forms of dimension 2, and the choice of the smallest
// layout. Each writer allocates exactly once and writes in one pass.
#include <cassert>
#include <cstring>

#include "zones/clock_ops.h"
#include "zones/internal/mindbm_format.h"
#include "zones/mindbm.h"

using dbm::isFinite;
using dbm::raw_bound_t;
using namespace dbm::mindbm;

namespace {

// Finite bounds with magnitudes below 32766 fit a 16-bit value without meeting infinity.
constexpr uint32_t kFirstWideMagnitude = kInfinity16;

bool fits16(const raw_bound_t* dbm, uint32_t n)
{
    return dbm_bound_magnitude_bits(dbm, n) < kFirstWideMagnitude;
}

// Maps a negative v to -v - 1, so -5 gives 4 and 5 stays 5. INT32_MIN becomes 2147483647 without
// overflow.
uint32_t magnitude(raw_bound_t v)
{
    return static_cast<uint32_t>(v ^ (v >> 31));
}

// The block starts with the reserved words, which stay unwritten here for the caller; the encoding
// begins at block + reserved. The allocator takes the size in words and must not return null.
uint32_t* allocateEncoding(size_t size, size_t reserved, void* context, dbm::allocator_function_t allocate)
{
    uint32_t* block = allocate(reserved + size, context);
    assert(block != nullptr);
    return block;
}

// Header of a minimal form; the count goes into word 1 when the header has no room.
// Returns the number of header words.
size_t writeMinimalHeader(uint32_t* out, uint32_t n, size_t count, uint32_t formatBits)
{
    const uint32_t header = n | formatBits;
    // dbm_min_write_minimal sizes the block with the same limit, so the two tests have to change
    // together.
    if (count <= kMaxHeaderCount) {
        out[0] = header | (static_cast<uint32_t>(count) << kCountShift);
        return 1;
    }
    out[0] = header | kBitCountWord;
    out[1] = static_cast<uint32_t>(count);
    return 2;
}

// Off-diagonal bounds row by row: each row is two runs around its diagonal entry. 16-bit
// values go to consecutive halves, which in little-endian words puts the first in the low half.
template <bool Wide16>
void writeFull(const raw_bound_t* dbm, uint32_t n, uint32_t* out)
{
    out[0] = n | (Wide16 ? kBit16 : 0);
    auto* values = reinterpret_cast<unsigned char*>(out + 1);
    // Moves values past the run it wrote. In the 16-bit form the finite bounds must have passed
    // the fits16 limit; narrow16 is undone by widen16 in readFull.
    auto copyRun = [&](const raw_bound_t* first, uint32_t length) {
        if constexpr (Wide16) {
            for (uint32_t k = 0; k < length; ++k) {
                const auto half = static_cast<uint16_t>(narrow16(first[k]));
                std::memcpy(values + 2 * k, &half, 2);
            }
            values += 2 * size_t{length};
        } else {
            std::memcpy(values, first, 4 * size_t{length});
            values += 4 * size_t{length};
        }
    };
    // The diagonal is left out, which saves n values; readFull puts it back.
    for (uint32_t i = 0; i < n; ++i) {
        const raw_bound_t* row = dbm + size_t{i} * n;
        copyRun(row, i);
        copyRun(row + i + 1, n - i - 1);
    }
}

// Values in graph bit order, then (Pairs) the packed pairs with width code w or (!Pairs)
// the bit matrix. The 16-bit pad and the tail of the last pair word are zero.
template <bool Wide16, bool Pairs>
void writeMinimal(const raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count, uint32_t w, uint32_t* out)
{
    // The width code goes into the header so that a reader can find the index width again; the
    // matrix writers pass 0 for w.
    const uint32_t formatBits = kBitMinimal | (Wide16 ? kBit16 : 0) | (Pairs ? kBitPairs | (w << kWidthShift) : 0);
    uint32_t* values = out + writeMinimalHeader(out, n, count, formatBits);
    uint32_t* locator = values + valueWords(count, Wide16);
    const uint32_t m = indexBits(w);
    // A pair takes 2 * m bits and does not straddle words: 4-bit indices would give four pairs to
    // a word. The division also runs for the matrix forms, so indexBits(0) must not be 0.
    const uint32_t perWord = 32 / (2 * m);

    size_t k = 0;
    for (size_t word = 0; k < count; ++word) {
        // Takes the set bits from lowest to highest, clearing one per step. count must equal the
        // number of set bits, since it decides where the locator begins and when the loop ends.
        for (uint32_t bits = graph[word]; bits != 0 && k < count; bits &= bits - 1, ++k) {
            // The bit number is i * n + j, which is also the index into dbm: with n = 5, bit 13 is
            // the bound (2, 3).
            const size_t bit = word * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
            const raw_bound_t v = dbm[bit];
            assert(isFinite(v));
            if constexpr (Wide16) {
                // Finite values within the 16-bit limit keep their sign in the low half, so -5
                // becomes 0xfffb. Infinity would not survive this cut, but a minimal graph holds
                // only finite bounds.
                const uint32_t half = static_cast<uint32_t>(v) & 0xffff;
                // An even k assigns the whole word, which clears whatever the allocator left there
                // and zeroes the pad of an odd count; an odd k then adds the high half. The values
                // -5 and 7 give 0x0007fffb.
                if (k & 1) {
                    values[k >> 1] |= half << 16;
                } else {
                    values[k >> 1] = half;
                }
            } else {
                values[k] = static_cast<uint32_t>(v);
            }
            if constexpr (Pairs) {
                const auto i = static_cast<uint32_t>(bit / n);
                const auto j = static_cast<uint32_t>(bit % n);
                assert(i >> m == 0 && j >> m == 0);
                const uint32_t slot = static_cast<uint32_t>(k % perWord);
                // With m = 4, pair number 5 lands in word 1, slot 1: the bound (2, 3) packs to
                // 0x32 and is shifted by 8 to 0x3200.
                const uint32_t packed = (i | (j << m)) << (slot * 2 * m);
                // Slot 0 assigns for the same reason as above: the block may hold old contents,
                // and unused slots must end up zero.
                if (slot == 0) {
                    locator[k / perWord] = packed;
                } else {
                    locator[k / perWord] |= packed;
                }
            }
        }
    }
    if constexpr (!Pairs) {
        // The matrix is copied whole, so it must already be trimmed to the bits that were counted.
        std::memcpy(locator, graph, dbm::graphWords(n) * sizeof(uint32_t));
    }
}

}  // namespace

void dbm_min_write_full32(const raw_bound_t* dbm, uint32_t n, uint32_t* out)
{
    writeFull<false>(dbm, n, out);
}
void dbm_min_write_full16(const raw_bound_t* dbm, uint32_t n, uint32_t* out)
{
    writeFull<true>(dbm, n, out);
}

// out needs room for the header words, the values and the whole bit matrix; dbm_min_write_minimal
// shows the sum. These writers allocate nothing.
void dbm_min_write_matrix32(const raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count, uint32_t* out)
{
    writeMinimal<false, false>(dbm, n, graph, count, 0, out);
}
void dbm_min_write_matrix16(const raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count, uint32_t* out)
{
    writeMinimal<true, false>(dbm, n, graph, count, 0, out);
}
// w must give indices wide enough for n - 1; widthCodeFor(n) supplies it in dbm_min_write_minimal.
void dbm_min_write_pairs32(const raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count, uint32_t w,
                           uint32_t* out)
{
    writeMinimal<false, true>(dbm, n, graph, count, w, out);
}
void dbm_min_write_pairs16(const raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count, uint32_t w,
                           uint32_t* out)
{
    writeMinimal<true, true>(dbm, n, graph, count, w, out);
}

uint32_t* dbm_min_write_small(const raw_bound_t* dbm, uint32_t n, void* context, dbm::allocator_function_t allocate,
                              size_t reserved)
{
    assert(n <= 2);
    // The header is the bare dimension, and dbm is not read.
    if (n <= 1) {
        uint32_t* block = allocateEncoding(1, reserved, context, allocate);
        block[reserved] = n;
        return block;
    }
    // In a 2 * 2 matrix entry 1 is (0, 1), the lower bound, and entry 2 is (1, 0), the upper
    // bound.
    const raw_bound_t lower = dbm[1];
    const raw_bound_t upper = dbm[2];
    // This is the zone dbm_init builds, so the header alone can stand for it.
    if (lower == dbm::kLeZero && !isFinite(upper)) {
        uint32_t* block = allocateEncoding(1, reserved, context, allocate);
        block[reserved] = 2 | kNoConstraints;
        return block;
    }
    // Infinity counts as 0 because it has its own 16-bit value. The OR is at least as large as
    // either magnitude, so passing the limit proves that both fit. It may refuse a pair that would
    // fit: 32764 | 3 is 32767. That costs one word, not correctness.
    const uint32_t bits = (isFinite(lower) ? magnitude(lower) : 0) | (isFinite(upper) ? magnitude(upper) : 0);
    if (bits >= kFirstWideMagnitude) {
        uint32_t* block = allocateEncoding(3, reserved, context, allocate);
        dbm_min_write_full32(dbm, 2, block + reserved);
        return block;
    }
    uint32_t* block = allocateEncoding(2, reserved, context, allocate);
    dbm_min_write_full16(dbm, 2, block + reserved);
    return block;
}

uint32_t* dbm_min_write_minimal(const raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count, bool use16,
                                void* context, dbm::allocator_function_t allocate, size_t reserved)
{
    // An empty graph must have been handled before, as the callers do with writeNoConstraints. The
    // graph must also be trimmed already, since its bits are stored as they are.
    assert(n > 2 && count > 0);
    assert(!use16 || fits16(dbm, n));
    // The part that both minimal forms share: header, values and the extra word of a large count.
    // They differ only in the locator.
    const size_t base = 1 + valueWords(count, use16) + (count > kMaxHeaderCount ? 1 : 0);
    const size_t fullSize = 1 + fullWords(n, use16);
    const size_t matrixSize = base + dbm::graphWords(n);
    const uint32_t w = widthCodeFor(n);
    const size_t pairsSize = base + pairWords(count, indexBits(w));

    enum class Layout { full, matrix, pairs } layout;
    // The smallest size wins; a tie goes to the full copy first, then to the matrix. With n = 10
    // and 12 bounds of 32 bits, the full copy takes 91 words and the matrix 1 + 12 + 4 = 17, if
    // the count fits the header. Pairs with 4-bit indices would need 1 + 12 + 3 = 16 and be
    // chosen.
    if (fullSize > matrixSize) {
        layout = matrixSize > pairsSize ? Layout::pairs : Layout::matrix;
    } else {
        layout = fullSize <= pairsSize ? Layout::full : Layout::pairs;
    }

    switch (layout) {
    case Layout::full: {
        uint32_t* block = allocateEncoding(fullSize, reserved, context, allocate);
        (use16 ? dbm_min_write_full16 : dbm_min_write_full32)(dbm, n, block + reserved);
        return block;
    }
    case Layout::matrix: {
        uint32_t* block = allocateEncoding(matrixSize, reserved, context, allocate);
        (use16 ? dbm_min_write_matrix16 : dbm_min_write_matrix32)(dbm, n, graph, count, block + reserved);
        return block;
    }
    case Layout::pairs: break;
    }
    uint32_t* block = allocateEncoding(pairsSize, reserved, context, allocate);
    (use16 ? dbm_min_write_pairs16 : dbm_min_write_pairs32)(dbm, n, graph, count, w, block + reserved);
    return block;
}

namespace {

// One word is enough because reading it back amounts to dbm_init.
uint32_t* writeNoConstraints(uint32_t n, size_t reserved, void* context, dbm::allocator_function_t allocate)
{
    uint32_t* block = allocateEncoding(1, reserved, context, allocate);
    block[reserved] = n | kNoConstraints;
    return block;
}

}  // namespace

uint32_t* dbm_min_write(const raw_bound_t* dbm, uint32_t n, bool useGraph, bool try16, size_t reserved, void* context,
                        dbm::allocator_function_t allocate)
{
    assert(n <= kDimensionMask);
    // useGraph and try16 have no effect here: the small forms pick their own width. This also
    // keeps dimensions up to 2 away from dbm_minimal_graph_core, which requires n > 2.
    if (n <= 2) {
        return dbm_min_write_small(dbm, n, context, allocate, reserved);
    }
    // The scan of the bounds is skipped when the caller does not ask for 16 bits.
    const bool use16 = try16 && fits16(dbm, n);
    if (!useGraph) {
        uint32_t* block = allocateEncoding(1 + fullWords(n, use16), reserved, context, allocate);
        (use16 ? dbm_min_write_full16 : dbm_min_write_full32)(dbm, n, block + reserved);
        return block;
    }
    GraphScratch graph(n);
    size_t count = dbm_minimal_graph_core(dbm, n, graph.data());
    // Drops the lower bounds that say no more than x_i >= 0, which dbm_init restores on reading. A
    // zone whose clocks are merely non-negative is left with count 0 and takes a single word.
    count = dbm_minimal_graph_trim(dbm, n, graph.data(), count);
    if (count == 0) {
        return writeNoConstraints(n, reserved, context, allocate);
    }
    return dbm_min_write_minimal(dbm, n, graph.data(), count, use16, context, allocate, reserved);
}

// Takes a graph the caller has already computed and trims it in place, so the caller's matrix may
// change while its count does not. Trimming again a graph that is already trimmed removes nothing.
// dbm must be the DBM the graph was made from, since the values are read from it.
uint32_t* dbm_min_write_graph(const raw_bound_t* dbm, uint32_t n, uint32_t* graph, size_t count, bool try16,
                              size_t reserved, void* context, dbm::allocator_function_t allocate)
{
    assert(n <= kDimensionMask);
    count = dbm_minimal_graph_trim(dbm, n, graph, count);
    if (count == 0) {
        return writeNoConstraints(n, reserved, context, allocate);
    }
    // The small forms read the bounds from dbm directly; the graph served only to find the
    // unconstrained case.
    if (n <= 2) {
        return dbm_min_write_small(dbm, n, context, allocate, reserved);
    }
    return dbm_min_write_minimal(dbm, n, graph, count, try16 && fits16(dbm, n), context, allocate, reserved);
}
