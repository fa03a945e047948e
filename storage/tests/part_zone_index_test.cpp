// The index of a discrete part's zones: sketches only ever call zones incomparable that the
// kernel's relation calls different, the table of indexes finds what a map holds, and a
// store that walks its parts through indexes answers every check as a store without them,
// in the same order, through removals and the reversals of its chains when the table grows.
// A store's checks answer as a list of zones does, whatever keeps its zones (shared sketches
// named with part of their signature, or the zone storage once the sketches run out).
#include "storage/css.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "base/data_allocator.h"
#include "storage/discrete_storage.h"
#include "storage/part_zone_index.h"
#include "storage/tests/chain_order.h"
#include "storage/tests/storage_system.h"
#include "zones/dbm.h"
#include "zones/tests/lane_width.h"
#include "zones/tests/zone_testing.h"

namespace {

using dbm::zone_t;
using dbm::testing::le;
using storage::CSS;
using storage::PartZoneSketcher;

// A random non-empty zone of dimension n: upper bounds on every clock from [0, range] (on
// about half of them when unbounded, so that the others' bounds are infinite), more bounds on
// clocks and differences of clocks from [-range, range], all times scale (which takes some
// bounds beyond 8 bits).
zone_t randomZone(std::mt19937& random, uint32_t n, int32_t range, int32_t scale, bool unbounded = false)
{
    for (;;) {
        // Every clock bounded unless asked otherwise, so that no zone includes nearly all
        // others.
        std::vector<dbm::clock_constraint_t> constraints;
        for (uint32_t i = 1; i < n; ++i) {
            if (!unbounded || random() % 2 == 0) {
                constraints.push_back({i, 0, le(static_cast<int32_t>(random() % (range + 1)) * scale)});
            }
        }
        const int count = static_cast<int>(random() % (2 * n)) + 1;
        for (int c = 0; c < count; ++c) {
            const auto i = static_cast<uint32_t>(random() % n);
            const auto j = static_cast<uint32_t>(random() % n);
            if (i == j) {
                continue;
            }
            const int32_t value = (static_cast<int32_t>(random() % (2 * range + 1)) - range) * scale;
            // Upper bounds on clocks at least 0, so that the zone is not empty too often.
            constraints.push_back({i, j, le(j == 0 ? std::abs(value) : value)});
        }
        zone_t zone = dbm::testing::zoneOf(n, constraints);
        if (!zone.isEmpty()) {
            return zone;
        }
    }
}

// A box of n - 1 clocks, each between a lower bound from [0, range] and that plus 0 to 2
// (the last one, in one box of eight, without upper bound: its sketch holds infinities),
// sometimes cut by a bound on a difference: boxes of one width are incomparable unless
// equal, so that a part holds many zones, and boxes of other widths include them.
zone_t randomBox(std::mt19937& random, uint32_t n, int32_t range)
{
    for (;;) {
        std::vector<dbm::clock_constraint_t> constraints;
        const bool open = random() % 8 == 0;
        for (uint32_t i = 1; i < n; ++i) {
            const auto low = static_cast<int32_t>(random() % (range + 1));
            constraints.push_back({0, i, le(-low)});
            if (!open || i + 1 < n) {
                constraints.push_back({i, 0, le(low + static_cast<int32_t>(random() % 3))});
            }
        }
        if (random() % 4 == 0) {
            constraints.push_back({1, 2, le(static_cast<int32_t>(random() % 5) - 2)});
        }
        zone_t zone = dbm::testing::zoneOf(n, constraints);
        if (!zone.isEmpty()) {
            return zone;
        }
    }
}

// Every pair of zones the sketches tell incomparable is different by the kernel's relation,
// and two exact sketches relate as the kernel relates their zones, over dimensions whose
// entries fill one to four chunks and beyond (n = 10: the sketch keeps the first 64 of 98
// entries, and none is exact), with bounds inside and beyond 8 bits (a sketch with a clamped
// bound is not exact), and with infinite bounds, which the sketch keeps above every finite
// one it holds: a finite 127 (x <= 63, scale 21) is as clamped as 200, while infinity leaves
// the sketch exact. Signatures tell incomparable only sketches that are. And the sketches do
// tell most different pairs of small bounds apart.
TEST(PartZoneSketchTest, IncomparableSketchesBelongToDifferentZones)
{
    struct Case
    {
        uint32_t n;
        int32_t scale;
        bool unbounded = false;
    };
    const Case cases[] = {{2, 1},       {3, 1},       {4, 1},        {5, 1},        {6, 1},        {7, 1},
                          {9, 1},       {10, 1},      {3, 40},       {5, 200},      {7, 3},        {2, 1, true},
                          {4, 1, true}, {7, 1, true}, {10, 1, true}, {5, 21, true}, {7, 21, true}, {6, 40, true}};
    std::mt19937 random(5);
    for (const Case& c : cases) {
        const PartZoneSketcher sketcher(c.n);
        std::vector<zone_t> zones;
        std::vector<std::vector<int8_t>> sketches;
        std::vector<bool> exact;
        std::ptrdiff_t infinite = 0;
        std::ptrdiff_t finite127 = 0;
        for (int k = 0; k < 60; ++k) {
            zones.push_back(randomZone(random, c.n, 6, c.scale, c.unbounded));
            alignas(16) int8_t bytes[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
            exact.push_back(sketcher.sketch(zones.back().getRaws(), bytes));
            const dbm::raw_bound_t* raws = zones.back().getRaws();
            const bool fits = std::all_of(raws, raws + c.n * c.n, [](dbm::raw_bound_t b) {
                return (b >= -128 && b <= 126) || b == dbm::kInfinity;
            });
            EXPECT_EQ(exact.back(), c.n * c.n - 2 <= 64 && fits) << "n " << c.n << " scale " << c.scale;
            infinite += std::count(raws, raws + c.n * c.n, dbm::kInfinity);
            finite127 += std::count(raws, raws + c.n * c.n, 127);
            sketches.emplace_back(bytes, bytes + sketcher.bytes());
        }
        size_t different = 0;
        size_t told = 0;
        size_t signedApart = 0;
        for (size_t a = 0; a < zones.size(); ++a) {
            for (size_t b = 0; b < zones.size(); ++b) {
                alignas(16) int8_t x[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
                alignas(16) int8_t y[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
                std::copy(sketches[a].begin(), sketches[a].end(), x);
                std::copy(sketches[b].begin(), sketches[b].end(), y);
                bool incomparable = false;
                switch (sketcher.chunkCount()) {
                case 1: incomparable = PartZoneSketcher::incomparable<1>(x, y); break;
                case 2: incomparable = PartZoneSketcher::incomparable<2>(x, y); break;
                case 3: incomparable = PartZoneSketcher::incomparable<3>(x, y); break;
                default: incomparable = PartZoneSketcher::incomparable<4>(x, y); break;
                }
                const dbm::relation_t relation = dbm_relation(zones[a].getRaws(), zones[b].getRaws(), c.n);
                if (exact[a] && exact[b]) {
                    ASSERT_EQ(sketcher.relation(x, y), relation) << "n " << c.n << " scale " << c.scale;
                }
                if (incomparable) {
                    ASSERT_EQ(relation, dbm::relation_different) << "n " << c.n << " scale " << c.scale;
                    ++told;
                }
                // Signatures tell apart only what the sketches do.
                if (PartZoneSketcher::incomparableSignatures(sketcher.signature(x), sketcher.signature(y))) {
                    ASSERT_TRUE(incomparable) << "n " << c.n << " scale " << c.scale;
                    ++signedApart;
                }
                different += relation == dbm::relation_different ? 1 : 0;
            }
        }
        if (c.scale == 1 && c.n <= 7) {
            // Every entry is in the sketch and fits: it tells every different pair.
            EXPECT_EQ(told, different) << "n " << c.n;
        }
        EXPECT_GT(told, 0u) << "n " << c.n << " scale " << c.scale;
        if (c.n >= 3) {
            // In dimension 2 one bound alone can set a bit: x0 - x1 is at most 0.
            EXPECT_GT(signedApart, 0u) << "n " << c.n << " scale " << c.scale;
        }
        // The cases meet what they are there for.
        EXPECT_EQ(infinite > 0, c.unbounded) << "n " << c.n << " scale " << c.scale;
        if (c.scale == 21) {
            EXPECT_GT(finite127, 0) << "n " << c.n;
        }
    }
}

// A sketch's bytes and exactness against their definition, entry by entry: entries 1 ..
// n*n - 2 of the matrix (at most 64), each clamped to 8 bits, zeros after them; exact when all
// of them are there and each lies in [-128, 126] or is infinite. Dimensions whose entries end
// inside a chunk (the last chunk overlaps the one before) and on its border, with values on
// both sides of every clamp. At both vector widths: from 6 clocks on (32 entries and more)
// the 8-lane steps pack the sketch, the last one overlapping the step before.
TEST(PartZoneSketchTest, SketchBytesAreTheClampedEntries)
{
    const dbm::raw_bound_t values[] = {
        0, 1, -1, 126, 127, 128, -128, -129, 1000, -1000, 60, -60, dbm::kInfinity, INT32_MIN, INT32_MAX - 2};
    std::mt19937 random(17);
    for (uint32_t n = 2; n <= 10; ++n) {
        const PartZoneSketcher sketcher(n);
        for (int round = 0; round < 600; ++round) {
            const bool wide = round % 2 == 1;
            if (wide && !dbm::testing::processorHasAvx2()) {
                continue;
            }
            const dbm::testing::LaneWidth lanes(wide);
            // Mostly small bounds, so that many sketches are exact, now and then any value.
            std::vector<dbm::raw_bound_t> matrix(size_t{n} * n);
            for (dbm::raw_bound_t& b : matrix) {
                b = random() % 8 == 0 ? values[random() % std::size(values)]
                                      : static_cast<dbm::raw_bound_t>(random() % 200) - 80;
            }
            alignas(16) int8_t bytes[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
            std::fill(std::begin(bytes), std::end(bytes), int8_t{55});
            const bool exact = sketcher.sketch(matrix.data(), bytes);
            const size_t entries = std::min<size_t>(size_t{n} * n - 2, 64);
            bool fits = entries == size_t{n} * n - 2;
            for (size_t k = 0; k < sketcher.bytes(); ++k) {
                if (k < entries) {
                    const dbm::raw_bound_t b = matrix[k + 1];
                    ASSERT_EQ(bytes[k], static_cast<int8_t>(std::clamp<dbm::raw_bound_t>(b, -128, 127)))
                        << "n " << n << " entry " << k << " wide " << wide;
                    fits = fits && ((b >= -128 && b <= 126) || b == dbm::kInfinity);
                } else {
                    ASSERT_EQ(bytes[k], 0) << "n " << n << " padding " << k << " wide " << wide;
                }
            }
            ASSERT_EQ(exact, fits) << "n " << n << " wide " << wide;
        }
    }
}

// A restore answers the zone that was inserted, whether the store decodes it or rebuilds it
// from an exact sketch of its part's index (where the zone is stored only as that sketch):
// over dimensions whose sketches hold every entry (2 to 8 clocks, one to four chunks) and
// beyond (9), with bounds inside and beyond 8 bits and infinite ones, in parts indexed before
// the chains are reversed by the table's growth and after it; at both vector widths. So does
// a convex union with the stored zone, and so do the restores after a recolouring that
// removes the nodes of one colour drops the indexes while the others stay.
TEST(PartZoneIndexTest, RestoresAnswerTheInsertedZones)
{
    std::shared_ptr<System> system = storage_testing::makeSystem({4}, 1, 1);
    std::mt19937 random(29);
    for (const uint32_t n : {2u, 3u, 5u, 8u, 9u}) {
        for (const int32_t scale : {1, 30}) {
            const bool wide = (n + static_cast<uint32_t>(scale)) % 2 == 0;
            if (wide && !dbm::testing::processorHasAvx2()) {
                continue;
            }
            const dbm::testing::LaneWidth lanes(wide);
            auto css = std::make_shared<CSS>(system, false, std::make_shared<base::DataAllocator>(),
                                             storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED));
            css->indexPartsFrom(2);
            const uint32_t color = css->newColor(8);
            const uint32_t other = css->newColor(8);
            DiscreteState state{*system};
            std::vector<std::pair<CSS::Node*, zone_t>> inserted;
            for (int step = 0; step < 6000; ++step) {
                // Three parts of many zones, and one of a zone each: the table grows.
                const bool filler = step % 2 == 1;
                storage_testing::setLocations(state, *system, {filler ? 3u : static_cast<uint32_t>(random() % 3)});
                state.intValues[0] = filler ? step : 0;
                CSS::Key key = CSS::makeKey(state, 0);
                const zone_t zone = randomZone(random, n, 4, scale, random() % 2 == 0);
                dbm::fed_t federation(zone);
                if (css->checkCovered(key, federation, {}, {color, other}, {color, other})) {
                    continue;
                }
                for (const zone_t& member : federation) {
                    auto* node = static_cast<CSS::Node*>(css->getNodePool()->allocate(sizeof(CSS::Node) + 8));
                    css->insert(key, member, step % 3 == 0 ? other : color, node);
                    inserted.emplace_back(node, member);
                }
            }
            ASSERT_GT(css->indexedParts(), 0u) << "n " << n;
            const auto restoresAll = [&](const char* when) {
                for (const auto& [node, zone] : inserted) {
                    if (node->color() == 0) {
                        continue;
                    }
                    DiscreteState part{*system};
                    dbm::fed_t restored(n);
                    css->restore(node->payload(), part, restored);
                    ASSERT_EQ(restored.size(), 1u);
                    ASSERT_EQ(dbm::testing::boundsOf(*restored.begin()), dbm::testing::boundsOf(zone))
                        << "n " << n << " scale " << scale << " " << when;
                }
            };
            restoresAll("indexed");
            // Convex unions with stored zones: with nothing, and with the zone of the node before.
            for (size_t k = 1; k < inserted.size(); k += 97) {
                const auto& [node, zone] = inserted[k];
                dbm::fed_t empty(n);
                css->convexUnion(empty, node->payload());
                ASSERT_EQ(empty.size(), 1u);
                EXPECT_EQ(dbm::testing::boundsOf(*empty.begin()), dbm::testing::boundsOf(zone)) << "n " << n;
                const zone_t& before = inserted[k - 1].second;
                dbm::fed_t joined(before);
                css->convexUnion(joined, node->payload());
                dbm::testing::Dbm expected = dbm::testing::boundsOf(before);
                dbm_convex_union(expected.data(), zone.getRaws(), n);
                ASSERT_EQ(joined.size(), 1u);
                EXPECT_EQ(dbm::testing::boundsOf(*joined.begin()), expected) << "n " << n;
            }
            // The nodes of one colour go: so do the indexes, and the others' zones stay.
            css->recolor({other}, 0);
            ASSERT_EQ(css->indexedParts(), 0u);
            restoresAll("after the indexes went");
            css->recolor({color}, 0);
            for (const auto& [node, zone] : inserted) {
                css->getNodePool()->free(node, sizeof(CSS::Node) + 8);
            }
        }
    }
}

// The table of indexes against a map: random additions, lookups and erasures of parts whose
// hashes take few values (long runs that wrap around the table, and erasures that move later
// slots of a run back), through the table's growth.
TEST(PartZoneIndexesTest, FindsWhatAMapHoldsThroughErasuresAndGrowth)
{
    struct Dummy
    {};
    storage::PartZoneIndexes<Dummy> table;
    std::map<std::pair<uint64_t, uint64_t>, storage::PartZoneIndex<Dummy>*> expected;
    std::mt19937 random(3);
    const auto hashOf = [](uint64_t locations, uint64_t integers) {
        return static_cast<uint32_t>((locations * 7 + integers) % 13) * 0x10000001u;
    };
    for (int step = 0; step < 20000; ++step) {
        const uint64_t locations = random() % 20;
        const uint64_t integers = random() % 20;
        const uint32_t hash = hashOf(locations, integers);
        const auto at = expected.find({locations, integers});
        if (random() % 3 != 0) {
            if (at == expected.end()) {
                expected[{locations, integers}] = &table.add(locations, integers, hash, 3);
            }
        } else if (at != expected.end()) {
            table.erase(locations, integers, hash);
            expected.erase(at);
        }
        ASSERT_EQ(table.size(), expected.size());
        if (step % 100 == 0) {
            for (uint64_t l = 0; l < 20; ++l) {
                for (uint64_t i = 0; i < 20; ++i) {
                    const auto found = expected.find({l, i});
                    ASSERT_EQ(table.find(l, i, hashOf(l, i)), found == expected.end() ? nullptr : found->second)
                        << "step " << step << " part " << l << " " << i;
                }
            }
        }
    }
}

// A scan stops at the first slot from its start (the last, backwards) whose sketch the probe
// does not tell incomparable, as a slot-by-slot comparison of the sketches finds it, at both
// widths of the signature filter (four signatures at a time with AVX2, one without): over
// parts of 0 to 90 slots, joined at both ends with dead slots among them, from every start,
// with probes from the part's own kind of zone and others.
TEST(PartZoneIndexTest, ScansStopWhereASlotBySlotComparisonDoes)
{
    struct Dummy
    {
        int unused = 0;
    };
    std::mt19937 random(11);
    std::vector<Dummy> nodes(100);
    for (const uint32_t n : {3u, 5u, 8u, 10u}) {
        for (const size_t slots : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{9}, size_t{90}}) {
            storage::PartZoneIndex<Dummy> index(n);
            for (size_t k = 0; k < slots; ++k) {
                const zone_t zone = random() % 4 == 0 ? randomZone(random, n, 6, 1, true) : randomBox(random, n, 6);
                if (random() % 2 == 0) {
                    index.pushBack(&nodes[k], zone.getRaws());
                } else {
                    index.pushFront(&nodes[k], zone.getRaws());
                }
            }
            for (size_t k = 0; k < index.size(); ++k) {
                if (random() % 6 == 0) {
                    index.kill(k);
                }
            }
            const PartZoneSketcher& sketcher = index.sketches();
            const auto apart = [&](const int8_t* probe, size_t k) {
                switch (sketcher.chunkCount()) {
                case 1: return PartZoneSketcher::incomparable<1>(probe, index.sketch(k));
                case 2: return PartZoneSketcher::incomparable<2>(probe, index.sketch(k));
                case 3: return PartZoneSketcher::incomparable<3>(probe, index.sketch(k));
                default: return PartZoneSketcher::incomparable<4>(probe, index.sketch(k));
                }
            };
            size_t stops = 0;
            for (int p = 0; p < 30; ++p) {
                const zone_t zone = p % 3 == 0 ? randomZone(random, n, 6, 1, true) : randomBox(random, n, 6);
                alignas(16) int8_t probe[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
                sketcher.sketch(zone.getRaws(), probe);
                const size_t size = index.size();
                for (size_t start = 0; start <= size; ++start) {
                    size_t forward = start;
                    while (forward < size && apart(probe, forward)) {
                        ++forward;
                    }
                    size_t backward = start == size ? size - 1 : start;  // from the last slot
                    while (backward != storage::PartZoneIndex<Dummy>::none && apart(probe, backward)) {
                        --backward;
                    }
                    stops += forward < size ? 1 : 0;
                    for (const bool wide : {false, true}) {
                        if (wide && !dbm::testing::processorHasAvx2()) {
                            continue;
                        }
                        const dbm::testing::LaneWidth lanes(wide);
                        ASSERT_EQ(index.scanForward(probe, start), forward)
                            << "n " << n << " slots " << size << " start " << start << " wide " << wide;
                        if (start < size || size == 0) {
                            ASSERT_EQ(index.scanBackward(probe, start == size ? size - 1 : start), backward)
                                << "n " << n << " slots " << size << " start " << start << " wide " << wide;
                        }
                    }
                }
            }
            if (slots >= 9) {
                EXPECT_GT(stops, 0u) << "n " << n;
            }
        }
    }
}

// Pushes at either end and deaths anywhere, in runs that make the index drop dead end slots,
// compact its block in place and allocate another: after each step the live slots hold the
// nodes of a plain list in its order, each with the sketch of its zone, and scans stop at the
// live slots a slot-by-slot comparison stops at.
TEST(PartZoneIndexTest, SlotsKeepTheOrderOfAListThroughPushesAndDeaths)
{
    struct Dummy
    {
        int unused = 0;
    };
    struct Entry
    {
        Dummy* node;
        zone_t zone;
    };
    std::mt19937 random(23);
    std::vector<Dummy> nodes(4000);
    for (const uint32_t n : {3u, 6u, 10u}) {
        storage::PartZoneIndex<Dummy> index(n);
        const PartZoneSketcher& sketcher = index.sketches();
        std::vector<Entry> list;
        size_t used = 0;
        for (int step = 0; step < 1200; ++step) {
            // Phases: mostly pushes at one end, then at the other, then mostly deaths, some
            // at the ends and some inside.
            const int phase = (step / 150) % 4;
            const bool front = phase == 0 || (phase == 2 && random() % 4 == 0);
            if (!list.empty() && random() % 10 < (phase == 3 ? 7 : 3)) {
                const int where = static_cast<int>(random() % 3);
                const size_t at = where == 0 ? 0 : where == 1 ? list.size() - 1 : random() % list.size();
                size_t slot = index.find(list[at].node);
                ASSERT_LT(slot, index.size());
                index.kill(slot);
                list.erase(list.begin() + static_cast<ptrdiff_t>(at));
            } else {
                const zone_t zone = random() % 3 == 0 ? randomZone(random, n, 6, 1, true) : randomBox(random, n, 6);
                Dummy* node = &nodes[used++];
                if (front) {
                    index.pushFront(node, zone.getRaws());
                    list.insert(list.begin(), {node, zone});
                } else {
                    index.pushBack(node, zone.getRaws());
                    list.push_back({node, zone});
                }
            }
            ASSERT_EQ(index.live(), list.size()) << "step " << step;
            alignas(16) int8_t expected[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
            size_t next = 0;
            for (size_t k = 0; k < index.size(); ++k) {
                if (index.node(k) == nullptr) {
                    continue;
                }
                ASSERT_LT(next, list.size());
                ASSERT_EQ(index.node(k), list[next].node) << "step " << step << " slot " << k;
                const bool exact = sketcher.sketch(list[next].zone.getRaws(), expected);
                ASSERT_EQ(index.exact(k), exact);
                ASSERT_EQ(0, std::memcmp(index.sketch(k), expected, sketcher.bytes())) << "step " << step;
                ++next;
            }
            ASSERT_EQ(next, list.size());
            if (step % 10 != 0) {
                continue;
            }
            const zone_t zone = randomBox(random, n, 6);
            alignas(16) int8_t probe[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
            sketcher.sketch(zone.getRaws(), probe);
            std::vector<Dummy*> stops;
            for (size_t k = index.scanForward(probe, 0); k < index.size(); k = index.scanForward(probe, k + 1)) {
                if (index.node(k) != nullptr) {
                    stops.push_back(index.node(k));
                }
            }
            std::vector<Dummy*> compared;
            for (const Entry& entry : list) {
                sketcher.sketch(entry.zone.getRaws(), expected);
                bool above = false;
                bool below = false;
                for (size_t e = 0; e < sketcher.bytes(); ++e) {
                    above |= probe[e] > expected[e];
                    below |= probe[e] < expected[e];
                }
                if (!(above && below)) {
                    compared.push_back(entry.node);
                }
            }
            ASSERT_EQ(stops, compared) << "step " << step;
        }
    }
}

// Single-zone checks, inserts of what they leave and removals over three discrete parts,
// against a list of zones per part related by the kernel: a check is covered exactly when a
// listed zone includes the new one, and otherwise removes the listed zones the new one
// includes; the parts restore to the listed zones. Over dimensions whose zones the store
// keeps as shared sketches (the handles keep every signature bit that a zone may set up to 7
// clocks, part of them on 8) and beyond (9 clocks: zone storage), with bounds inside and
// beyond 8 bits, and with the shared sketches limited so that the zones beyond them go to the
// zone storage, and the numbers of released sketches are taken again.
TEST(PartZoneIndexTest, ChecksAnswerAsAListOfZones)
{
    struct Row
    {
        uint32_t n;
        uint32_t limit;
        int32_t scale;
    };
    const Row rows[] = {{3, UINT32_MAX, 1}, {7, UINT32_MAX, 1}, {8, UINT32_MAX, 1}, {8, UINT32_MAX, 40},
                        {9, UINT32_MAX, 1}, {8, 6, 1},          {7, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "n " << row.n << " limit " << row.limit << " scale " << row.scale);
        std::shared_ptr<System> system = storage_testing::makeSystem({3}, 1, 1);
        auto css = std::make_shared<CSS>(system, false, std::make_shared<base::DataAllocator>(),
                                         storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED));
        css->limitSharedSketches(row.limit);
        const uint32_t color = css->newColor(8);
        const CSS::ColorSet me{color};
        DiscreteState state{*system};
        std::vector<zone_t> listed[3];
        std::vector<CSS::Node*> nodes;
        std::mt19937 random(row.n * 7 + row.limit % 97 + static_cast<uint32_t>(row.scale));
        const auto related = [&](const zone_t& a, const zone_t& b) {
            return dbm_relation(a.getRaws(), b.getRaws(), row.n);
        };
        for (int step = 0; step < 1500; ++step) {
            const auto part = static_cast<uint32_t>(random() % 3);
            storage_testing::setLocations(state, *system, {part});
            const CSS::Key key = CSS::makeKey(state, 0);
            if (random() % 8 == 0 && !listed[part].empty()) {
                // A removal: the first node of the part goes.
                CSS::Node* node = css->find(key, me).current;
                ASSERT_NE(node, nullptr);
                dbm::fed_t stored;
                css->restore(node->payload(), state, stored);
                auto& list = listed[part];
                const auto at = std::find_if(list.begin(), list.end(), [&](const zone_t& z) {
                    return related(z, *stored.begin()) == dbm::relation_equal;
                });
                ASSERT_NE(at, list.end()) << "step " << step;
                list.erase(at);
                css->setColor(node, 0);
                continue;
            }
            const zone_t zone =
                random() % 3 == 0 ? randomZone(random, row.n, 3, row.scale, true) : randomBox(random, row.n, 2);
            dbm::fed_t federation(zone);
            const bool covered = css->checkCovered(key, federation, me, me, me);
            auto& list = listed[part];
            const bool listCovered = std::any_of(list.begin(), list.end(), [&](const zone_t& z) {
                const dbm::relation_t r = related(zone, z);
                return r == dbm::relation_subset || r == dbm::relation_equal;
            });
            ASSERT_EQ(covered, listCovered) << "step " << step;
            if (covered) {
                continue;
            }
            ASSERT_EQ(federation.size(), 1u) << "step " << step;
            ASSERT_EQ(dbm::testing::boundsOf(*federation.begin()), dbm::testing::boundsOf(zone)) << "step " << step;
            std::erase_if(list, [&](const zone_t& z) { return related(zone, z) == dbm::relation_superset; });
            list.push_back(zone);
            auto* node = static_cast<CSS::Node*>(css->getNodePool()->allocate(sizeof(CSS::Node) + 8));
            css->insert(key, zone, color, node);
            node->colorWord &= ~CSS::heldBit;
            ASSERT_LE(css->sharedSketches(), row.limit) << "step " << step;
            if (step % 100 == 99) {
                for (uint32_t p = 0; p < 3; ++p) {
                    storage_testing::setLocations(state, *system, {p});
                    std::vector<std::vector<dbm::raw_bound_t>> restored;
                    for (CSS::Cursor c = css->find(CSS::makeKey(state, 0), me); c.current != nullptr;
                         css->nextSameDiscrete(c)) {
                        dbm::fed_t stored;
                        css->restore(c.current->payload(), state, stored);
                        restored.push_back(dbm::testing::boundsOf(*stored.begin()).b);
                    }
                    std::vector<std::vector<dbm::raw_bound_t>> expected;
                    for (const zone_t& z : listed[p]) {
                        expected.push_back(dbm::testing::boundsOf(z).b);
                    }
                    std::sort(restored.begin(), restored.end());
                    std::sort(expected.begin(), expected.end());
                    ASSERT_EQ(restored, expected) << "part " << p << " step " << step;
                }
            }
        }
        // Parts of many zones, but on 2 clocks, where few are incomparable.
        EXPECT_GT(listed[0].size() + listed[1].size() + listed[2].size(), row.n > 3 ? 30u : 3u);
        css->recolor(me, 0);
    }
}

// Two stores, one that indexes every part from its second zone and one that never does, go
// through the same random checks, inserts and removals over three discrete parts of many
// zones, with fillers that grow the table twice. Every check must answer alike: covered or
// not, the zones left, the list bits spread both ways, the nodes removed; and the parts must
// hold the same nodes in the same order with the same color words, also after a recolouring
// that removes the nodes of one colour.
TEST(PartZoneIndexTest, IndexedChecksAnswerAsTheWalkAlongTheChain)
{
    for (const bool compact : {false, true}) {
        std::shared_ptr<System> system = storage_testing::makeSystem({3, 4}, 1, 1);
        struct Store
        {
            std::shared_ptr<storage::DiscreteStorage> discrete;
            std::shared_ptr<CSS> css;
            std::vector<CSS::Node*> nodes;  // by insertion number
        };
        Store stores[2];
        for (Store& store : stores) {
            store.discrete = storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED);
            store.css = std::make_shared<CSS>(system, compact, std::make_shared<base::DataAllocator>(), store.discrete);
        }
        stores[0].css->indexPartsFrom(SIZE_MAX);
        stores[1].css->indexPartsFrom(2);
        uint32_t mine = 0;
        uint32_t theirs = 0;
        for (Store& store : stores) {
            mine = store.css->newColor(8);
            theirs = store.css->newColor(8);
        }
        const CSS::ColorSet me{mine};
        const CSS::ColorSet both{mine, theirs};
        DiscreteState state{*system};
        const auto setState = [&](uint32_t location, int32_t value) {
            storage_testing::setLocations(state, *system, {location, 1});
            state.intValues[0] = value;
        };
        const auto insert = [&](Store& store, const CSS::Key& key, const zone_t& zone, uint32_t color) {
            auto* node = static_cast<CSS::Node*>(store.css->getNodePool()->allocate(sizeof(CSS::Node) + 8));
            store.css->insert(key, zone, color, node);
            node->colorWord |= (store.nodes.size() % 3 == 0 ? 1u : 0u) << 30;
            store.nodes.push_back(node);
        };
        // The insertion numbers of a part's visible nodes in cursor order, with their colour words.
        const auto partOf = [&](Store& store, const CSS::ColorSet& visible) {
            std::map<const CSS::Node*, size_t> number;
            for (size_t k = 0; k < store.nodes.size(); ++k) {
                number[store.nodes[k]] = k;
            }
            std::vector<std::pair<size_t, uint32_t>> part;
            for (CSS::Cursor c = store.css->find(CSS::makeKey(state, 0), visible); c.current != nullptr;
                 store.css->nextSameDiscrete(c)) {
                part.emplace_back(number.at(c.current), c.current->colorWord);
            }
            return part;
        };
        std::mt19937 random(compact ? 17 : 13);
        bool indexedBeforeGrowth = false;
        int32_t filler = 1000;
        for (int step = 0; step < 3000; ++step) {
            if (step == 1000 || step == 2000) {
                // Fillers of other parts, enough to double the table.
                indexedBeforeGrowth |= step == 1000 && stores[1].css->indexedParts() > 0;
                const size_t buckets = stores[1].css->getTable().bucketCount();
                while (stores[1].css->getTable().bucketCount() == buckets) {
                    setState(0, filler++);
                    for (Store& store : stores) {
                        insert(store, CSS::makeKey(state, 0), randomBox(random, 4, 1), theirs);
                    }
                }
            }
            if (step == 2500) {
                // A recolouring that removes nodes drops the indexes; later checks build them
                // again.
                for (Store& store : stores) {
                    store.css->recolor({theirs}, 0);
                }
                EXPECT_EQ(stores[1].css->indexedParts(), 0u);
            }
            setState(random() % 3, 0);
            const auto cost = static_cast<int32_t>(random() % 8 == 0 ? 1 : 0);
            const CSS::Key keys[2] = {CSS::makeKey(state, cost), CSS::makeKey(state, cost)};
            const zone_t zone = randomBox(random, 4, 6);
            const bool two = random() % 6 == 0;
            const zone_t second = two ? randomBox(random, 4, 6) : zone;
            const uint32_t spread = static_cast<uint32_t>(random() % 4) << 30;
            const int kind = static_cast<int>(random() % 8);
            bool covered[2];
            uint32_t spreads[2];
            dbm::fed_t federations[2];
            for (int s = 0; s < 2; ++s) {
                federations[s] = dbm::fed_t(zone);
                if (two) {
                    federations[s].addZone(second);
                }
                spreads[s] = spread;
                CSS& css = *stores[s].css;
                covered[s] = kind == 0   ? css.checkCovered(keys[s], federations[s], {}, me, {}, &spreads[s])
                             : kind == 1 ? css.checkCovered(keys[s], federations[s], me, me, both)
                                         : css.checkCovered(keys[s], federations[s], both, both, both, &spreads[s]);
            }
            ASSERT_EQ(covered[0], covered[1]) << "step " << step;
            ASSERT_EQ(spreads[0], spreads[1]) << "step " << step;
            ASSERT_EQ(federations[0].size(), federations[1].size()) << "step " << step;
            for (auto a = federations[0].begin(), b = federations[1].begin(); a != federations[0].end(); ++a, ++b) {
                ASSERT_EQ(dbm::testing::boundsOf(*a), dbm::testing::boundsOf(*b)) << "step " << step;
            }
            for (size_t k = 0; k < stores[0].nodes.size(); ++k) {
                ASSERT_EQ(stores[0].nodes[k]->color() == 0, stores[1].nodes[k]->color() == 0) << "step " << step;
            }
            if (!covered[0]) {
                const uint32_t color = random() % 4 == 0 ? theirs : mine;
                for (int s = 0; s < 2; ++s) {
                    for (const zone_t& member : federations[s]) {
                        insert(stores[s], keys[s], member, color);
                    }
                }
            }
            if (random() % 10 == 0 && !stores[0].nodes.empty()) {
                // Mostly a node of the three parts: one of the last hundred inserted.
                const size_t count = stores[0].nodes.size();
                const size_t k = count - 1 - random() % std::min<size_t>(count, 100);
                for (Store& store : stores) {
                    if (store.nodes[k]->color() != 0) {
                        store.css->setColor(store.nodes[k], 0);
                    }
                }
            }
            if (step % 100 == 99) {
                // The index keeps the chain's order only while the chains keep theirs.
                for (Store& store : stores) {
                    ASSERT_EQ(storage_testing::chainOrderFault(*store.css), "") << "step " << step;
                }
                for (uint32_t location = 0; location < 3; ++location) {
                    setState(location, 0);
                    ASSERT_EQ(partOf(stores[0], {}), partOf(stores[1], {})) << "step " << step;
                }
            }
        }
        EXPECT_TRUE(indexedBeforeGrowth);
        EXPECT_GT(stores[1].css->indexedParts(), 0u);
        EXPECT_EQ(stores[0].css->indexedParts(), 0u);
        for (Store& store : stores) {
            store.css->recolor(both, 0);
            EXPECT_EQ(store.css->indexedParts(), 0u);
            for (CSS::Node* node : store.nodes) {
                store.css->getNodePool()->free(node, sizeof(CSS::Node) + 8);
            }
        }
    }
}

}  // namespace

namespace {

// A store left at its defaults and one that never indexes check the same single zones of
// one discrete part, n clocks each, and answer alike; the zones stored when the default
// store first had an index.
size_t zonesWhenIndexed(uint32_t n)
{
    std::shared_ptr<System> system = storage_testing::makeSystem({4}, 1, 1);
    std::shared_ptr<CSS> stores[2];
    for (auto& css : stores) {
        css = std::make_shared<CSS>(system, false, std::make_shared<base::DataAllocator>(),
                                    storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED));
    }
    stores[1]->indexPartsFrom(SIZE_MAX);
    const uint32_t color = stores[0]->newColor(8);
    EXPECT_EQ(stores[1]->newColor(8), color);
    DiscreteState state{*system};
    storage_testing::setLocations(state, *system, {1});
    std::mt19937 random(41 + n);
    std::vector<CSS::Node*> nodes;
    size_t stored = 0;
    size_t indexedAt = SIZE_MAX;
    for (int step = 0; step < 400; ++step) {
        const zone_t zone = randomBox(random, n, 30);
        bool covered[2];
        for (int s = 0; s < 2; ++s) {
            dbm::fed_t federation(zone);
            covered[s] = stores[s]->checkCovered(CSS::makeKey(state, 0), federation, {}, {color}, {color});
        }
        EXPECT_EQ(covered[0], covered[1]) << "n " << n << " step " << step;
        if (indexedAt == SIZE_MAX && stores[0]->indexedParts() > 0) {
            indexedAt = stored;
        }
        if (!covered[0]) {
            for (auto& css : stores) {
                auto* node = static_cast<CSS::Node*>(css->getNodePool()->allocate(sizeof(CSS::Node) + 8));
                css->insert(CSS::makeKey(state, 0), zone, color, node);
                nodes.push_back(node);
            }
            ++stored;
        }
    }
    EXPECT_EQ(stores[1]->indexedParts(), 0u);
    for (auto& css : stores) {
        css->recolor({color}, 0);
    }
    for (size_t k = 0; k < nodes.size(); ++k) {
        stores[k % 2]->getNodePool()->free(nodes[k], sizeof(CSS::Node) + 8);
    }
    EXPECT_GT(stored, 40u) << "n " << n;
    return indexedAt;
}

}  // namespace

// Zones of up to 8 clocks are kept as shared sketches, which a walk along the chain reads
// as fast as an index would and without a sketch per node: their parts get no index. Larger
// zones stay stored beside their sketches: only parts of 16 zones and more get an index.
TEST(PartZoneIndexTest, PartsGetAnIndexByTheSizeOfTheirSketches)
{
    EXPECT_EQ(zonesWhenIndexed(8), SIZE_MAX);
    const size_t clamped = zonesWhenIndexed(9);
    EXPECT_GE(clamped, 16u);
    EXPECT_LT(clamped, SIZE_MAX);
}
