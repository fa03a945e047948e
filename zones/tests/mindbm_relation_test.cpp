// Relation and equality of a DBM with an encoded zone: against the kernel's dbm_relation on
// the decoded zone for random pairs of related and unrelated zones in every encoding, the
// contract on the decode buffer, and the hand-made cases of the header rules.
#include <gtest/gtest.h>

#include "zones/dbm.h"
#include "zones/mindbm.h"
#include "zones/mindbm_compare.h"
#include "zones/tests/mindbm_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// A zone related to stored in one of several ways: itself, tightened (inside), loosened
// (around), or unrelated.
Dbm relatedZone(RandomZones& random, const Dbm& stored, Shape shape, int kind)
{
    const uint32_t n = stored.n;
    // The kinds steer the expected relation, since independent random zones would seldom be equal
    // or nested.
    switch (kind) {
    case 0: return stored;
    case 1: {  // inside: one more constraint that keeps the zone non-empty
        // Each attempt starts again from a copy of stored, so a constraint that emptied the zone
        // leaves no trace. Dimension 1 has no pair of distinct clocks to constrain and skips the
        // loop.
        for (int attempt = 0; attempt < 8 && n > 1; ++attempt) {
            const clock_constraint_t c = random.constraint(n, 30);
            Dbm d = stored;
            // Raw values order bounds by tightness, so only a smaller one changes the zone. The
            // kernel needs closed input, hence the closure before the zone is returned.
            if (c.value < d(c.i, c.j)) {
                d(c.i, c.j) = c.value;
                if (reference::closeAll(d.data(), n) && !isEmptyDbm(d)) {
                    return d;
                }
            }
        }
        // After eight failed attempts the zone itself is used, so this kind can also yield
        // equality.
        return stored;
    }
    case 2: {  // around: the hull with another zone
        Dbm d = stored;
        const Dbm other = random.closedZone(n, 30, 2 * static_cast<int>(n));
        // The hull takes the looser bound of each pair. For two closed zones that result is closed
        // already, so no closure follows.
        dbm_convex_union(d.data(), other.data(), n);
        return d;
    }
    default: return shapedZone(random, n, shape);
    }
}

// Looks at the first word alone: the bit is set for matrices, pair lists and the unconstrained
// word, and clear for full copies.
bool isMinimalForm(const uint32_t* encoding)
{
    return (encoding[0] & mindbm::kBitMinimal) != 0;
}

// Puts every comparing function to one encoding and holds it against the kernel's answer on the
// plain zone: the exact relation with a buffer, inclusion without one, then equality with and
// without a graph supplied by the caller.
void checkAgainstKernel(const Dbm& d, const Dbm& stored, const Encoded& e)
{
    const uint32_t n = d.n;
    const relation_t expected = dbm_relation(d.data(), stored.data(), n);
    SCOPED_TRACE(e.how + ": " + text(d) + " against " + text(stored) + ", kernel says " + std::to_string(expected));

    Dbm buffer(n);
    if (n > 0) {
        // A marker: a decoded non-empty zone has <= 0, raw 1, on its diagonal, so a remaining 0
        // shows that nothing was decoded. Dimension 0 has no entry to mark.
        buffer.b[0] = 0;
    }
    const relation_t exact = dbm_min_relation(d.data(), n, e.data(), buffer.data());
    EXPECT_EQ(exact, expected);
    const bool decoded = n > 0 && buffer.b[0] == kLeZero;
    if (decoded) {
        EXPECT_EQ(buffer, stored) << "a written buffer holds the decoded zone";
    }
    if (!isMinimalForm(e.data())) {
        EXPECT_FALSE(decoded) << "full copies decide without decoding";
    } else if (expected == relation_equal && n > 1 && e.header() != 1) {
        EXPECT_TRUE(decoded) << "equality with a minimal form needs the decoded zone";
    }

    // Without a buffer the answer has two values only. Equal zones count as subset, and a strict
    // superset is reported as different.
    const relation_t inclusion = dbm_min_relation(d.data(), n, e.data(), nullptr);
    EXPECT_EQ(inclusion, dbm_is_subset(d.data(), stored.data(), n) ? relation_subset : relation_different);

    EXPECT_EQ(dbm_min_equals(d.data(), n, e.data()), expected == relation_equal);
    // Has to start untrimmed, since the call below is expected to trim bits and count in place;
    // the reference graph is trimmed separately.
    Graph g = graphOf(d);
    const Graph trimmed = trimmedGraphOf(d);
    EXPECT_EQ(dbm_min_equals_graph(d.data(), n, g.bits.data(), &g.count, e.data()), expected == relation_equal);
    if (isMinimalForm(e.data()) && e.header() != 1 && dbm_min_dimension(e.data()) == n) {
        EXPECT_EQ(g.count, trimmed.count) << "the graph was trimmed in place";
        EXPECT_EQ(g.bits, trimmed.bits);
    }
}

