// Readers of the compact DBM encoding: decoding each format back into a closed DBM, the
// size of an encoding, and the convex hull of a DBM with an encoded zone. Every operation
// dispatches on the format through a table of eight entries whose invalid entries stop the
// process.
#include <cassert>
#include <cstring>

#include "base/ints.h"
#include "zones/dbm.h"
#include "zones/internal/mindbm_format.h"
#include "zones/mindbm.h"
#include "zones/touched_set.h"

using dbm::raw_bound_t;
using namespace dbm::mindbm;

namespace {

// Touched sets for any dimension a header can name.
constexpr uint32_t kTouchedWords = dbm::touchedWords(kDimensionMask + 1);

// Unpacks the off-diagonal bounds, stored row by row, into an n * n matrix that the caller
// provides. They are a full copy of a DBM, so no closure follows. Dimension 3 takes six values, in
// runs of 0 and 2, 1 and 1, 2 and 0.
template <bool Wide16>
void readFull(raw_bound_t* dbm, const uint32_t* encoding)
{
    const uint32_t n = encoding[0] & kDimensionMask;
    const auto* values = reinterpret_cast<const unsigned char*>(encoding + 1);
    // Moves values past the run it copied, so the calls must come in the same order as those in
    // writeFull.
    auto copyRun = [&](raw_bound_t* first, uint32_t length) {
        if constexpr (Wide16) {
            for (uint32_t k = 0; k < length; ++k) {
                uint16_t half;
                std::memcpy(&half, values + 2 * k, 2);
                first[k] = widen16(half);
            }
            values += 2 * size_t{length};
        } else {
            std::memcpy(first, values, 4 * size_t{length});
            values += 4 * size_t{length};
        }
    };
    for (uint32_t i = 0; i < n; ++i) {
        raw_bound_t* row = dbm + size_t{i} * n;
        copyRun(row, i);
        // The diagonal is not in the encoding and has to be supplied here.
        row[i] = dbm::kLeZero;
        copyRun(row + i + 1, n - i - 1);
    }
}

// The trimmed lower bounds come back from dbm_init; closing over the clocks of the stored
// non-lower bounds restores every bound the graph implies.
template <bool Wide16, bool Pairs>
void readMinimal(raw_bound_t* dbm, const uint32_t* encoding)
{
    const uint32_t n = encoding[0] & kDimensionMask;
    // Has to come before the stored bounds, which overwrite single entries of it.
    dbm_init(dbm, n);
    uint32_t touched[kTouchedWords];
    // The array is sized for the largest dimension, but only the words that dimension n uses are
    // cleared.
    base::fillInts(touched, touched + dbm::touchedWords(n), 0u);
    forEachStored<Wide16, Pairs>(encoding, [&](uint32_t i, uint32_t j, raw_bound_t v) {
        dbm[size_t{i} * n + j] = v;
        // A path a, k, b through a clock k contains a bound whose first index is not 0: (a, 0)
        // when k is 0, else (k, b). Touching both clocks of such bounds therefore reaches the
        // clocks that paths can run through, and a lower bound (0, j) needs no touch of its own.
        if (i != 0) {
            dbm::touchClock(touched, i);
            dbm::touchClock(touched, j);
        }
        return true;
    });
    // The call stays outside the assert, since a build with NDEBUG would drop it and leave the
    // matrix unclosed.
    [[maybe_unused]] const bool nonEmpty = dbm_close_touched(dbm, n, touched);
    assert(nonEmpty);
}

}  // namespace

// The six named readers go straight to one layout without looking at the format bits, so the
// caller must already know the layout; dbm_min_read picks it from the header.
void dbm_min_read_full32(raw_bound_t* dbm, const uint32_t* encoding)
{
    readFull<false>(dbm, encoding);
}
void dbm_min_read_full16(raw_bound_t* dbm, const uint32_t* encoding)
{
    readFull<true>(dbm, encoding);
}
void dbm_min_read_matrix32(raw_bound_t* dbm, const uint32_t* encoding)
{
    readMinimal<false, false>(dbm, encoding);
}
void dbm_min_read_matrix16(raw_bound_t* dbm, const uint32_t* encoding)
{
    readMinimal<true, false>(dbm, encoding);
}
void dbm_min_read_pairs32(raw_bound_t* dbm, const uint32_t* encoding)
{
    readMinimal<false, true>(dbm, encoding);
}
void dbm_min_read_pairs16(raw_bound_t* dbm, const uint32_t* encoding)
{
    readMinimal<true, true>(dbm, encoding);
}

