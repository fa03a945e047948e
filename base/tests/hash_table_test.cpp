// Tests of the intrusive chained hash table: bucket choice by the top bits, growth and
// its chain reversal, removal, takeBucket, iteration and the buckets' filters.
#include "base/hash_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using base::HashTable;

struct Entry : HashTable::Node
{
    int id = 0;
};

std::vector<Entry> makeEntries(const std::vector<uint32_t>& hashes)
{
    std::vector<Entry> entries(hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i) {
        entries[i].hash = hashes[i];
        entries[i].id = static_cast<int>(i);
    }
    return entries;
}

std::vector<int> iterationOrder(const HashTable& table)
{
    std::vector<int> ids;
    HashTable::Iterator it(table);
    while (HashTable::Node* node = it.next()) {
        ids.push_back(static_cast<Entry*>(node)->id);
    }
    return ids;
}

TEST(HashTableTest, DefaultTableHas4096Buckets)
{
    HashTable table;
    EXPECT_EQ(table.bucketCount(), 4096u);
    EXPECT_EQ(table.getShift(), 20);
    EXPECT_EQ(table.growLimit(), 8192u);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.bucketOf(0xfff00000u), 4095u);
    EXPECT_EQ(table.bucketOf(0x000fffffu), 0u);
}

TEST(HashTableTest, NodesGoToTheBucketOfTheirTopBitsNewestFirst)
{
    HashTable table(3);
    auto e = makeEntries({0xe0000000u, 0xe1234567u, 0x1fffffffu});
    for (Entry& entry : e) {
        table.insert(&entry);
    }
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.bucket(7), &e[1]);
    EXPECT_EQ(e[1].next, &e[0]);
    EXPECT_EQ(table.bucket(0), &e[2]);
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{2, 1, 0}));
}

TEST(HashTableTest, GrowsWhenSizeExceedsTwiceTheBuckets)
{
    HashTable table(3);
    std::vector<Entry> e(33);
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].hash = static_cast<uint32_t>(i) * 0x9e3779b9u;
        e[i].id = static_cast<int>(i);
        table.insert(&e[i]);
        const size_t inserted = i + 1;
        EXPECT_EQ(table.bucketCount(), inserted <= 16 ? 8u : inserted <= 32 ? 16u : 32u) << inserted;
    }
    EXPECT_EQ(table.getShift(), 27);
    EXPECT_EQ(table.growLimit(), 64u);
    EXPECT_EQ(table.size(), 33u);
    // Every node sits in the bucket of its hash's top bits.
    for (size_t b = 0; b < table.bucketCount(); ++b) {
        for (HashTable::Node* n = table.bucket(b); n != nullptr; n = n->next) {
            EXPECT_EQ(table.bucketOf(n->hash), b);
        }
    }
}

TEST(HashTableTest, GrowthReversesNodesThatStayTogether)
{
    HashTable table(1);  // 2 buckets, grows at the 5th node
    // a and b share the top 2 bits (so the same chain before and after growth).
    auto e = makeEntries({0x40000000u, 0x40000001u, 0x80000000u, 0xc0000000u, 0x00000000u});
    table.insert(&e[0]);
    table.insert(&e[1]);
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{1, 0}));
    table.insert(&e[2]);
    table.insert(&e[3]);
    table.insert(&e[4]);
    EXPECT_EQ(table.bucketCount(), 4u);
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{4, 0, 1, 2, 3}));
}

// The relink function of a growth sees every node once, with the next link it keeps: what a
// caller keeps about a node's successor (the store's part ends) is mended there.
namespace {
std::vector<std::pair<const HashTable::Node*, const HashTable::Node*>> relinks;
void recordRelink(HashTable::Node* node)
{
    relinks.emplace_back(node, node->next);
}
}  // namespace

