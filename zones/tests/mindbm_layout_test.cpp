// The compact encoding word by word: headers, value and pair packing, the special words,
// the 16-bit rule at its edge, the count field and the choice of layout, on hand-made zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zones/internal/mindbm_format.h"
#include "zones/mindbm.h"
#include "zones/mindbm_compare.h"
#include "zones/tests/mindbm_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

using Words = std::vector<uint32_t>;

// Keeps the low 16 bits of the two's complement value. Without the mask a negative bound would
// overwrite the upper half it is combined with: -5 is 0xfffffffb, and only 0xfffb may enter the
// word.
uint32_t half(raw_bound_t v)
{
    return static_cast<uint32_t>(v) & 0xffff;
}

// The same reserved count has to reach both the harness and the writer.
Encoded write(const Dbm& d, bool useGraph, bool try16, size_t reserved = 0)
{
    return encodeWith("dbm_min_write", reserved, [&](void* context, allocator_function_t allocate) {
        return dbm_min_write(d.data(), d.n, useGraph, try16, reserved, context, allocate);
    });
}

// graphOf yields the untrimmed graph, so dropping the constraints that need not be stored is left
// to dbm_min_write_graph. Bits and count belong together and are passed from the same Graph.
Encoded writeGraph(const Dbm& d, bool try16)
{
    Graph g = graphOf(d);
    return encodeWith("dbm_min_write_graph", 0, [&](void* context, allocator_function_t allocate) {
        return dbm_min_write_graph(d.data(), d.n, g.bits.data(), g.count, try16, 0, context, allocate);
    });
}

// One call of write() and the exact words it must give, header first.
struct LayoutCase
{
    const char* name;
    Dbm zone;
    bool useGraph;
    bool try16;
    Words expected;
};

// In the headers the low 16 bits are the dimension, 0x10000 marks 16-bit values, 0x40000 a minimal
// form, 0x20000 a pair list instead of a bit matrix, bits 19 and 20 the index width and bits 22 up
// the count. A full copy lists the bounds row by row without the diagonal.
std::vector<LayoutCase> layoutCases()
{
    // The raw value of <= c is 2c + 1 and of < c is 2c, so the lower bound x1 >= 3, held at (0, 1)
    // as <= -3, is -5 and x1 < 7 is 14. Packed, they give the word 0x000efffb, the first bound in
    // the low half.
    const Dbm x1From3To7 = closedFrom(2, {{0, 1, le(-3)}, {1, 0, lt(7)}});
    // x_1 <= 5 and x_2 - x_3 < 2: two constraints, located by a pair list.
    const std::vector<clock_constraint_t> two = {{1, 0, le(5)}, {2, 3, lt(2)}};
    // Worked pair row: x1 <= 5 is raw 11 and x2 - x3 < 2 is raw 4. With 4-bit indices a pair takes
    // a byte with i in the low half, so (1, 0) is 0x01 and (2, 3) is 0x32. Dimension 16 still
    // fits, its highest index being 15; dimension 17 needs 8 bits. Infinity is written as 32766 in
    // 16 bits, which is why a finite raw 32766 forces the wide form.
    return {
        {"dimension 1", Dbm(1), true, true, {1}},
        {"dimension 2 unbounded", Dbm(2), true, true, {0x60002}},
        {"dimension 2 unbounded, full copy asked", Dbm(2), false, false, {0x60002}},
        {"dimension 2, 3 <= x1 < 7", x1From3To7, true, true, {0x10002, half(-5) | (14u << 16)}},
        {"dimension 2 takes 16 bits without the flag", x1From3To7, false, false, {0x10002, half(-5) | (14u << 16)}},
        {"dimension 2, raw 32766 is finite and wide", closedFrom(2, {{1, 0, lt(16383)}}), true, true, {2, 1, 32766}},
        {"dimension 2, magnitude 32767",
         closedFrom(2, {{0, 1, lt(-16384)}}),
         true,
         true,
         {2, static_cast<uint32_t>(lt(-16384)), static_cast<uint32_t>(kInfinity)}},
        {"dimension 2, x1 >= 1 unbounded",
         closedFrom(2, {{0, 1, le(-1)}}),
         true,
         true,
         {0x10002, half(-1) | (32766u << 16)}},
        {"dimension 3 unconstrained, graph", Dbm(3), true, false, {0x60003}},
        {"dimension 9 unconstrained, graph", Dbm(9), true, true, {0x60009}},
        {"dimension 3 unconstrained, full copy",
         Dbm(3),
         false,
         false,
         {3, 1, 1, static_cast<uint32_t>(kInfinity), static_cast<uint32_t>(kInfinity), static_cast<uint32_t>(kInfinity),
          static_cast<uint32_t>(kInfinity)}},
        {"dimension 3 unconstrained, 16-bit full copy",
         Dbm(3),
         false,
         true,
         {0x10003, 1 | (1u << 16), 32766 | (32766u << 16), 32766 | (32766u << 16)}},
        {"dimension 3, try16 with a bound of magnitude 32766",
         closedFrom(3, {{1, 0, lt(16383)}}),
         false,
         true,
         {3, 1, 1, 32766, 32766, static_cast<uint32_t>(kInfinity), static_cast<uint32_t>(kInfinity)}},
        {"dimension 16, pairs with 4-bit indices",
         closedFrom(16, two),
         true,
         false,
         {16 | 0x60000 | (2u << 22), 11, 4, 0x01 | (0x32u << 8)}},
        {"dimension 16, 16-bit pairs",
         closedFrom(16, two),
         true,
         true,
         {16 | 0x70000 | (2u << 22), 11 | (4u << 16), 0x3201}},
        {"dimension 17, pairs with 8-bit indices",
         closedFrom(17, two),
         true,
         false,
         {17 | 0x60000 | (1u << 19) | (2u << 22), 11, 4, 0x0001 | (0x0302u << 16)}},
        {"dimension 300, pairs with 16-bit indices",
         closedFrom(300, two),
         true,
         true,
         {300 | 0x70000 | (2u << 19) | (2u << 22), 11 | (4u << 16), 0x00000001, 0x00030002}},
    };
}

