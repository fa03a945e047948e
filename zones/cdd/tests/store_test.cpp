// The node store: levels, start-up refusals, canonical node making, reference counts,
// revival, collection and unique-table growth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/cdd/tests/cdd_testing.h"

using cdd_testing::useClocks;

namespace {

// Fresh, distinct nodes on level 0 with two entries: x_1 < b goes one way, the rest the other.
int32_t nextBound = 1000000;

// Each call uses up a bound, so it never finds a node of an earlier call. The step of 2 keeps bit
// 0 clear and with it the bound strict. The node comes back with count 0: the caller either takes
// it into a handle or leaves it unreferenced.
cdd_value freshNode(uint32_t level = 0)
{
    const cdd_entry entries[2] = {{cdd_false, nextBound, 0}, {cdd_true, dbm::kInfinity, 0}};
    nextBound += 2;
    return cdd_make_node(level, entries, 2);
}

cdd_pool_stats statsOf(uint32_t k)
{
    // Zeroed first, so that a refused query marks the test failed while the caller still compares
    // defined numbers.
    cdd_pool_stats s{};
    EXPECT_TRUE(cdd_pool_statistics(k, &s));
    return s;
}

}  // namespace

TEST(CddStore, LevelsFollowClockPairsInCreationOrder)
{
    useClocks(4);
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}};
    for (uint32_t level = 0; level < pairs.size(); ++level) {
        const cdd_level_info info = cdd_level(level);
        EXPECT_EQ(info.clock1, pairs[level].first) << "level " << level;
        EXPECT_EQ(info.clock2, pairs[level].second) << "level " << level;
        EXPECT_EQ(info.kind, cdd_level_clock_difference);
        EXPECT_EQ(info.pairIndex, level);
        // The pair (i, j) with i > j sits at level i(i - 1)/2 + j: for (3, 1) that is 3 + 1 = 4,
        // its place in the list.
        EXPECT_EQ(cdd_clock_level(pairs[level].first, pairs[level].second), level);
    }
}

