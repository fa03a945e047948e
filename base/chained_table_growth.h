// The doubling step of chained hash tables that their owners keep as a bucket array
// plus a mask (bucket count - 1), the bucket of a hash being its low bits (hash & mask).
// Nodes are singly linked (next, hash) or doubly linked (next, address of the link that
// points to the node, hash). Any node type with such members works; a node whose hash
// member has another name passes it as a member pointer (e.g. &StoredZone::info).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace base {

// The bucket of hash in a table whose nodes keep only the hash bits from keptLow up (with
// a count or flags below): the low directBits bits of the hash and, above them, as many
// kept bits as the mask needs. Such a table starts at 2^directBits buckets or more and
// doubles by growLinkedChainedTable with splitShift = keptLow - directBits.
inline size_t keptBitsBucket(uint32_t hash, uint32_t mask, unsigned directBits, unsigned keptLow)
{
    const uint32_t direct = (1u << directBits) - 1;
    return ((hash & direct) | ((hash >> (keptLow - directBits)) & ~direct)) & mask;
}

struct ChainNode
{
    ChainNode* next;
    uint32_t hash;
};

struct LinkedChainNode
{
    LinkedChainNode* next;
    LinkedChainNode** back;  // the link that points to this node
    uint32_t hash;
};

// Replaces buckets by an array twice as large and sets mask to 2 * (mask + 1) - 1.
// Old bucket i goes to new buckets i and i + n (n the old count) by bit n of the
// hash; nodes are pushed at the head, so each new chain is in reverse order.
template <typename Node>
void growChainedTable(std::unique_ptr<Node*[]>& buckets, uint32_t& mask, uint32_t Node::*hash = &Node::hash)
{
    assert(mask < 0x80000000u);
    const size_t n = size_t{mask} + 1;
    auto bigger = std::make_unique<Node*[]>(2 * n);  // value-initialised: all null
    for (size_t i = 0; i < n; ++i) {
        Node* node = buckets[i];
        while (node != nullptr) {
            Node* following = node->next;
            Node*& head = bigger[((node->*hash) & n) == 0 ? i : i + n];
            node->next = head;
            head = node;
            node = following;
        }
    }
    buckets = std::move(bigger);
    mask = static_cast<uint32_t>(2 * n - 1);
}

// The same for doubly linked chains: each node's back link is set to the bucket slot
// it now heads, and the former head's back link to the node's own link. An owner whose
// bucket index skips hash bits passes splitShift: bucket i then splits by bit
// (n << splitShift) of the hash.
template <typename Node>
void growLinkedChainedTable(std::unique_ptr<Node*[]>& buckets, uint32_t& mask, uint32_t Node::*hash = &Node::hash,
                            unsigned splitShift = 0)
{
    assert(mask < 0x80000000u);
    const size_t n = size_t{mask} + 1;
    auto bigger = std::make_unique<Node*[]>(2 * n);
    for (size_t i = 0; i < n; ++i) {
        Node* node = buckets[i];
        while (node != nullptr) {
            Node* following = node->next;
            Node*& head = bigger[((node->*hash) & (n << splitShift)) == 0 ? i : i + n];
            node->next = head;
            node->back = &head;
            if (head != nullptr) {
                head->back = &node->next;
            }
            head = node;
            node = following;
        }
    }
    buckets = std::move(bigger);
    mask = static_cast<uint32_t>(2 * n - 1);
}

}  // namespace base