TEST(HashTableTest, GrowthRelinksEveryNodeWithItsFinalNext)
{
    std::mt19937 random(11);
    std::vector<uint32_t> hashes(300);
    for (uint32_t& hash : hashes) {
        hash = static_cast<uint32_t>(random()) & 0xf000000fu;  // long chains
    }
    auto e = makeEntries(hashes);
    HashTable table(2);
    table.onRelink(&recordRelink);
    size_t growths = 0;
    for (Entry& entry : e) {
        const size_t buckets = table.bucketCount();
        relinks.clear();
        table.insert(&entry);
        if (table.bucketCount() == buckets) {
            EXPECT_TRUE(relinks.empty());
            continue;
        }
        ++growths;
        std::set<const HashTable::Node*> seen;
        for (const auto& [node, next] : relinks) {
            EXPECT_TRUE(seen.insert(node).second);
            EXPECT_EQ(node->next, next);
        }
        EXPECT_EQ(seen.size(), table.size());
    }
    EXPECT_GE(growths, 5u);
    relinks.clear();
}

TEST(HashTableTest, TakeBucketDetachesOneChain)
{
    HashTable table(2);
    auto e = makeEntries({0x00000001u, 0x00000002u, 0xc0000000u});
    EXPECT_EQ(table.takeBucket(1), nullptr);
    for (Entry& entry : e) {
        table.insert(&entry);
    }
    EXPECT_EQ(table.takeBucket(2), nullptr);
    EXPECT_EQ(table.size(), 3u);

    HashTable::Node* chain = table.takeBucket(0);
    EXPECT_EQ(chain, &e[1]);
    EXPECT_EQ(chain->next, &e[0]);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.bucket(0), nullptr);
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{2}));
}

TEST(HashTableTest, RemoveUnlinksAnyNodeOfAChain)
{
    HashTable table(2);
    auto e = makeEntries({5, 6, 7, 0xffffffffu});
    for (Entry& entry : e) {
        table.insert(&entry);
    }
    table.remove(&e[1]);  // the middle of chain 2 -> 1 -> 0
    EXPECT_EQ(e[1].next, nullptr);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{2, 0, 3}));
    table.remove(&e[2]);  // the head
    table.remove(&e[0]);  // the last one
    EXPECT_EQ(table.bucket(0), nullptr);
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{3}));
}

TEST(HashTableTest, UnlinkRemovesTheNodeAtAWalkedLink)
{
    HashTable table(2);
    auto e = makeEntries({5, 6, 7, 0xffffffffu});
    for (Entry& entry : e) {
        table.insert(&entry);
    }
    HashTable::Node** link = &e[2].next;  // chain 2 -> 1 -> 0: the link to 1
    table.unlink(link);
    EXPECT_EQ(e[1].next, nullptr);
    EXPECT_EQ(*link, &e[0]);
    table.remove(&e[2]);  // the head
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{0, 3}));
}

TEST(HashTableTest, IteratorAllowsRemovingTheNodeItHandedOut)
{
    HashTable table(2);
    std::vector<Entry> e(40);
    std::mt19937 random(7);
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].hash = static_cast<uint32_t>(random());
        e[i].id = static_cast<int>(i);
        table.insert(&e[i]);
    }
    HashTable::Iterator it(table);
    std::set<int> seen;
    while (HashTable::Node* node = it.next()) {
        seen.insert(static_cast<Entry*>(node)->id);
        table.remove(node);
    }
    EXPECT_EQ(seen.size(), e.size());
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(iterationOrder(table).empty());
}

// Iteration visits every node once, in increasing bucket order, whatever growth did.
TEST(HashTableTest, IterationVisitsEveryNodeByIncreasingTopBits)
{
    HashTable table(0);
    std::vector<Entry> e(1000);
    std::mt19937 random(99);
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].hash = static_cast<uint32_t>(random());
        e[i].id = static_cast<int>(i);
        table.insert(&e[i]);
    }
    EXPECT_EQ(table.bucketCount(), 512u);
    const std::vector<int> order = iterationOrder(table);
    ASSERT_EQ(order.size(), e.size());
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), e.size());
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_LE(table.bucketOf(e[order[i - 1]].hash), table.bucketOf(e[order[i]].hash));
    }
}

