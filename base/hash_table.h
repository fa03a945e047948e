// Intrusive chained hash table of caller-owned nodes. A node starts with its chain
// link and a 32-bit hash; the caller's payload follows. The bucket of a hash is its
// top k bits (hash >> (32 - k)); the table doubles when it holds more than twice as
// many nodes as buckets. Callers look entries up themselves: walk the chain of
// bucketOf(hash), compare the stored hash first and the payload only on equal hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
    // Unlinks node (which must be in the table) and clears its link.
    void remove(Node* node);
    // Unlinks the node that *link points to, link being a chain link the caller found by
    // walking a bucket (the bucket slot or a node's next), and clears the node's link.
    void unlink(Node** link);
    // Detaches the whole chain of bucket index and returns its first node (null when
    // the bucket is empty).
    Node* takeBucket(size_t index);
    // Empties every bucket; nodes are not touched.
    void clear();

    size_t bucketOf(uint32_t hash) const { return static_cast<size_t>(uint64_t{hash} >> shift); }
    Node* bucket(size_t index) const { return buckets[index]; }
    // The head link of a bucket, where a walk that may unlink nodes starts.
    Node** bucketLink(size_t index) { return &buckets[index]; }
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
    void grow();

    std::unique_ptr<Node*[]> buckets;
    size_t count = 0;    // 2^k
    size_t limit = 0;    // 2 * count
    int32_t shift = 32;  // 32 - k
    size_t elements = 0;
};

}  // namespace base