TEST(MinDbmLayout, ExactWords)
{
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        const Encoded e = write(c.zone, c.useGraph, c.try16);
        // A round trip alone would also pass if writer and reader shared the same wrong layout, so
        // the words are compared first and decoding afterwards.
        EXPECT_EQ(e.words(), c.expected);
        EXPECT_EQ(dbm_min_dimension(e.data()), c.zone.n);
        EXPECT_EQ(decode(e.data(), c.zone.n), c.zone) << text(c.zone);
        EXPECT_TRUE(dbm_min_equals(c.zone.data(), c.zone.n, e.data()));
    }
}

// Width code 3 is never written; a reader that meets it takes 16-bit indices rather than
// shifting past the word.
TEST(MinDbmLayout, WidthCodeThreeReadsAsSixteenBitIndices)
{
    // Dimension 300 is too large for 8-bit indices, so the writer uses width code 2, which the
    // patch below turns into 3 by setting the remaining bit.
    const Dbm d = closedFrom(300, {{1, 0, le(5)}, {2, 3, lt(2)}});
    const Encoded e = write(d, true, true);
    ASSERT_EQ(mindbm::widthCodeOf(e.header()), 2u);
    Words patched = e.words();
    patched[0] |= 3u << 19;
    // The size must stay at four words: the header, one word with both 16-bit values, and one word
    // for each of the two pairs.
    EXPECT_EQ(dbm_min_size(patched.data()), e.words().size());
    EXPECT_EQ(decode(patched.data(), 300), d);
}

// Decoding starts at e.data(), so the zone only comes back if the header sits right behind the
// reserved words, for full copies as well as minimal forms.
TEST(MinDbmLayout, ReservedWordsLieInFrontOfTheHeader)
{
    const Dbm d = closedFrom(4, {{1, 0, le(3)}, {2, 1, lt(0)}});
    for (const size_t reserved : {size_t{0}, size_t{1}, size_t{5}}) {
        for (const bool useGraph : {false, true}) {
            const Encoded e = write(d, useGraph, true, reserved);
            EXPECT_EQ(decode(e.data(), 4), d) << "reserved " << reserved;
        }
    }
}