// Random insertions and removals (by remove and by unlink), through several doublings, held
// against a multiset of the stored hashes: every bucket's chain is what the multiset holds
// for it, the filters never deny a stored hash, and a filter set from a walked chain
// denies exactly the hashes whose bit no stored node has.
TEST(HashTableTest, FiltersNeverDenyAStoredHashThroughRemovalsAndGrowth)
{
    HashTable table(1);
    std::vector<Entry> e(6000);
    std::vector<Entry*> stored;
    std::multiset<uint32_t> oracle;
    std::mt19937 random(5);
    // Few distinct hashes, so that chains repeat hashes and filters fill up.
    const auto anyHash = [&] { return static_cast<uint32_t>(random() % 700) * 0x9e3779b1u; };
    const auto check = [&] {
        std::multiset<uint32_t> found;
        for (size_t b = 0; b < table.bucketCount(); ++b) {
            uint16_t bits = 0;
            for (const HashTable::Node* n = table.bucket(b); n != nullptr; n = n->next) {
                ASSERT_EQ(table.bucketOf(n->hash), b);
                ASSERT_TRUE(table.mayHold(b, n->hash));
                bits |= HashTable::filterBit(n->hash);
                found.insert(n->hash);
            }
            table.setFilter(b, bits);
            // Every pair of filter bits: held exactly when both are among the chain's.
            for (uint32_t low = 0; low < 256; ++low) {
                const uint16_t pair = static_cast<uint16_t>((1u << (low & 15u)) | (1u << (low >> 4)));
                ASSERT_EQ(table.mayHold(b, low), (bits & pair) == pair);
            }
        }
        ASSERT_EQ(found, oracle);
        ASSERT_EQ(table.size(), oracle.size());
    };
    size_t used = 0;
    for (int step = 0; step < 12000; ++step) {
        if ((random() % 3 != 0 && used < e.size()) || stored.empty()) {
            Entry* entry = &e[used++];
            entry->hash = anyHash();
            table.insert(entry);
            stored.push_back(entry);
            oracle.insert(entry->hash);
        } else {
            const size_t at = random() % stored.size();
            Entry* entry = stored[at];
            stored[at] = stored.back();
            stored.pop_back();
            oracle.erase(oracle.find(entry->hash));
            HashTable::Node* previous = nullptr;
            for (HashTable::Node* n = table.bucket(table.bucketOf(entry->hash)); n != entry; n = n->next) {
                previous = n;
            }
            if (previous != nullptr && random() % 2 == 0) {
                table.unlink(&previous->next);
            } else {
                table.remove(entry);
            }
            EXPECT_EQ(entry->next, nullptr);
        }
        if (step % 1500 == 0) {
            check();
        }
    }
    EXPECT_GE(table.bucketCount(), 1024u);
    check();
    // takeBucket and clear leave empty buckets that deny every hash.
    table.takeBucket(0);
    EXPECT_FALSE(table.mayHold(0, 0xffffffffu));
    table.clear();
    for (size_t b = 0; b < table.bucketCount(); ++b) {
        ASSERT_EQ(table.bucket(b), nullptr);
        ASSERT_FALSE(table.mayHold(b, static_cast<uint32_t>(b)));
    }
}

TEST(HashTableTest, ClearAndResetForgetTheNodes)
{
    HashTable table(2);
    auto e = makeEntries({1, 2, 3});
    for (Entry& entry : e) {
        table.insert(&entry);
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.bucketCount(), 4u);
    EXPECT_TRUE(iterationOrder(table).empty());

    table.insert(&e[0]);
    table.reset(5);
    EXPECT_EQ(table.bucketCount(), 32u);
    EXPECT_EQ(table.getShift(), 27);
    EXPECT_EQ(table.growLimit(), 64u);
    EXPECT_EQ(table.size(), 0u);
}

}  // namespace