TEST(CddStore, FreshPackageCreatesLevelsAsClocksAreAdded)
{
    // The threadsafe style runs the test binary anew for the child, so nothing that earlier tests
    // started is running there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child process starts with a stopped package.
    EXPECT_EXIT(
        {
            bool ok = !cdd_is_running() && cdd_clock_count() == 0;
            cdd_add_clocks(1);  // refused: not running
            cdd_init_quiet();
            ok = ok && cdd_is_running() && cdd_level_count() == 0;
            cdd_add_clocks(3);
            ok = ok && cdd_clock_count() == 3 && cdd_level_count() == 3;
            ok = ok && cdd_level(0).clock1 == 1 && cdd_level(0).clock2 == 0;
            ok = ok && cdd_level(1).clock1 == 2 && cdd_level(1).clock2 == 0;
            ok = ok && cdd_level(2).clock1 == 2 && cdd_level(2).clock2 == 1;
            cdd_add_clocks(1);
            ok = ok && cdd_clock_count() == 4 && cdd_level_count() == 6;
            for (uint32_t j = 0; j < 3; ++j) {
                // The fourth clock appends its pairs as levels 3 to 5. Levels 0 to 2 keep their
                // numbers, on which existing nodes depend.
                ok = ok && cdd_level(3 + j).clock1 == 3 && cdd_level(3 + j).clock2 == j;
            }
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^CDD Error: -2\n$");
}

// Runs in a child process that starts with a stopped package.
void operationsBeforeStartUp()
{
    const dbm::raw_bound_t point[1] = {dbm::kLeZero};
    const cdd_entry entries[2] = {{cdd_false, 1, 0}, {cdd_true, dbm::kInfinity, 0}};
    // This call and the next each print one -2 line. The chain of && stops at the first wrong
    // result, so a failure here also shortens the expected output.
    bool ok = cdd_from_dbm_raw(point, 1) == cdd_null;
    ok = ok && cdd_make_node(0, entries, 2) == cdd_null;
    // Terminal operands need no store.
    ok = ok && cdd_and(cdd_true, cdd_false) == cdd_false && cdd_or(cdd_true, cdd_false) == cdd_true;
    // Checks made in the child do not reach the parent's test result; only the exit code and the
    // text on stderr do.
    std::exit(ok ? 0 : 1);
}

TEST(CddStore, OperationsBeforeStartUpReportAndGiveNull)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(operationsBeforeStartUp(), testing::ExitedWithCode(0), "^CDD Error: -2\nCDD Error: -2\n$");
}

// Runs in a child process: level numbers need 20 bits, so 1448 clocks fit and 1449 do not.
void addClocksUpToTheLevelLimit()
{
    cdd_init_quiet();
    // 1449 clocks would need 1449 * 1448 / 2 = 1049076 levels, above 2^20 = 1048576. The request
    // is refused whole: no clock of it is added.
    cdd_add_clocks(1449);
    bool ok = cdd_clock_count() == 0 && cdd_level_count() == 0;
    cdd_add_clocks(1448);
    ok = ok && cdd_clock_count() == 1448 && cdd_level_count() == 1448u * 1447u / 2u;
    // The last pair lands on 1447 * 1446 / 2 + 1446 = 1047627, one less than the 1047628 levels of
    // 1448 clocks.
    ok = ok && cdd_clock_level(1447, 1446) == cdd_level_count() - 1;
    cdd_add_clocks(1);
    ok = ok && cdd_clock_count() == 1448;
    std::exit(ok ? 0 : 1);
}

TEST(CddStore, ClocksStopAtTheLevelLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(addClocksUpToTheLevelLimit(), testing::ExitedWithCode(0), "^CDD Error: -6\nCDD Error: -6\n$");
}

TEST(CddStore, StartUpIsRefusedWhileRunning)
{
    useClocks(2);
    testing::internal::CaptureStderr();
    // The refusal comes back as the return value and is printed too, and the running store is left
    // as it was.
    EXPECT_EQ(cdd_init(64, 10000, 10000), -5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -5\n");
    EXPECT_TRUE(cdd_is_running());
}

TEST(CddStore, BooleanLevelsAndExtraTerminalsStayAbsent)
{
    useClocks(3);
    const uint32_t levels = cdd_level_count();
    // Adding no levels is allowed and returns the current level count, so callers without Boolean
    // levels need no special case.
    EXPECT_EQ(cdd_add_bool_levels(0), static_cast<int>(levels));
    cdd_add_extra_terminals(0);
    EXPECT_EQ(cdd_level_count(), levels);
    EXPECT_EQ(cdd_bool_level_count(), 0u);
    EXPECT_EQ(cdd_extra_terminal_count(), 0u);

    // Capturing starts only here, so the expected text belongs to the two refused requests alone.
    testing::internal::CaptureStderr();
    cdd_add_bool_levels(2);
    cdd_add_extra_terminals(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -7\nCDD Error: -7\n");
    EXPECT_EQ(cdd_level_count(), levels);
}

TEST(CddStore, TerminalsAreOneNodeWithAndWithoutMark)
{
    EXPECT_EQ(cdd_true, cdd_false | 1u);
    EXPECT_EQ(cdd_not(cdd_true), cdd_false);
    EXPECT_EQ(cdd_not(cdd_null), cdd_null);
    EXPECT_TRUE(cdd_is_terminal(cdd_true) && cdd_is_terminal(cdd_false));
    EXPECT_EQ(cdd_node_level(cdd_true), cdd_terminal_level);
    EXPECT_EQ(cdd_node_refcount(cdd_false), cdd_permanent_count);
    // Both values name the one terminal node, whose count is pinned: neither a reference through
    // the marked value nor a release through the plain one moves it.
    cdd_ref(cdd_true);
    cdd_deref(cdd_false);
    EXPECT_EQ(cdd_node_refcount(cdd_false), cdd_permanent_count);
}

TEST(CddStore, EqualEntriesGiveTheSameNode)
{
    useClocks(2);
    const cdd_entry entries[2] = {{cdd_false, dbm::kLeZero, 0}, {cdd_true, dbm::kInfinity, 0}};
    // The handle holds the node, so the second call must find it in the unique table and its
    // result needs no reference of its own.
    const cdd_handle first = cdd_handle::fromNode(cdd_make_node(0, entries, 2));
    const cdd_value second = cdd_make_node(0, entries, 2);
    ASSERT_NE(first.value(), cdd_null);
    EXPECT_EQ(first.value(), second);
    EXPECT_EQ(cdd_node_level(second), 0u);
    EXPECT_EQ(cdd_node_entry_count(second), 2u);
    EXPECT_EQ(cdd_node_entry(second, 0).child, cdd_false);
    EXPECT_EQ(cdd_node_entry(second, 1).bound, dbm::kInfinity);

    // A single entry is no node: its child stands for it.
    useClocks(3);
    const cdd_handle deep = cdd_handle::fromNode(freshNode(cdd_clock_level(2, 1)));
    const cdd_entry single[1] = {{deep.value(), dbm::kInfinity, 0}};
    EXPECT_EQ(cdd_make_node(0, single, 1), deep.value());
}

TEST(CddStore, NodesWithMoreEntriesThanTheMaximumAreRefused)
{
    useClocks(2);
    std::vector<cdd_entry> entries;
    for (int m = 0; m < 65; ++m) {
        // Children alternate so that no two neighbouring entries are alike, and bounds rise 0, 2,
        // 4 up to 126 before the closing infinity. That makes 65 entries, one above the maximum.
        entries.push_back({m % 2 == 0 ? cdd_false : cdd_true, m + 1 < 65 ? 2 * m : dbm::kInfinity, 0});
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(cdd_make_node(0, entries.data(), 65), cdd_null);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -21\n");
    entries.resize(64);
    // Cutting the list to 64 drops the infinite entry and leaves 126 as the last bound, so
    // infinity has to be put back to close the list.
    entries.back().bound = dbm::kInfinity;
    EXPECT_NE(cdd_make_node(0, entries.data(), 64), cdd_null);
}

TEST(CddStore, ReferenceCountsSaturateAt1023)
{
    useClocks(2);
    const cdd_value v = freshNode();
    ASSERT_NE(v, cdd_null);
    EXPECT_EQ(cdd_node_refcount(v), 0u);
    // 1030 references pass the ceiling by 7. From then on the count no longer tells how many
    // holders there are.
    for (int k = 0; k < 1030; ++k) {
        cdd_ref(v);
    }
    EXPECT_EQ(cdd_node_refcount(v), 1023u);
    for (int k = 0; k < 1100; ++k) {
        cdd_deref(v);
    }
    // 1100 releases would take an ordinary count to zero. A saturated one stays put, so the node
    // is kept for good rather than freed under a holder that was not counted.
    EXPECT_EQ(cdd_node_refcount(v), 1023u);
}

TEST(CddStore, ReleasingAnUnreferencedNodeReportsAndChangesNothing)
{
    useClocks(3);
    const cdd_handle child = cdd_handle::fromNode(freshNode(cdd_clock_level(2, 1)));
    const cdd_entry entries[2] = {{child.value(), 5, 0}, {cdd_false, dbm::kInfinity, 0}};
    const cdd_value parent = cdd_make_node(0, entries, 2);
    // One reference is the handle's and one the parent's, which takes hold of its children when it
    // is made, even while its own count is 0.
    ASSERT_EQ(cdd_node_refcount(child.value()), 2u);
    const cdd_pool_stats before = statsOf(2);

    testing::internal::CaptureStderr();
    cdd_deref(parent);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -4\n");
    EXPECT_EQ(cdd_node_refcount(parent), 0u);
    // Had the refused release been carried out, the child would have lost the reference that the
    // parent's entry still relies on.
    EXPECT_EQ(cdd_node_refcount(child.value()), 2u);
    EXPECT_EQ(statsOf(2).dead, before.dead);
}

TEST(CddStore, ReleaseKillsChildrenAndRevivalBringsThemBack)
{
    useClocks(3);
    cdd_handle child = cdd_handle::fromNode(freshNode(cdd_clock_level(2, 1)));
    const cdd_value childValue = child.value();
    const cdd_entry entries[2] = {{childValue, 7, 0}, {cdd_true, dbm::kInfinity, 0}};
    cdd_handle parent = cdd_handle::fromNode(cdd_make_node(0, entries, 2));
    const cdd_value parentValue = parent.value();
    // Leaves the parent as the only holder of the child, so that releasing the parent below takes
    // both down.
    child.release();
    ASSERT_EQ(cdd_node_refcount(childValue), 1u);

    const cdd_pool_stats before = statsOf(2);
    parent.release();
    EXPECT_EQ(cdd_node_refcount(parentValue), 0u);
    EXPECT_EQ(cdd_node_refcount(childValue), 0u);
    cdd_pool_stats after = statsOf(2);
    // Two nodes die from one release: the parent reaches 0 and gives up its child, which reaches 0
    // in turn.
    EXPECT_EQ(after.dead, before.dead + 2);
    EXPECT_EQ(after.live, before.live - 2);

    // Dead nodes stay findable: making the parent again revives it and its child.
    const cdd_value again = cdd_make_node(0, entries, 2);
    EXPECT_EQ(again, parentValue);
    EXPECT_EQ(cdd_node_refcount(childValue), 1u);
    // The revived parent counts as live although nobody references it yet; dead means released to
    // 0, not merely having count 0.
    after = statsOf(2);
    EXPECT_EQ(after.dead, before.dead);
    EXPECT_EQ(after.live, before.live);
    // A release at count 0 would be refused with -4, so the parent takes a reference first;
    // dropping it then kills parent and child again.
    cdd_ref(again);
    cdd_deref(again);
    EXPECT_EQ(statsOf(2).dead, before.dead + 2);
}

TEST(CddStore, CollectionFreesDeadAndUnreferencedNodesOnly)
{
    useClocks(3);
    const cdd_handle kept = cdd_handle::fromNode(freshNode());
    cdd_handle child = cdd_handle::fromNode(freshNode(cdd_clock_level(2, 0)));
    // Never referenced: it holds its child until a collection finds it.
    const cdd_entry entries[2] = {{child.value(), 3, 0}, {cdd_true, dbm::kInfinity, 0}};
    // Its count is 0 but it was never released, so it is not among the dead nodes.
    const cdd_value floating = cdd_make_node(0, entries, 2);
    const cdd_value childValue = child.value();
    ASSERT_EQ(cdd_node_refcount(childValue), 2u);
    // A dead node on the same level makes the collection walk that level.
    cdd_handle::fromNode(freshNode()).release();

    const cdd_pool_stats before = statsOf(2);
    ASSERT_GT(before.dead, 0u);
    cdd_gc();
    const cdd_pool_stats after = statsOf(2);
    EXPECT_EQ(after.dead, 0u);
    // At least two nodes are gained, the floating one and the dead one. Leftovers of earlier tests
    // in the same process may add more, so the check is a lower bound.
    EXPECT_GE(after.free, before.free + 2);
    EXPECT_EQ(after.collections, before.collections + 1);
    EXPECT_EQ(cdd_node_refcount(childValue), 1u) << "the unreferenced parent released its child";
    EXPECT_EQ(cdd_node_refcount(kept.value()), 1u);
    // The kept node is still the one found for its entries.
    const cdd_entry keptEntries[2] = {cdd_node_entry(kept.value(), 0), cdd_node_entry(kept.value(), 1)};
    // Freeing nodes must leave the unique table intact for the survivors; a lost link would give a
    // second node with equal entries and break comparison by value.
    EXPECT_EQ(cdd_make_node(0, keptEntries, 2), kept.value());
    (void)floating;
}

namespace {
// The hooks below are lambdas without captures, so what they record has to live outside the test
// body.
int gcBegins = 0;
std::vector<cdd_gc_report> gcReports;
std::vector<cdd_rehash_report> rehashReports;
}  // namespace

TEST(CddStore, HooksSeeCollectionsAndRehashes)
{
    useClocks(4);
    cdd_set_gc_begin_hook([] { ++gcBegins; });
    cdd_set_gc_report_hook([](const cdd_gc_report& r) { gcReports.push_back(r); });
    cdd_set_rehash_hook([](const cdd_rehash_report& r) { rehashReports.push_back(r); });

    // More than 1024 nodes on one level: the table doubles its buckets.
    const uint32_t level = cdd_clock_level(3, 2);
    // Holds a reference to every node, so that all 1100 stay alive until the clear below.
    std::vector<cdd_handle> held;
    for (int k = 0; k < 1100; ++k) {
        held.push_back(cdd_handle::fromNode(freshNode(level)));
        ASSERT_FALSE(held.back().isNull());
    }
    ASSERT_FALSE(rehashReports.empty());
    EXPECT_EQ(rehashReports[0].level, level);
    EXPECT_EQ(rehashReports[0].buckets, 512u);
    EXPECT_EQ(rehashReports[0].maxKeys, 2048u);
    // The first rehash comes with the key that passes 1024. The new limit of 2048 for 512 buckets
    // is four keys a bucket, the same ratio as 1024 for 256.
    EXPECT_EQ(rehashReports[0].keys, 1025u);
    // Every node is found again after the rehash.
    for (const cdd_handle& h : held) {
        const cdd_entry e[2] = {cdd_node_entry(h.value(), 0), cdd_node_entry(h.value(), 1)};
        ASSERT_EQ(cdd_make_node(level, e, 2), h.value());
    }

    held.clear();
    cdd_gc();
    // The exact count also shows that making the 1100 nodes set off no collection of its own.
    EXPECT_EQ(gcBegins, 1);
    ASSERT_EQ(gcReports.size(), 1u);
    EXPECT_GE(gcReports[0].free, 1100u);

    // Hooks belong to the package and outlast the test; left in place, they would go on recording
    // the collections and rehashes of later tests.
    cdd_set_gc_begin_hook(nullptr);
    cdd_set_gc_report_hook(nullptr);
    cdd_set_rehash_hook(nullptr);
    cdd_set_noop_hook(nullptr);
}

TEST(CddStore, DefaultReportersPrintCollectionsAndRehashes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child starts with cdd_init and sets no hooks, so the lines matched are those of the
    // built-in reporters. Times and node totals vary and are matched by pattern only.
    EXPECT_EXIT(
        {
            cdd_init(64, 100, 100);
            cdd_add_clocks(2);
            for (int k = 0; k < 1100; ++k) {
                // The temporary handle releases its node at once, but a dead node keeps its place
                // in the table, so the keys still reach 1025.
                cdd_handle::fromNode(freshNode());
            }
            cdd_gc();
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "Rehash #1: level 0 / 512 buckets / 1025 keys / 2048 max / [0-9.]+s / [0-9.]+s total\n"
        "(.|\n)*Garbage collection #1: [0-9]+ nodes / [0-9]+ free / [0-9.]+s / [0-9.]+s total\n");
}

TEST(CddStore, ExhaustedPoolCollectsBeforeGrowing)
{
    useClocks(2);
    cdd_handle::fromNode(freshNode());
    const cdd_pool_stats start = statsOf(2);
    // Each node dies at once; when the free list runs dry most of the pool is dead.
    for (size_t k = 0; k < start.free + 2000; ++k) {
        cdd_handle::fromNode(freshNode());
    }
    const cdd_pool_stats end = statsOf(2);
    EXPECT_GT(end.collections, start.collections);
    // Space won back from dead nodes serves the later requests, so the pool may gain one page at
    // most.
    EXPECT_LE(end.pages, start.pages + 1);
}

TEST(CddStore, WorkStackGrowsFromOneSlot)
{
    // A store started with a one-slot work stack: conjunctions, reductions and the
    // extraction loop push more entries than that, and the stack grows as they go.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The point (0, 1) lies in a and (3, 0) in b, but their midpoint (1.5, 0.5) in neither, so the
    // union is no single zone and at least two must come back. Extraction may cut the set
    // differently, so the round trip is checked by both differences reducing to false, not by
    // comparing zones.
    EXPECT_EXIT(
        {
            cdd_init(64, 100, 1);
            cdd_add_clocks(3);
            const dbm::testing::Dbm a =
                dbm::testing::closedFrom(3, {{1, 0, dbm::testing::le(4)}, {0, 2, dbm::testing::le(-1)}});
            const dbm::testing::Dbm b =
                dbm::testing::closedFrom(3, {{2, 1, dbm::testing::lt(2)}, {0, 1, dbm::testing::le(-3)}});
            std::vector<dbm::raw_bound_t> both(a.b);
            both.insert(both.end(), b.b.begin(), b.b.end());
            const cdd_handle u = cdd_from_dbms(both.data(), 2, 3);
            std::vector<dbm::raw_bound_t> out;
            bool ok = false;
            const size_t zones = cdd_to_dbms(u, 3, out, &ok);
            const cdd_handle back = cdd_from_dbms(out.data(), zones, 3);
            std::exit(ok && zones >= 2 && (back - u).reduced().isFalse() && (u - back).reduced().isFalse() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