TEST(MinDbmLayout, GraphWriterAgreesWithDispatchingWriter)
{
    RandomZones random(11);
    for (int round = 0; round < 200; ++round) {
        // Starts at 2 because the two writers differ below that: for dimension 1 the dispatching
        // writer gives the word 1, the graph writer 0x60001.
        const uint32_t n = static_cast<uint32_t>(random.uniform(2, 12));
        // Odd rounds draw from a small range, even rounds from one reaching past the 16-bit limit,
        // so try16 is both granted and refused. Zero tightenings are possible and lead to the
        // unconstrained word.
        const Dbm d = random.closedZone(n, round % 2 ? 20 : 40000, random.uniform(0, 12));
        for (const bool try16 : {false, true}) {
            EXPECT_EQ(writeGraph(d, try16).words(), write(d, true, try16).words()) << text(d);
        }
    }
}

TEST(MinDbmLayout, GraphWriterTrimsToTheUnconstrainedWordForEveryDimension)
{
    for (const uint32_t n : {0u, 1u, 2u, 3u, 12u}) {
        // Even dimensions 0 and 1 get the minimal-form bits here, so the reader has to accept
        // 0x60000 and 0x60001 besides the plain words 0 and 1.
        const Encoded e = writeGraph(Dbm(n), true);
        EXPECT_EQ(e.words(), Words{n | 0x60000}) << n;
        EXPECT_EQ(decode(e.data(), n), Dbm(n));
    }
}

// The count field has ten bits, so 1023 is the last count it holds. From 1024 on, bit 21 is set,
// the field stays zero and the count takes the word after the header.
TEST(MinDbmLayout, CountFieldAndCountWord)
{
    struct Case
    {
        uint32_t k;
        bool openFirst;
        size_t count;
    };
    // The group gives k * k constraints, one fewer with openFirst: 32 * 32 = 1024 and 1023 lie on
    // both sides of the limit. With 625 the matrix and the pair list both take 1 + 625 + 313 = 939
    // words, so that case also relies on the tie going to the matrix.
    for (const Case c : {Case{32, true, 1023}, Case{32, false, 1024}, Case{25, false, 625}}) {
        const Dbm d = denseGroup(100, c.k, c.openFirst);
        ASSERT_EQ(trimmedGraphOf(d).count, c.count);
        const Encoded e = write(d, true, false);
        // The bit matrix is the smallest layout for 100 clocks and about a thousand bounds.
        EXPECT_EQ(mindbm::formatOf(e.header()), mindbm::kMatrix32);
        if (c.count < 1024) {
            EXPECT_EQ(e.header(), 100 | 0x40000 | (static_cast<uint32_t>(c.count) << 22));
        } else {
            EXPECT_EQ(e.header(), 100 | 0x40000 | (1u << 21));
            EXPECT_EQ(e.data()[1], c.count);
        }
        EXPECT_EQ(mindbm::countOf(e.data()), c.count);
        EXPECT_EQ(decode(e.data(), 100), d);
    }
}

TEST(MinDbmLayout, CountWithTopBitSetIsUnsigned)
{
    // 700 constraints of 30 clocks in a pair list with 8-bit indices.
    const uint32_t header = 30 | 0x60000 | (1u << 19) | (700u << 22);
    // Counts from 512 up reach bit 31. Shifted down as a signed number, 700 would come out as 700
    // - 1024 = -324.
    ASSERT_NE(header & 0x80000000u, 0u);
    // One header, 700 values and 350 index words, as two pairs of 8-bit indices share a word.
    Words encoding(1 + 700 + 350, 0);
    encoding[0] = header;
    EXPECT_EQ(dbm_min_size(encoding.data()), 1051u);
    EXPECT_EQ(mindbm::countOf(encoding.data()), 700u);
}

