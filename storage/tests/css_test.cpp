// The combined state store: nodes and their discrete sharing, colors, removal of held and
// free nodes, the inclusion tests with costs, restores, and walks that survive growth.
#include "storage/css.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "base/data_allocator.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"
#include "storage/tests/chain_order.h"
#include "storage/tests/storage_system.h"
#include "storage/zone_storage.h"
#include "zones/tests/zone_testing.h"

namespace {

using storage::CSS;
using dbm::zone_t;
using dbm::testing::le;
using dbm::testing::zoneOf;

class CSSTest : public ::testing::TestWithParam<bool>
{
protected:
    std::shared_ptr<System> system = storage_testing::makeSystem({3, 4}, 1, 1);
    std::shared_ptr<storage::DiscreteStorage> discrete =
        storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED);
    std::shared_ptr<CSS> css =
        std::make_shared<CSS>(system, GetParam(), std::make_shared<base::DataAllocator>(), discrete);
    DiscreteState state{*system};

    void setState(uint32_t location, int32_t value, int32_t meta = 0)
    {
        storage_testing::setLocations(state, *system, {location, 1});
        state.intValues[0] = value;
        state.metaValues[0] = meta;
    }

    CSS::Node* newNode(size_t payload = 8)
    {
        return static_cast<CSS::Node*>(css->getNodePool()->allocate(sizeof(CSS::Node) + payload));
    }

    CSS::Node* insert(const zone_t& zone, uint32_t color, int32_t cost = 0)
    {
        CSS::Node* node = newNode();
        css->insert(CSS::makeKey(state, cost), zone, color, node);
        return node;
    }

    // The nodes of the current state visible under colors, in cursor order.
    std::vector<CSS::Node*> sameDiscrete(const CSS::ColorSet& visible)
    {
        std::vector<CSS::Node*> nodes;
        for (CSS::Cursor c = css->find(CSS::makeKey(state, 0), visible); c.current != nullptr;
             css->nextSameDiscrete(c)) {
            nodes.push_back(c.current);
        }
        return nodes;
    }
};