class MinDbmRelation : public ::testing::TestWithParam<Shape>
{};

TEST_P(MinDbmRelation, AgreesWithTheKernelOnTheDecodedZone)
{
    const Shape shape = GetParam();
    // Each shape has its own fixed seed, so a failure can be repeated and does not depend on which
    // other shapes ran.
    RandomZones random(4000 + static_cast<uint32_t>(shape));
    for (uint32_t n = 1; n <= 12; ++n) {
        for (int round = 0; round < 3; ++round) {
            const Dbm stored = shapedZone(random, n, shape);
            // Made once for each stored zone and then shared by the four kinds of d, which only
            // read them.
            const std::vector<Encoded> encodings = allEncodings(stored);
            for (int kind = 0; kind < 4; ++kind) {
                const Dbm d = relatedZone(random, stored, shape, kind);
                for (const Encoded& e : encodings) {
                    checkAgainstKernel(d, stored, e);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MinDbmRelation, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             std::string name = shapeName(info.param);
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so spaces and hyphens have to go.
                             std::erase_if(name, [](char c) { return c == ' ' || c == '-'; });
                             return name;
                         });

// After an equality test the caller stores the zone with the same trimmed graph: the result
// is the encoding the dispatching writer makes.
TEST(MinDbmRelationCases, TrimmedGraphGoesOnToTheGraphWriter)
{
    RandomZones random(17);
    for (int round = 0; round < 100; ++round) {
        const uint32_t n = static_cast<uint32_t>(random.uniform(3, 12));
        const Dbm d = random.closedZone(n, 25, random.uniform(1, 20));
        std::vector<uint32_t> unrelated(2 + graphWords(n), 0);  // a matrix form of one bound
        unrelated[0] = n | 0x40000 | (1u << 22);
        Graph g = graphOf(d);
        // Only the side effect matters and the answer is dropped. The dimension must match and the
        // encoding must be a minimal form, or the graph would not be trimmed. The count is passed
        // by address because it changes together with the bits.
        dbm_min_equals_graph(d.data(), n, g.bits.data(), &g.count, unrelated.data());
        const Encoded viaGraph = encodeWith("graph", 0, [&](void* context, allocator_function_t allocate) {
            return dbm_min_write_graph(d.data(), n, g.bits.data(), g.count, true, 0, context, allocate);
        });
        const Encoded direct = encodeWith("write", 0, [&](void* context, allocator_function_t allocate) {
            return dbm_min_write(d.data(), n, true, true, 0, context, allocate);
        });
        EXPECT_EQ(viaGraph.words(), direct.words()) << text(d);
    }
}

TEST(MinDbmRelationCases, EqualToAMinimalFormDecodes)
{
    // Clocks 4 and 5 are tied by x4 - x5 <= 1 and x5 - x4 <= -1, so the zone also contains an
    // equality between clocks, not just separate bounds.
    const Dbm d = closedFrom(6, {{1, 0, le(4)}, {2, 1, lt(3)}, {0, 3, le(-2)}, {4, 5, le(1)}, {5, 4, le(-1)}});
    const Encoded e = encodeWith("write", 5, [&](void* context, allocator_function_t allocate) {
        return dbm_min_write(d.data(), 6, true, true, 5, context, allocate);
    });
    ASSERT_TRUE(isMinimalForm(e.data()));
    Dbm buffer(6);
    buffer.b[0] = 0;
    // Meeting each stored bound exactly proves only that d lies inside the stored zone. Whether it
    // is also as large depends on the implied bounds, which exist only after decoding.
    EXPECT_EQ(dbm_min_relation(d.data(), 6, e.data(), buffer.data()), relation_equal);
    EXPECT_EQ(buffer.b[0], kLeZero);
    EXPECT_EQ(buffer, d);
}

TEST(MinDbmRelationCases, StrictlyTighterEverywhereDecidesWithoutDecoding)
{
    const Dbm stored = closedFrom(4, {{1, 0, le(10)}, {2, 1, lt(5)}, {3, 0, le(8)}});
    const Dbm inside = closedFrom(4, {{1, 0, le(9)}, {2, 1, lt(4)}, {3, 0, le(7)}});
    const Encoded e = encodeWith("write", 0, [&](void* context, allocator_function_t allocate) {
        return dbm_min_write(stored.data(), 4, true, false, 0, context, allocate);
    });
    ASSERT_TRUE(isMinimalForm(e.data()));
    Dbm buffer(4);
    buffer.b[0] = 0;
    // Stored bounds are raw 21, 10 and 17, those of inside 19, 8 and 15. One strictly tighter
    // bound already rules out equal and superset, and since no stored bound is exceeded, subset
    // remains.
    EXPECT_EQ(dbm_min_relation(inside.data(), 4, e.data(), buffer.data()), relation_subset);
    EXPECT_EQ(buffer.b[0], 0) << "the buffer stays untouched";
    // Tighter in the first stored bound, looser in a later one: neither, also without decoding.
    const Dbm crossing = closedFrom(4, {{1, 0, le(9)}, {2, 1, lt(4)}, {3, 0, le(9)}});
    // Raw 19 at (3, 0) exceeds the stored 17, which rules out subset after the first bound had
    // ruled out superset.
    EXPECT_EQ(dbm_min_relation(crossing.data(), 4, e.data(), buffer.data()), relation_different);
    EXPECT_EQ(buffer.b[0], 0);
}

// x1 <= 5, x2 <= 5 is stored by (1, 0) and (2, 0); x1 <= 5, x2 <= x1 has the same bounds
// there and as many constraints, but (2, 0) is not in its graph: the zones differ.
TEST(MinDbmRelationCases, EqualityNeedsTheStoredPairsInTheGraph)
{
    // The two dimensions cover both minimal layouts: with two constraints, dimension 3 ties at
    // four words and takes the matrix, while dimension 16 needs 11 words as a matrix and four as a
    // pair list.
    for (const uint32_t n : {3u, 16u}) {
        const Dbm stored = closedFrom(n, {{1, 0, le(5)}, {2, 0, le(5)}});
        const Dbm d = closedFrom(n, {{1, 0, le(5)}, {2, 1, le(0)}});
        // These two checks make the case meaningful: neither the number of constraints nor the
        // bound at (2, 0), which is <= 5 in both zones, can tell them apart.
        ASSERT_EQ(trimmedGraphOf(stored).count, trimmedGraphOf(d).count);
        ASSERT_EQ(d(2, 0), stored(2, 0));
        const Encoded e = encodeWith("write", 0, [&](void* context, allocator_function_t allocate) {
            return dbm_min_write(stored.data(), n, true, false, 0, context, allocate);
        });
        EXPECT_EQ(mindbm::formatOf(e.header()), n == 3 ? mindbm::kMatrix32 : mindbm::kPairs32);
        EXPECT_FALSE(dbm_min_equals(d.data(), n, e.data())) << n;
        EXPECT_TRUE(dbm_min_equals(stored.data(), n, e.data())) << n;
        Dbm buffer(n);
        // The difference is at (2, 1): d has <= 0 where the stored zone has the implied <= 5.
        EXPECT_EQ(dbm_min_relation(d.data(), n, e.data(), buffer.data()), relation_subset) << n;
    }
}

TEST(MinDbmRelationCases, StoredUnconstrainedZone)
{
    const uint32_t encoding = 5 | 0x60000;
    const Dbm init(5);
    const Dbm bounded = closedFrom(5, {{2, 0, le(3)}});
    Dbm buffer(5);
    // With a null buffer both zones are simply included. Telling equal from strictly inside takes
    // the calls with a buffer further down.
    EXPECT_EQ(dbm_min_relation(init.data(), 5, &encoding, nullptr), relation_subset);
    EXPECT_EQ(dbm_min_relation(bounded.data(), 5, &encoding, nullptr), relation_subset);
    EXPECT_EQ(dbm_min_relation(init.data(), 5, &encoding, buffer.data()), relation_equal);
    EXPECT_EQ(dbm_min_relation(bounded.data(), 5, &encoding, buffer.data()), relation_subset);
    EXPECT_TRUE(dbm_min_equals(init.data(), 5, &encoding));
    EXPECT_FALSE(dbm_min_equals(bounded.data(), 5, &encoding));
}

TEST(MinDbmRelationCases, FullCopyLooserInOneBound)
{
    const Dbm stored = closedFrom(3, {{1, 0, le(4)}, {2, 0, le(6)}});
    Dbm d = stored;
    // Written after closing so that exactly one entry differs, raw 15 against 13. Closing again
    // would bring back <= 6 from x2 <= 6 and x1 >= 0.
    d(2, 1) = le(7);  // the stored zone has <= 6 there
    for (const bool try16 : {false, true}) {
        const Encoded e = encodeWith("full", 0, [&](void* context, allocator_function_t allocate) {
            return dbm_min_write(stored.data(), 3, false, try16, 0, context, allocate);
        });
        Dbm buffer(3);
        buffer.b[0] = 0;
        EXPECT_EQ(dbm_min_relation(d.data(), 3, e.data(), buffer.data()), relation_superset);
        // The same pair that is a superset with a buffer is different without one, as only
        // inclusion is answered then.
        EXPECT_EQ(dbm_min_relation(d.data(), 3, e.data(), nullptr), relation_different);
        EXPECT_EQ(buffer.b[0], 0);
        EXPECT_FALSE(dbm_min_equals(d.data(), 3, e.data()));
    }
}

TEST(MinDbmRelationCases, OtherDimensionIsDifferentInEveryFormat)
{
    const Dbm stored = closedFrom(4, {{1, 0, le(4)}, {2, 3, lt(1)}, {3, 0, le(40000)}});
    const Dbm d = closedFrom(5, {{1, 0, le(4)}});
    for (const Encoded& e : allEncodings(stored)) {
        Graph g = graphOf(d);
        // A copy to compare with later: the dimension test has to come before any trimming, or a
        // caller would lose its graph to an encoding that could not match.
        const std::vector<uint32_t> before = g.bits;
        Dbm buffer(5);
        buffer.b[0] = 0;
        EXPECT_EQ(dbm_min_relation(d.data(), 5, e.data(), buffer.data()), relation_different) << e.how;
        EXPECT_EQ(dbm_min_relation(d.data(), 5, e.data(), nullptr), relation_different) << e.how;
        EXPECT_FALSE(dbm_min_equals(d.data(), 5, e.data())) << e.how;
        EXPECT_FALSE(dbm_min_equals_graph(d.data(), 5, g.bits.data(), &g.count, e.data())) << e.how;
        EXPECT_EQ(g.bits, before) << e.how << ": the graph is left alone";
        EXPECT_EQ(buffer.b[0], 0);
    }
}

TEST(MinDbmRelationCases, OneWordEncodingOfDimensionOne)
{
    const uint32_t one = 1;
    const raw_bound_t point = kLeZero;
    // Raw 0 is the marker again. The only entry of dimension 1 is the diagonal, so equality is
    // known from the header alone.
    raw_bound_t buffer = 0;
    EXPECT_EQ(dbm_min_relation(&point, 1, &one, &buffer), relation_equal);
    EXPECT_EQ(buffer, 0) << "nothing to decode";
    EXPECT_EQ(dbm_min_relation(&point, 1, &one, nullptr), relation_subset);
    EXPECT_TRUE(dbm_min_equals(&point, 1, &one));
    size_t count = 0;
    uint32_t graph = 0;
    EXPECT_TRUE(dbm_min_equals_graph(&point, 1, &graph, &count, &one));

    // Any other DBM against the one word, and the one-clock DBM against other encodings.
    const Dbm two(2);
    EXPECT_EQ(dbm_min_relation(two.data(), 2, &one, nullptr), relation_different);
    EXPECT_FALSE(dbm_min_equals(two.data(), 2, &one));
    // The unconstrained word of dimension 2, a minimal form, where the stored word above was the
    // plain 1.
    const uint32_t twoClocks = 0x60002;
    EXPECT_EQ(dbm_min_relation(&point, 1, &twoClocks, &buffer), relation_different);
    EXPECT_FALSE(dbm_min_equals(&point, 1, &twoClocks));
}

TEST(MinDbmRelationCases, SixteenBitInfinityIsWidenedInFullCopies)
{
    // A DBM whose bound is raw 32766 (finite) never meets a 16-bit copy, which holds only
    // smaller magnitudes; a 16-bit infinity compares as infinity.
    const Dbm stored = closedFrom(3, {{1, 0, le(3)}});
    const Encoded e = encodeWith("full16", 0, [&](void* context, allocator_function_t allocate) {
        return dbm_min_write(stored.data(), 3, false, true, 0, context, allocate);
    });
    ASSERT_EQ(mindbm::formatOf(e.header()), mindbm::kFull16);
    Dbm nearInfinite = stored;
    // lt(16383) is raw 32766, the very number that stands for infinity in a 16-bit copy. Compared
    // without widening, these finite bounds would seem equal to the stored infinities and the
    // relation would be equal, not subset.
    nearInfinite(2, 0) = lt(16383);
    // Needed to keep the zone closed: x2 < 16383 and x1 >= 0 imply the same bound on x2 - x1.
    nearInfinite(2, 1) = lt(16383);
    ASSERT_TRUE(isClosed(nearInfinite));
    Dbm buffer(3);
    EXPECT_EQ(dbm_min_relation(nearInfinite.data(), 3, e.data(), buffer.data()), relation_subset);
    // The opposite check: real infinities in the DBM must match the widened ones.
    EXPECT_EQ(dbm_min_relation(stored.data(), 3, e.data(), buffer.data()), relation_equal);
}

}  // namespace