// Each encoding has just two words, so the size must follow from the header and, where bit 21 is
// set, the count word. Every part is rounded up to whole words: three 16-bit values take two, the
// 36 matrix bits of dimension 6 take two, and five pairs of 4-bit indices take two.
TEST(MinDbmLayout, SizeRule)
{
    struct Case
    {
        const char* name;
        uint32_t header;
        uint32_t word1;
        size_t size;
    };
    const std::vector<Case> cases = {
        {"dimension 0", 0, 0, 1},
        {"dimension 1", 1, 0, 1},
        {"full 32-bit", 5, 0, 21},
        {"full 16-bit", 5 | 0x10000, 0, 11},
        {"unconstrained", 7 | 0x60000, 0, 1},
        {"matrix 32-bit", 6 | 0x40000 | (3u << 22), 0, 1 + 3 + 2},
        {"matrix 16-bit, odd count", 6 | 0x50000 | (3u << 22), 0, 1 + 2 + 2},
        {"matrix, count word", 40 | 0x40000 | (1u << 21), 1500, 2 + 1500 + 50},
        {"pairs 4-bit", 9 | 0x60000 | (5u << 22), 0, 1 + 5 + 2},
        {"pairs 8-bit, 16-bit values", 90 | 0x70000 | (1u << 19) | (5u << 22), 0, 1 + 3 + 3},
        {"pairs 16-bit", 900 | 0x60000 | (2u << 19) | (5u << 22), 0, 1 + 5 + 5},
        {"pairs 16-bit, count word", 900 | 0x70000 | (2u << 19) | (1u << 21), 2001, 2 + 1001 + 2001},
    };
    for (const Case& c : cases) {
        const Words encoding = {c.header, c.word1};
        EXPECT_EQ(dbm_min_size(encoding.data()), c.size) << c.name;
    }
}

// Sizes of the three layouts of one trimmed graph, from the writers themselves.
struct LayoutSizes
{
    size_t full;
    size_t matrix;
    size_t pairs;
};

// Runs each single-layout writer and takes the length it produced, so the choice of the
// dispatching writer is measured against real output and not against a second copy of the size
// formula. The totals include the header.
LayoutSizes layoutSizes(const Dbm& d, bool use16)
{
    const Graph g = trimmedGraphOf(d);
    const uint32_t n = d.n;
    const uint32_t w = mindbm::widthCodeFor(n);
    auto sizeOf = [&](const std::function<void(uint32_t*)>& writer) { return encodeDirect("layout", n, writer).total; };
    if (use16) {
        return {sizeOf([&](uint32_t* out) { dbm_min_write_full16(d.data(), n, out); }),
                sizeOf([&](uint32_t* out) { dbm_min_write_matrix16(d.data(), n, g.bits.data(), g.count, out); }),
                sizeOf([&](uint32_t* out) { dbm_min_write_pairs16(d.data(), n, g.bits.data(), g.count, w, out); })};
    }
    return {sizeOf([&](uint32_t* out) { dbm_min_write_full32(d.data(), n, out); }),
            sizeOf([&](uint32_t* out) { dbm_min_write_matrix32(d.data(), n, g.bits.data(), g.count, out); }),
            sizeOf([&](uint32_t* out) { dbm_min_write_pairs32(d.data(), n, g.bits.data(), g.count, w, out); })};
}

// The written layout is the smallest; ties go to the full copy, then to the matrix.
TEST(MinDbmLayout, ChoosesTheSmallestLayout)
{
    RandomZones random(5);
    int seen[8] = {};
    for (int round = 0; round < 600; ++round) {
        // Dimensions below 3 are left out because they follow rules of their own, as in the rows
        // for dimensions 1 and 2 above.
        const uint32_t n = static_cast<uint32_t>(random.uniform(3, 24));
        const int tightenings = random.uniform(1, 3 * static_cast<int>(n));
        const auto k = static_cast<uint32_t>(random.uniform(1, static_cast<int>(n) - 1));
        const Dbm d = round % 3 == 0 ? denseGroup(n, k, random.chance(0.5), random.chance(0.5))
                                     : random.closedZone(n, round % 2 ? 30 : 50000, tightenings);
        // An unconstrained zone becomes one word of format 6 even when 16 bits are asked for and
        // possible, so the expected format computed below would wrongly be 7.
        if (trimmedGraphOf(d).count == 0) {
            continue;
        }
        for (const bool try16 : {false, true}) {
            const Encoded e = write(d, true, try16);
            // Both the request and the values decide. The comparison is strict because kInfinity16
            // itself is taken by infinity.
            const bool use16 = try16 && dbm_bound_magnitude_bits(d.data(), n) < mindbm::kInfinity16;
            const LayoutSizes s = layoutSizes(d, use16);
            const size_t smallest = std::min({s.full, s.matrix, s.pairs});
            // The order of the tests is the tie rule. Setting the lowest bit turns a 32-bit format
            // into its 16-bit twin: 0 to 1, 4 to 5, 6 to 7.
            const uint32_t expected = (s.full == smallest     ? mindbm::kFull32
                                       : s.matrix == smallest ? mindbm::kMatrix32
                                                              : mindbm::kPairs32) |
                                      (use16 ? 1u : 0u);
            const uint32_t format = mindbm::formatOf(e.header());
            EXPECT_EQ(format, expected) << "sizes " << s.full << " " << s.matrix << " " << s.pairs << " for "
                                        << text(d);
            EXPECT_EQ(e.total, smallest);
            ++seen[format];
        }
    }
    // Guards the test itself: a new seed or other ranges could stop producing some layout without
    // any comparison failing. Formats 2 and 3 are invalid and so not listed.
    for (const uint32_t format : {0u, 1u, 4u, 5u, 6u, 7u}) {
        EXPECT_GT(seen[format], 0) << "no zone chose format " << format;
    }
}

