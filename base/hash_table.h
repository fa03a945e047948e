// Intrusive chained hash table of caller-owned nodes. A node starts with its chain
// link and a 32-bit hash; the caller's payload follows. The bucket of a hash is its
// top k bits (hash >> (32 - k)); the table doubles when it holds more than twice as
// many nodes as buckets. Callers look entries up themselves: walk the chain of
// bucketOf(hash), compare the stored hash first and the payload only on equal hashes.
//
// Each bucket word keeps, above the 48 bits of its head pointer, 16 filter bits: bits
// (hash & 15) and (hash >> 4 & 15) of every hash in its chain (two bits per hash deny about
// three times as many absent hashes as one, for the chains of one or two nodes the table
// keeps). A lookup with a bit clear (mayHold) misses without reading a node. Removal leaves bits set; a caller that has walked a whole chain
// may set them exactly again (setFilter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/large_array.h"

static_assert(sizeof(void*) == 8, "bucket words keep a 48-bit head pointer");

namespace base {

class HashTable
{
public:
    // Callers derive their node type from Node (or start it with the same two fields).
    struct Node
    {
        Node* next = nullptr;
        uint32_t hash = 0;
    };

    static constexpr int defaultBits = 12;

    HashTable() : HashTable(defaultBits) {}
    // A table of 2^bits buckets, 0 <= bits <= 31.
    explicit HashTable(int bits);
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    ~HashTable() = default;

    // Drops the bucket array for a new one of 2^bits empty buckets; nodes are not touched.
    void reset(int bits);

    // Pushes node at the head of its bucket; does not look for an equal node.
    void insert(Node* node);
    // Links node right after previous, a node of the table in node's bucket; does not look
    // for an equal node.
    void insertAfter(Node* previous, Node* node);
    // Unlinks node (which must be in the table) and clears its link.
    void remove(Node* node);
    // Unlinks the node that *link points to, link being the next link of a node the caller
    // met walking a bucket (a head goes by remove), and clears the node's link.
    void unlink(Node** link);
    // Detaches the whole chain of bucket index and returns its first node (null when
    // the bucket is empty).
    Node* takeBucket(size_t index);
    // Empties every bucket; nodes are not touched.
    void clear();

    size_t bucketOf(uint32_t hash) const { return static_cast<size_t>(uint64_t{hash} >> shift); }
    // Starts loading the bucket of hash, for a lookup or removal that follows.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&buckets[bucketOf(hash)]); }
    Node* bucket(size_t index) const { return headOf(buckets[index]); }
    // The filter bits of hash: one or two.
    static uint16_t filterBit(uint32_t hash)
    {
        return static_cast<uint16_t>((1u << (hash & 15u)) | (1u << (hash >> 4 & 15u)));
    }
    // False when no node of bucket index has hash (true may be a false alarm).
    bool mayHold(size_t index, uint32_t hash) const
    {
        const uint16_t bits = filterBit(hash);
        return (filterOf(buckets[index]) & bits) == bits;
    }
    // bits: the filter bits of every node now in the chain of bucket index.
    void setFilter(size_t index, uint16_t bits) { buckets[index] = wordOf(bucket(index), bits); }
    // A function a growth calls for every node once the node is linked into its new chain
    // (its next link is final then): a caller that keeps something about a node's successor
    // mends it there rather than in a pass of its own. Null: none.
    using Relinked = void (*)(Node* node);
    void onRelink(Relinked function) { relinked = function; }
    size_t bucketCount() const { return count; }
    size_t growLimit() const { return limit; }
    int32_t getShift() const { return shift; }
    size_t size() const { return elements; }
    bool empty() const { return elements == 0; }

    // Walks all nodes: buckets by increasing index, each chain from its head. It moves
    // past a node before handing it out, so the caller may remove that node; the table
    // must not grow during the walk.
    class Iterator
    {
    public:
        explicit Iterator(const HashTable& table);
        // The current node, then advances; null when no node is left.
        Node* next();

    private:
        void skipEmptyBuckets();

        const HashTable* table;
        size_t index;
        Node* current;
    };

private:
    static constexpr unsigned headBits = 48;
    static constexpr uint64_t headMask = (uint64_t{1} << headBits) - 1;
    static Node* headOf(uint64_t word) { return reinterpret_cast<Node*>(static_cast<uintptr_t>(word & headMask)); }
    static uint16_t filterOf(uint64_t word) { return static_cast<uint16_t>(word >> headBits); }
    static uint64_t wordOf(const Node* head, uint16_t filter)
    {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(head)) | (uint64_t{filter} << headBits);
    }
    void grow();

    LargeArray<uint64_t> buckets;
    size_t count = 0;    // 2^k
    size_t limit = 0;    // 2 * count
    int32_t shift = 32;  // 32 - k
    size_t elements = 0;
    Relinked relinked = nullptr;
};

}  // namespace base