INSTANTIATE_TEST_SUITE_P(Zones, CSSTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compact" : "Copy"; });

const zone_t upTo5 = zoneOf(3, {{1, 0, le(5)}});
const zone_t upTo8 = zoneOf(3, {{1, 0, le(8)}});
const zone_t upTo3 = zoneOf(3, {{1, 0, le(3)}});
const zone_t apart = zoneOf(3, {{0, 1, le(-6)}, {1, 0, le(9)}});

TEST(StateHashTest, TheEmptyArrayFoldsTo0x15D514C7)
{
    EXPECT_EQ(storage::foldedHash(nullptr, 0), 0x15D514C7u);
}

TEST_P(CSSTest, TwoZonesOfOneStateShareTheDiscreteEntriesAndAreFoundTogether)
{
    const uint32_t color = css->newColor();
    EXPECT_EQ(color, 1u);
    EXPECT_EQ(css->getColorCounters()[0], CSS::noColorCounter);
    setState(2, 7, 3);
    CSS::Node* a = insert(upTo5, color);
    CSS::Node* b = insert(apart, color);
    EXPECT_EQ(a->locationHandle, b->locationHandle);
    EXPECT_EQ(a->integerHandle, b->integerHandle);
    EXPECT_EQ(a->metaHandle, b->metaHandle);
    EXPECT_NE(a->zoneHandle, b->zoneHandle);
    EXPECT_TRUE(a->isHeld());
    EXPECT_EQ(a->color(), color);
    EXPECT_EQ(css->getColorCounters()[color], 2u);

    const std::vector<CSS::Node*> found = sameDiscrete({});
    EXPECT_EQ(std::set<CSS::Node*>(found.begin(), found.end()), (std::set<CSS::Node*>{a, b}));
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(sameDiscrete({color + 1}).empty());
    setState(2, 8);
    EXPECT_TRUE(sameDiscrete({}).empty());

    // Metas play no part in finding.
    setState(2, 7, 99);
    EXPECT_EQ(sameDiscrete({color}).size(), 2u);

    css->recolor({}, 0);
    EXPECT_EQ(css->size(), 2u);
    a->colorWord &= ~CSS::heldBit;
    b->colorWord &= ~CSS::heldBit;
    css->recolor({color}, 0);
    EXPECT_EQ(css->getColorCounters()[color], 0u);
    EXPECT_EQ(css->size(), 0u);
    EXPECT_TRUE(sameDiscrete({}).empty());
}

TEST_P(CSSTest, RestoreGivesBackTheDiscretePartAndTheZone)
{
    const uint32_t color = css->newColor();
    setState(1, -40, 12);
    CSS::Node* node = insert(apart, color);
    const DiscreteState original = state;
    setState(0, 0, 0);
    dbm::fed_t federation(3);
    css->restore(node->payload(), state, federation);
    EXPECT_EQ(state, original);
    EXPECT_EQ(state.metaValues[0], 12);
    ASSERT_EQ(federation.size(), 1u);
    EXPECT_EQ(dbm::testing::boundsOf(*federation.begin()), dbm::testing::boundsOf(apart));

    css->dropMetas(node->payload());
    EXPECT_EQ(node->metaHandle, 0u);
    css->mark(node->payload());
    EXPECT_TRUE(node->isMarked());
}

// The hashes prefetch answers are those of the state as it is: read from the mark that a
// restore left while nothing wrote the integers and no entry was freed, computed otherwise.
// Random restores, writes, copies and removals (which free entries and draw a new epoch).
TEST_P(CSSTest, PrefetchAnswersTheHashesOfTheStateAsItIs)
{
    const uint32_t color = css->newColor();
    std::mt19937 random(GetParam() ? 5 : 6);
    std::vector<CSS::Node*> nodes;
    std::vector<DiscreteState> states;
    int fromMarks = 0;
    // Removals are rare, so that most marks live long enough to be read.
    constexpr int kinds[12] = {0, 0, 1, 1, 1, 2, 3, 3, 4, 5, 5, 5};
    for (int step = 0; step < 3000; ++step) {
        switch (kinds[random() % 12]) {
        case 0:
            setState(static_cast<uint32_t>(random() % 3), static_cast<int32_t>(random() % 5),
                     static_cast<int32_t>(random() % 2));
            nodes.push_back(insert(random() % 2 == 0 ? upTo5 : apart, color));
            break;
        case 1:
            if (!nodes.empty()) {
                states.emplace_back(*system);
                dbm::fed_t federation(3);
                css->restore(nodes[random() % nodes.size()]->payload(), states.back(), federation);
            }
            break;
        case 2:
            if (!states.empty()) {
                states[random() % states.size()].setInt(0, static_cast<int32_t>(random() % 5));
            }
            break;
        case 3:
            if (!states.empty()) {
                DiscreteState copy = states[random() % states.size()];
                storage_testing::setLocations(copy, *system, {static_cast<uint32_t>(random() % 3), 1});
                states.push_back(std::move(copy));
            }
            break;
        case 4:
            if (!nodes.empty()) {
                const size_t at = random() % nodes.size();
                CSS::Node* node = nodes[at];
                css->setColor(node, 0);
                css->getNodePool()->free(node, sizeof(CSS::Node) + 8);
                nodes.erase(nodes.begin() + static_cast<long>(at));
            }
            break;
        default:
            if (!states.empty()) {
                const DiscreteState& s = states[random() % states.size()];
                fromMarks += s.internedIntegers.epoch == *discrete->markEpoch();
                const uint32_t locations = storage::locationHash(s);
                const uint32_t integers = storage::integerHash(s);
                const pipeline::DiscreteHashes expected{locations, integers, storage::nodeHash(locations, integers)};
                ASSERT_TRUE(css->prefetch(s) == expected) << "step " << step;
            }
            break;
        }
    }
    EXPECT_GT(fromMarks, 100);
    for (CSS::Node* node : nodes) {
        css->setColor(node, 0);
        css->getNodePool()->free(node, sizeof(CSS::Node) + 8);
    }
}

TEST_P(CSSTest, ASymbolicStateIsKeyedByItsDiscretePartAndRestoredWhole)
{
    const uint32_t color = css->newColor();
    setState(2, 7, 3);
    SymbolicState* symbolic = SymbolicState::allocate(*system);
    static_cast<DiscreteState&>(*symbolic) = state;
    CSS::Node* node = newNode();
    css->insert(CSS::makeKey(*symbolic), apart, color, node);
    EXPECT_EQ(sameDiscrete({}), std::vector<CSS::Node*>{node});

    setState(0, 0, 0);
    static_cast<DiscreteState&>(*symbolic) = state;
    css->restore(node->payload(), *symbolic);
    setState(2, 7, 3);
    EXPECT_EQ(static_cast<const DiscreteState&>(*symbolic), state);
    ASSERT_EQ(symbolic->zone.size(), 1u);
    EXPECT_EQ(dbm::testing::boundsOf(*symbolic->zone.begin()), dbm::testing::boundsOf(apart));
    symbolic->release();
}

TEST_P(CSSTest, SetColorMovesCountsAndColorZeroRemoves)
{
    const uint32_t red = css->newColor();
    const uint32_t blue = css->newColor();
    setState(0, 1);
    CSS::Node* node = insert(upTo5, red);
    node->colorWord |= 0xc0000000u;  // the lists' own flags
    css->setColor(node, blue);
    EXPECT_EQ(css->getColorCounters()[red], 0u);
    EXPECT_EQ(css->getColorCounters()[blue], 1u);
    EXPECT_EQ(node->colorWord, blue | CSS::heldBit | 0xc0000000u);
    css->setColor(node, blue);
    EXPECT_EQ(css->getColorCounters()[blue], 1u);
    css->recolor({blue}, red);
    EXPECT_EQ(node->color(), red);
    EXPECT_EQ(css->getColorCounters()[red], 1u);

    // A held node keeps its memory and flags, with color 0.
    css->setColor(node, 0);
    EXPECT_EQ(css->size(), 0u);
    EXPECT_EQ(node->colorWord, CSS::heldBit | 0xc0000000u);
    EXPECT_EQ(css->getColorCounters()[red], 0u);
    EXPECT_NE(css->getNodePool()->allocate(sizeof(CSS::Node)), node);

    // A node that nobody holds goes back to the pool.
    CSS::Node* free = insert(upTo5, red);
    free->colorWord &= ~CSS::heldBit;
    css->remove(free, nullptr);
    EXPECT_EQ(css->getNodePool()->allocate(sizeof(CSS::Node)), free);
}

struct EliminationCase
{
    const char* name;
    const zone_t* zone;  // related to the stored upTo5
    int32_t storedCost;
    int32_t newCost;
    int code;
    size_t zonesLeft;
};

TEST_P(CSSTest, RelateAndEliminateWeighsRelationsAndCosts)
{
    const uint32_t color = css->newColor();
    setState(1, 1);
    const std::vector<EliminationCase> cases = {
        {"equal, stored cheaper", &upTo5, 1, 2, 2, 0},  {"equal, same cost", &upTo5, 2, 2, 2, 0},
        {"equal, stored dearer", &upTo5, 3, 2, 1, 1},   {"superset, stored cheaper", &upTo8, 1, 2, 0, 1},
        {"superset, same cost", &upTo8, 2, 2, 1, 1},    {"superset, stored dearer", &upTo8, 3, 2, 1, 1},
        {"subset, stored cheaper", &upTo3, 1, 2, 2, 0}, {"subset, same cost", &upTo3, 2, 2, 2, 0},
        {"subset, stored dearer", &upTo3, 3, 2, 0, 1},  {"different", &apart, 0, 2, 0, 1},
    };
    for (const EliminationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CSS::Node* node = insert(upTo5, color, c.storedCost);
        dbm::fed_t federation(*c.zone);
        const dbm::fed_t before = federation;
        EXPECT_EQ(css->relateAndEliminate(federation, c.newCost, node), c.code);
        EXPECT_EQ(federation.size(), c.zonesLeft);
        EXPECT_EQ(before.size(), 1u);  // the caller's other handle keeps its zones
        // relationWithNode: some zone lies in the stored one at no lower stored cost.
        const bool inside = c.zone != &upTo8 && c.zone != &apart;
        EXPECT_EQ(css->relationWithNode(before, c.newCost, node), inside && c.storedCost <= c.newCost);
    }

    dbm::fed_t empty(3);
    EXPECT_EQ(css->relateAndEliminate(empty, 0, css->find(CSS::makeKey(state, 0), {}).current), 2);

    // Zones dropped before an early answer 1 stay dropped.
    const CSS::Node* node = insert(upTo5, color, 2);
    dbm::fed_t both(upTo3);
    dbm::fed_t wider(upTo8);
    both.moveAppendAfter(wider);
    EXPECT_EQ(css->relateAndEliminate(both, 2, node), 1);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_TRUE(both.begin()->sameAs(upTo8));
}

TEST_P(CSSTest, CheckCoveredDropsCoveredZonesAndOnlyRemovableDominatedNodes)
{
    const uint32_t mine = css->newColor();
    const uint32_t theirs = css->newColor();
    setState(2, 4);
    CSS::Node* small = insert(upTo3, mine, 5);
    const CSS::ColorSet me{mine};

    // A wider zone dominates the stored one, which stays when nothing is removable.
    dbm::fed_t wide(upTo8);
    EXPECT_FALSE(css->checkCovered(CSS::makeKey(state, 5), wide, {}, me, me));
    EXPECT_EQ(wide.size(), 1u);
    EXPECT_EQ(css->size(), 1u);
    // ... and goes when its color is removable.
    small->colorWord &= ~CSS::heldBit;
    EXPECT_FALSE(css->checkCovered(CSS::makeKey(state, 5), wide, me, me, me));
    EXPECT_EQ(css->size(), 0u);
    EXPECT_EQ(css->getColorCounters()[mine], 0u);

    // A zone inside a stored one is covered.
    insert(upTo8, mine, 5);
    dbm::fed_t inside(upTo5);
    EXPECT_TRUE(css->checkCovered(CSS::makeKey(state, 5), inside, me, me, me));
    EXPECT_TRUE(inside.isEmpty());
    // A cheaper stored state covers; a dearer one does not.
    dbm::fed_t cheaper(upTo5);
    EXPECT_FALSE(css->checkCovered(CSS::makeKey(state, 4), cheaper, me, me, me));
    EXPECT_EQ(cheaper.size(), 1u);

    // Nodes of visible colors that are not compared go when the new state includes them.
    CSS::Node* other = insert(upTo3, theirs, 5);
    other->colorWord &= ~CSS::heldBit;
    dbm::fed_t covering(upTo3);
    EXPECT_TRUE(css->checkCovered(CSS::makeKey(state, 5), covering, {}, me, {}));
    EXPECT_EQ(css->getColorCounters()[theirs], 0u);
    EXPECT_EQ(css->getColorCounters()[mine], 1u);
}

TEST_P(CSSTest, ConvexUnionJoinsTheHullWithTheStoredZone)
{
    const uint32_t color = css->newColor();
    setState(0, 0);
    const CSS::Node* node = insert(apart, color);
    const zone_t corner = zoneOf(3, {{2, 0, le(1)}, {1, 0, le(1)}});
    dbm::fed_t federation(upTo3);
    dbm::fed_t more(corner);
    federation.moveAppendAfter(more);
    css->convexUnion(federation, node->payload());
    ASSERT_EQ(federation.size(), 1u);
    dbm::testing::Dbm expected = dbm::testing::boundsOf(upTo3);
    dbm_convex_union(expected.data(), corner.getRaws(), 3);
    dbm_convex_union(expected.data(), apart.getRaws(), 3);
    EXPECT_EQ(dbm::testing::boundsOf(*federation.begin()), expected);

    dbm::fed_t empty(3);
    css->convexUnion(empty, node->payload());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(dbm::testing::boundsOf(*empty.begin()), dbm::testing::boundsOf(apart));
}

// A walk over every node while new states are inserted, enough to double the table
// several times: each node present throughout is met exactly once, none twice, and the
// node just handed out may be removed.
TEST_P(CSSTest, AWalkSurvivesInsertionsThatGrowTheTable)
{
    const uint32_t color = css->newColor();
    const uint32_t hidden = css->newColor();
    std::set<CSS::Node*> before;
    for (int32_t i = 0; i < 3000; ++i) {
        setState(static_cast<uint32_t>(i % 3), i);
        before.insert(insert(i % 2 == 0 ? upTo5 : apart, color));
    }
    setState(0, -1);
    CSS::Node* invisible = insert(upTo5, hidden);
    const size_t buckets = css->getTable().bucketCount();

    std::map<CSS::Node*, int> seen;
    const CSS::ColorSet visible{color};
    int32_t next = 100000;
    for (CSS::Cursor cursor = css->first(visible); cursor.current != nullptr;) {
        CSS::Node* node = cursor.current;
        css->next(cursor);
        ++seen[node];
        for (int k = 0; k < 4; ++k) {
            setState(1, next++);
            insert(upTo3, color);
        }
        if (node->sequence % 5 == 0) {
            node->colorWord &= ~CSS::heldBit;
            css->setColor(node, 0);
        }
    }
    EXPECT_GT(css->getTable().bucketCount(), buckets);
    for (CSS::Node* node : before) {
        EXPECT_EQ(seen[node], 1);
    }
    for (const auto& [node, times] : seen) {
        EXPECT_EQ(times, 1);
    }
    EXPECT_EQ(seen.count(invisible), 0u);
}

// Random insertions and removals of states over a domain of discrete parts, past several
// doublings of the table: find sees a part exactly while a map of the stored parts holds it,
// and walks as many of its nodes as the map counts.
TEST_P(CSSTest, FindAgreesWithAMapOfStoredPartsThroughRemovalsAndGrowth)
{
    const uint32_t color = css->newColor();
    constexpr int32_t values = 4000;
    std::map<std::pair<uint32_t, int32_t>, std::vector<CSS::Node*>> stored;
    std::map<CSS::Node*, std::pair<uint32_t, int32_t>> keyOf;
    std::vector<CSS::Node*> nodes;
    std::mt19937 random(7);
    const auto check = [&] {
        for (uint32_t location = 0; location < 3; ++location) {
            for (int32_t value = 0; value < values; ++value) {
                setState(location, value);
                const auto at = stored.find({location, value});
                const size_t expected = at == stored.end() ? 0 : at->second.size();
                ASSERT_EQ(sameDiscrete({}).size(), expected) << location << " " << value;
            }
        }
    };
    for (int step = 0; step < 30000; ++step) {
        if (random() % 3 != 0 || nodes.empty()) {
            const uint32_t location = random() % 3;
            const auto value = static_cast<int32_t>(random() % values);
            setState(location, value);
            CSS::Node* node = insert(random() % 2 == 0 ? upTo5 : apart, color);
            node->colorWord &= ~CSS::heldBit;
            stored[{location, value}].push_back(node);
            keyOf[node] = {location, value};
            nodes.push_back(node);
        } else {
            const size_t at = random() % nodes.size();
            CSS::Node* node = nodes[at];
            nodes[at] = nodes.back();
            nodes.pop_back();
            auto& same = stored[keyOf[node]];
            same.erase(std::find(same.begin(), same.end(), node));
            if (same.empty()) {
                stored.erase(keyOf[node]);
            }
            css->setColor(node, 0);
        }
        if (step % 10000 == 9999) {
            check();
        }
    }
    EXPECT_GE(css->getTable().bucketCount(), 8192u);
    // Removing every node of the parts leaves them unfound.
    for (CSS::Node* node : nodes) {
        css->setColor(node, 0);
    }
    stored.clear();
    check();
}

// Inserts after finds and checks (which leave the part's place in the key), plain inserts,
// removals and growth: in every chain the nodes of one part stay neighbours, and exactly the
// nodes followed by one of their own part carry the partGoesOn bit.
TEST_P(CSSTest, APartsNodesStayNeighboursInTheirChain)
{
    const uint32_t color = css->newColor();
    const CSS::ColorSet every;
    const zone_t zones[] = {upTo3, upTo5, upTo8, apart};
    std::vector<CSS::Node*> nodes;
    std::mt19937 random(3);
    const auto check = [&] { ASSERT_EQ(storage_testing::chainOrderFault(*css), ""); };
    for (int step = 0; step < 40000; ++step) {
        setState(static_cast<uint32_t>(random() % 3), static_cast<int32_t>(random() % 5000));
        const CSS::Key key = CSS::makeKey(state, 0);
        switch (random() % 4) {
        case 0:
        case 1: {
            // A check, then the insert of what it left (dominated nodes go on the way).
            dbm::fed_t federation(zones[random() % 4]);
            if (!css->checkCovered(key, federation, every, every, every)) {
                for (const dbm::zone_t& zone : federation) {
                    CSS::Node* node = newNode();
                    css->insert(key, zone, color, node);
                    node->colorWord &= ~CSS::heldBit;
                }
            }
            break;
        }
        case 2: {
            CSS::Node* node = newNode();
            css->find(key, every);
            css->insert(key, zones[random() % 4], color, node);
            node->colorWord &= ~CSS::heldBit;
            break;
        }
        default:
            if (CSS::Node* node = css->find(key, every).current) css->setColor(node, 0);
            break;
        }
        if (step % 8000 == 7999) check();
    }
    EXPECT_GE(css->getTable().bucketCount(), 8192u);
    check();
}

// An insert that follows a check reuses the discrete handles the check met, unless a removal
// may have freed them since. Every node must hold the entries a plain store of its state
// finds, and once every node is gone no reference may be left over (the storage clears).
TEST_P(CSSTest, InsertsAfterChecksHoldTheEntriesAStoreFindsThroughRemovals)
{
    const uint32_t mine = css->newColor();
    const uint32_t theirs = css->newColor();
    const CSS::ColorSet me{mine};
    const zone_t zones[] = {upTo3, upTo5, upTo8, apart};
    std::vector<CSS::Node*> nodes;
    std::mt19937 random(11);
    const auto removeAt = [&](size_t at) {
        CSS::Node* node = nodes[at];
        nodes[at] = nodes.back();
        nodes.pop_back();
        if (node->color() != 0) {
            css->setColor(node, 0);
        }
        css->getNodePool()->free(node, sizeof(CSS::Node) + 8);
    };
    for (int step = 0; step < 4000; ++step) {
        setState(random() % 3, static_cast<int32_t>(random() % 6));
        const CSS::Key key = CSS::makeKey(state, static_cast<int32_t>(random() % 3));
        dbm::fed_t federation(zones[random() % 4]);
        if (random() % 4 == 0) {
            federation.addZone(zones[random() % 4]);
        }
        // Dominated nodes of my color go in the check, the only ones of their part included.
        const bool covered = random() % 2 == 0 ? css->checkCovered(key, federation, me, me, me)
                                               : css->checkCovered(key, federation, {}, me, {});
        // Nodes that the check removed stay allocated until here.
        for (size_t i = nodes.size(); i-- > 0;) {
            if (nodes[i]->color() == 0) {
                removeAt(i);
            }
        }
        if (covered) {
            continue;
        }
        // Removals between the check and the insert, sometimes of the very part checked.
        for (int r = static_cast<int>(random() % 3); r > 0 && !nodes.empty(); --r) {
            if (random() % 2 == 0) {
                removeAt(random() % nodes.size());
            }
        }
        for (const zone_t& zone : federation) {
            CSS::Node* node = newNode();
            // Held, as a list holds its nodes: a removal keeps the memory for removeAt.
            css->insert(key, zone, random() % 3 == 0 ? theirs : mine, node);
            nodes.push_back(node);
            ASSERT_EQ(node->locationHandle, discrete->storeLocations(state, key.locationHash, true).handle.bits());
            ASSERT_EQ(node->integerHandle, discrete->storeIntegers(state, key.integerHash, true).handle.bits());
        }
    }
    EXPECT_GT(nodes.size(), 10u);
    css->recolor({mine, theirs}, 0);
    EXPECT_EQ(css->size(), 0u);
    while (!nodes.empty()) {
        removeAt(0);
    }
    EXPECT_EQ(discrete->references(), 0u);  // every reference was dropped
}

// A store emptied by a search and taken again by the next (its table grown, its pools
// stocked) finds and walks the next search's states as a new store does.
TEST_P(CSSTest, AReusedStoreFindsAndWalksAsANewOne)
{
    const uint32_t first = css->newColor();
    // Past twice the 4,096 buckets a new store starts with: the table grows.
    for (int32_t i = 0; i < 9000; ++i) {
        setState(static_cast<uint32_t>(i % 3), i);
        insert(i % 2 == 0 ? upTo5 : apart, first)->colorWord &= ~CSS::heldBit;
    }
    css->recolor(CSS::ColorSet{first}, 0);
    ASSERT_EQ(css->size(), 0u);
    const size_t grown = css->getTable().bucketCount();
    css->reuse();

    std::shared_ptr<CSS> fresh =
        std::make_shared<CSS>(system, GetParam(), std::make_shared<base::DataAllocator>(),
                              storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED));
    ASSERT_LT(fresh->getTable().bucketCount(), grown);
    // The same insertions into both, some parts met twice: (part, zone) in walk order.
    const auto walk = [&](CSS& store) {
        const uint32_t color = store.newColor(8);
        for (int32_t i = 0; i < 200; ++i) {
            setState(static_cast<uint32_t>(i % 2), (i * 37) % 150);
            auto* node = static_cast<CSS::Node*>(store.getNodePool()->allocate(sizeof(CSS::Node) + 8));
            store.insert(CSS::makeKey(state, 0), i % 3 == 0 ? upTo3 : upTo8, color, node);
        }
        std::vector<std::pair<int32_t, bool>> order;
        const CSS::ColorSet visible{color};
        for (CSS::Cursor c = store.first(visible); c.current != nullptr; store.next(c)) {
            DiscreteState part{*system};
            dbm::fed_t zone(3);
            store.restore(c.current->payload(), part, zone);
            order.emplace_back(part.intValues[0], zone.begin()->relation(upTo3) == dbm::relation_equal);
        }
        return order;
    };
    const auto again = walk(*css);
    EXPECT_EQ(again.size(), 200u);
    EXPECT_EQ(again, walk(*fresh));
    EXPECT_EQ(css->getTable().bucketCount(), grown);
}