namespace {

using Reader = void (*)(raw_bound_t*, const uint32_t*);

[[noreturn]] void readInvalid(raw_bound_t*, const uint32_t*)
{
    invalidEncoding("read");
}

// Indexed by formatOf: 1 stands for 16-bit values, 2 for pairs and 4 for a minimal form, so entry
// 5 is the 16-bit matrix. Entries 2 and 3 would be pairs without a minimal form. kSizers and
// kUniters have to keep the same order.
constexpr Reader kReaders[8] = {
    dbm_min_read_full32,   dbm_min_read_full16,   readInvalid,          readInvalid,
    dbm_min_read_matrix32, dbm_min_read_matrix16, dbm_min_read_pairs32, dbm_min_read_pairs16,
};

using Sizer = size_t (*)(const uint32_t*);

template <bool Wide16>
size_t fullSize(const uint32_t* encoding)
{
    // n * (n - 1) is even, so 16-bit values fill whole words: dimension 3 has six values, three
    // words and a size of 4.
    return 1 + fullWords(encoding[0] & kDimensionMask, Wide16);
}

template <bool Wide16, bool Pairs>
size_t minimalSize(const uint32_t* encoding)
{
    const uint32_t header = encoding[0];
    const size_t count = countOf(encoding);
    // Has to add up the same parts as dbm_min_write_minimal, including the second header word of a
    // large count.
    const size_t base = 1 + ((header & kBitCountWord) ? 1 : 0) + valueWords(count, Wide16);
    if constexpr (Pairs) {
        return base + pairWords(count, indexBits(widthCodeOf(header)));
    } else {
        return base + dbm::graphWords(header & kDimensionMask);
    }
}

[[noreturn]] size_t sizeInvalid(const uint32_t*)
{
    invalidEncoding("compute size of");
}

constexpr Sizer kSizers[8] = {
    fullSize<false>,
    fullSize<true>,
    sizeInvalid,
    sizeInvalid,
    minimalSize<false, false>,
    minimalSize<true, false>,
    minimalSize<false, true>,
    minimalSize<true, true>,
};

using Uniter = void (*)(raw_bound_t*, uint32_t, const uint32_t*, raw_bound_t*);

// Full copies need no closure: the pointwise maximum of two closed DBMs is closed.
template <bool Wide16>
void unionFull(raw_bound_t* dbm, uint32_t n, const uint32_t* encoding, raw_bound_t*)
{
    const uint32_t* values = encoding + 1;
    size_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        raw_bound_t* row = dbm + size_t{i} * n;
        for (uint32_t j = 0; j < n; ++j) {
            // k must not move on the diagonal, which has no stored value: in dimension 3, (1, 2)
            // is value 3, after (0, 1), (0, 2) and (1, 0).
            if (j == i) {
                continue;
            }
            const raw_bound_t stored = fullAt<Wide16>(values, k++);
            if (stored > row[j]) {
                row[j] = stored;
            }
        }
    }
}

void unionMinimal(raw_bound_t* dbm, uint32_t n, const uint32_t* encoding, raw_bound_t* scratch)
{
    // An encoding without stored bounds stands for the zone of dbm_init, so the hull is that zone
    // and scratch stays unwritten.
    if (countOf(encoding) == 0) {
        dbm_init(dbm, n);
        return;
    }
    // A bound missing from a minimal form is implied, not infinite, so the zone must be decoded
    // and closed before the hull is taken. scratch needs room for n * n bounds.
    dbm_min_read(scratch, encoding);
    dbm_convex_union(dbm, scratch, n);
}

[[noreturn]] void unionInvalid(raw_bound_t*, uint32_t, const uint32_t*, raw_bound_t*)
{
    invalidEncoding("read");
}

constexpr Uniter kUniters[8] = {
    unionFull<false>, unionFull<true>, unionInvalid, unionInvalid,
    unionMinimal,     unionMinimal,    unionMinimal, unionMinimal,
};

}  // namespace

uint32_t dbm_min_read(raw_bound_t* dbm, const uint32_t* encoding)
{
    kReaders[formatOf(encoding[0])](dbm, encoding);
    return encoding[0] & kDimensionMask;
}

// Counts 32-bit words from the header on; words that a writer reserved in front of it are not
// included.
size_t dbm_min_size(const uint32_t* encoding)
{
    return kSizers[formatOf(encoding[0])](encoding);
}

void dbm_min_read_union(raw_bound_t* dbm, uint32_t n, const uint32_t* encoding, raw_bound_t* scratch)
{
    // A matrix of at most one entry has no off-diagonal bound to widen.
    if (n <= 1) {
        return;
    }
    assert(dbm_min_dimension(encoding) == n);
    kUniters[formatOf(encoding[0])](dbm, n, encoding, scratch);
}
