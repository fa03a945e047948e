// Tests of the doubling step for chained tables kept as a bucket array and a mask.
#include "base/chained_table_growth.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

template <typename Node>
void push(std::unique_ptr<Node*[]>& buckets, uint32_t mask, Node* node)
{
    Node*& head = buckets[node->hash & mask];
    node->next = head;
    head = node;
}

template <typename Node>
void pushLinked(std::unique_ptr<Node*[]>& buckets, uint32_t mask, Node* node)
{
    Node*& head = buckets[node->hash & mask];
    node->next = head;
    node->back = &head;
    if (head != nullptr) {
        head->back = &node->next;
    }
    head = node;
}

template <typename Node>
std::vector<Node*> chain(Node* head)
{
    std::vector<Node*> nodes;
    for (; head != nullptr; head = head->next) {
        nodes.push_back(head);
    }
    return nodes;
}

TEST(ChainedTableGrowthTest, SinglyLinkedSplitsByTheNextLowBit)
{
    uint32_t mask = 3;
    auto buckets = std::make_unique<base::ChainNode*[]>(4);
    std::vector<base::ChainNode> nodes(4);
    const uint32_t hashes[] = {1, 5, 9, 13};  // all in bucket 1; bit 2 splits them
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].hash = hashes[i];
        push(buckets, mask, &nodes[i]);
    }
    // Chain before: 13, 9, 5, 1.
    base::growChainedTable(buckets, mask);
    EXPECT_EQ(mask, 7u);
    // Walked from the head and pushed again: each new chain reverses.
    EXPECT_EQ(chain(buckets[1]), (std::vector<base::ChainNode*>{&nodes[0], &nodes[2]}));
    EXPECT_EQ(chain(buckets[5]), (std::vector<base::ChainNode*>{&nodes[1], &nodes[3]}));
    for (uint32_t b : {0u, 2u, 3u, 4u, 6u, 7u}) {
        EXPECT_EQ(buckets[b], nullptr) << b;
    }
}

// The back link of every node must point at the link that points to it.
template <typename Node>
void expectConsistentBackLinks(const std::unique_ptr<Node*[]>& buckets, uint32_t mask)
{
    for (uint32_t b = 0; b <= mask; ++b) {
        Node* const* link = &buckets[b];
        for (Node* node = buckets[b]; node != nullptr; node = node->next) {
            EXPECT_EQ(node->back, link);
            EXPECT_EQ(node->hash & mask, b);
            link = &node->next;
        }
    }
}

TEST(ChainedTableGrowthTest, DoublyLinkedKeepsBackLinksRight)
{
    uint32_t mask = 1;
    auto buckets = std::make_unique<base::LinkedChainNode*[]>(2);
    std::vector<base::LinkedChainNode> nodes(12);
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].hash = static_cast<uint32_t>(i * 7 + 3);
        pushLinked(buckets, mask, &nodes[i]);
    }
    for (int round = 0; round < 3; ++round) {
        base::growLinkedChainedTable(buckets, mask);
        expectConsistentBackLinks(buckets, mask);
    }
    EXPECT_EQ(mask, 15u);
    size_t total = 0;
    for (uint32_t b = 0; b <= mask; ++b) {
        total += chain(buckets[b]).size();
    }
    EXPECT_EQ(total, nodes.size());

    // Unlinking through the back link works after growth.
    base::LinkedChainNode* victim = &nodes[5];
    *victim->back = victim->next;
    if (victim->next != nullptr) {
        victim->next->back = victim->back;
    }
    expectConsistentBackLinks(buckets, mask);
}

// A node whose hash member has another name passes it as a member pointer.
struct StoredEntry
{
    StoredEntry* next;
    StoredEntry** back;
    uint32_t info;
};

TEST(ChainedTableGrowthTest, HashMemberCanBeNamed)
{
    uint32_t mask = 0;
    auto buckets = std::make_unique<StoredEntry*[]>(1);
    StoredEntry a{nullptr, nullptr, 0x10001};
    StoredEntry b{nullptr, nullptr, 0x10000};
    a.next = &b;
    a.back = &buckets[0];
    b.back = &a.next;
    buckets[0] = &a;
    base::growLinkedChainedTable(buckets, mask, &StoredEntry::info);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(buckets[0], &b);
    EXPECT_EQ(buckets[1], &a);
    EXPECT_EQ(a.back, &buckets[1]);
    EXPECT_EQ(b.back, &buckets[0]);
}

// With splitShift, bucket 0 of a one-bucket table splits by bit 1 << splitShift.
TEST(ChainedTableGrowthTest, SplitShiftChoosesAHigherHashBit)
{
    uint32_t mask = 0;
    auto buckets = std::make_unique<StoredEntry*[]>(1);
    StoredEntry a{nullptr, nullptr, 0x10001};  // bit 16 set, bit 0 set
    StoredEntry b{nullptr, nullptr, 0x00001};  // bit 16 clear
    a.next = &b;
    a.back = &buckets[0];
    b.back = &a.next;
    buckets[0] = &a;
    base::growLinkedChainedTable(buckets, mask, &StoredEntry::info, 16);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(buckets[0], &b);
    EXPECT_EQ(buckets[1], &a);
    EXPECT_EQ(a.back, &buckets[1]);
    EXPECT_EQ(b.back, &buckets[0]);
}

}  // namespace