TEST_P(CSSTest, DestroyingTheStoreReleasesEveryHandle)
{
    const uint32_t color = css->newColor();
    for (int32_t i = 0; i < 50; ++i) {
        setState(static_cast<uint32_t>(i % 3), i, i);
        insert(i % 2 == 0 ? upTo5 : apart, color);
    }
    css.reset();
    EXPECT_EQ(discrete->references(), 0u);  // the storage was cleared
}

}  // namespace

// Removing every node of the table at once (a list clearing its colours) drops the discrete
// entries without releasing them one by one only when the nodes held every reference; an
// entry someone else holds must survive it. Half of the nodes are held, as a list's waiting
// entries are, and keep their memory with colour 0.
TEST_P(CSSTest, RemovingEveryNodeKeepsTheEntriesSomeoneElseHolds)
{
    struct Case
    {
        const char* name;
        bool otherHolder;
    };
    for (const Case& c : {Case{"nodes hold every reference", false}, Case{"the test holds one entry", true}}) {
        SCOPED_TRACE(c.name);
        css = std::make_shared<CSS>(system, GetParam(), std::make_shared<base::DataAllocator>(), discrete);
        const uint32_t red = css->newColor(8);
        const uint32_t blue = css->newColor(8);
        const uint32_t green = css->newColor(8);
        std::vector<CSS::Node*> held;
        for (int32_t i = 0; i < 120; ++i) {
            setState(static_cast<uint32_t>(i % 3), i / 2, i);
            CSS::Node* node = insert(i % 2 == 0 ? upTo5 : apart, i % 3 == 0 ? red : blue);
            if (i % 4 == 0) {
                held.push_back(node);
            } else {
                node->colorWord &= ~CSS::heldBit;
            }
        }
        setState(1, 1000);
        uint64_t kept = 0;
        if (c.otherHolder) {
            kept = discrete->storeIntegers(state, storage::integerHash(state), false).handle.bits();
        }
        // Colours without nodes change nothing.
        css->recolor({green}, 0);
        EXPECT_EQ(css->size(), 120u);

        // Red first, node by node (blue stays), then blue: every node goes.
        css->recolor({red}, 0);
        EXPECT_EQ(css->size(), 80u);
        for (int32_t i = 1; i < 120; i += 3) {
            setState(static_cast<uint32_t>(i % 3), i / 2, i);
            EXPECT_NE(css->find(CSS::makeKey(state, 0), {blue}).current, nullptr) << i;
        }
        EXPECT_EQ(storage_testing::chainOrderFault(*css), "");
        css->recolor({blue, green}, 0);
        EXPECT_EQ(css->size(), 0u);
        EXPECT_EQ(css->getColorCounters()[red], 0u);
        EXPECT_EQ(css->getColorCounters()[blue], 0u);
        for (const CSS::Node* node : held) {
            EXPECT_EQ(node->color(), 0u);
            EXPECT_TRUE(node->isHeld());
        }
        for (int32_t i = 0; i < 120; ++i) {
            setState(static_cast<uint32_t>(i % 3), i / 2, i);
            EXPECT_EQ(css->find(CSS::makeKey(state, 0), {}).current, nullptr) << i;
        }
        EXPECT_EQ(discrete->references(), c.otherHolder ? 1u : 0u);
        if (c.otherHolder) {
            DiscreteState restored(*system);
            discrete->restoreIntegers(restored, kept);
            EXPECT_EQ(restored.intValues[0], 1000);
            discrete->releaseIntegers(kept);
        }
        EXPECT_EQ(discrete->references(), 0u);  // the storage was cleared
        setState(2, 7);

        // The store serves on.
        const zone_t* zones[] = {&upTo5, &apart};
        for (const zone_t* zone : zones) {
            insert(*zone, red)->colorWord &= ~CSS::heldBit;
        }
        ASSERT_EQ(sameDiscrete({red}).size(), 2u);
        dbm::fed_t federation(3);
        css->restore(sameDiscrete({red})[1]->payload(), state, federation);
        EXPECT_EQ(federation.begin()->relation(upTo5), dbm::relation_equal);
        EXPECT_EQ(state.intValues[0], 7);
        for (CSS::Node* node : held) {
            css->getNodePool()->free(node, sizeof(CSS::Node) + 8);
        }
        css.reset();
    }
}