TEST(MinDbmLayout, TiesGoToTheFullCopy)
{
    // Three clocks, 16-bit values: three or four constraints need four words in every layout.
    const Dbm three = closedFrom(3, {{1, 0, le(5)}, {2, 0, le(7)}, {1, 2, lt(2)}});
    const Dbm four = closedFrom(3, {{1, 0, le(5)}, {2, 0, le(7)}, {1, 2, lt(2)}, {0, 1, le(-1)}});
    ASSERT_EQ(trimmedGraphOf(three).count, 3u);
    ASSERT_EQ(trimmedGraphOf(four).count, 4u);
    for (const Dbm* d : {&three, &four}) {
        const LayoutSizes s = layoutSizes(*d, true);
        // The full copy is a header and six halves; the matrix a header, two words of values and
        // one of bits; the pair list a header, two words of values and one holding up to four
        // pairs.
        ASSERT_EQ(s.full, 4u);
        ASSERT_EQ(s.matrix, 4u);
        ASSERT_EQ(s.pairs, 4u);
        EXPECT_EQ(mindbm::formatOf(write(*d, true, true).header()), mindbm::kFull16);
    }
    // Three clocks, 32-bit values, five constraints: full copy and matrix both take seven words.
    const Dbm five = closedFrom(3, {{1, 0, le(5)}, {2, 0, le(7)}, {1, 2, lt(2)}, {2, 1, lt(4)}, {0, 1, le(-1)}});
    ASSERT_EQ(trimmedGraphOf(five).count, 5u);
    // Full copy 1 + 6, matrix 1 + 5 + 1; the pair list needs 1 + 5 + 2 and is out of the tie.
    const LayoutSizes s = layoutSizes(five, false);
    ASSERT_EQ(s.full, s.matrix);
    EXPECT_EQ(mindbm::formatOf(write(five, true, false).header()), mindbm::kFull32);
}

TEST(MinDbmLayout, SixteenBitEdge)
{
    // The largest 16-bit magnitude is 32765: raw 32765 (<= 16382) and -32766 (< -16383)
    // qualify, raw 32766 (< 16383), 32767 (<= 16383) and -32767 (<= -16384) do not.
    struct Case
    {
        raw_bound_t upper;
        bool fits;
    };
    for (const Case c : {Case{le(16382), true}, Case{lt(16383), false}, Case{le(16383), false}}) {
        const Dbm d = closedFrom(3, {{1, 0, c.upper}, {2, 0, le(4)}});
        const Encoded e = write(d, false, true);
        EXPECT_EQ(mindbm::formatOf(e.header()), c.fits ? mindbm::kFull16 : mindbm::kFull32) << c.upper;
        EXPECT_EQ(decode(e.data(), 3), d);
    }
    // Here the bound goes to (0, 1), so it is a lower bound on x1. Negative raw values reach one
    // further than positive ones: -32766 still fits while 32766 does not.
    for (const Case c : {Case{le(-16383), true}, Case{lt(-16383), true}, Case{le(-16384), false}}) {
        const Dbm d = closedFrom(3, {{0, 1, c.upper}, {2, 0, le(4)}});
        const Encoded e = write(d, true, true);
        // The graph writer may pick any layout, so only the lowest format bit, which tells 16-bit
        // from 32-bit values, is checked.
        EXPECT_EQ(mindbm::formatOf(e.header()) & 1, c.fits ? 1u : 0u) << c.upper;
        EXPECT_EQ(decode(e.data(), 3), d);
    }
}

}  // namespace
