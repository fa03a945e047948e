// Intrusive chained hash table; see hash_table.h.
#include "base/hash_table.h"

#include <cassert>

namespace base {

HashTable::HashTable(int bits)
{
    reset(bits);
}

void HashTable::reset(int bits)
{
    assert(bits >= 0 && bits <= 31);
    const size_t n = size_t{1} << bits;
    buckets = LargeArray<uint64_t>(n);  // value-initialised: all empty
    count = n;
    limit = 2 * n;
    shift = 32 - bits;
    elements = 0;
}

void HashTable::insert(Node* node)
{
    assert((reinterpret_cast<uintptr_t>(node) & ~headMask) == 0 && "a node above the 48-bit address space");
    uint64_t& word = buckets[bucketOf(node->hash)];
    node->next = headOf(word);
    word = wordOf(node, filterOf(word) | filterBit(node->hash));
    ++elements;
    if (elements > limit && shift > 0) {
        grow();
    }
}

void HashTable::insertAfter(Node* previous, Node* node)
{
    assert((reinterpret_cast<uintptr_t>(node) & ~headMask) == 0 && "a node above the 48-bit address space");
    assert(bucketOf(previous->hash) == bucketOf(node->hash));
    uint64_t& word = buckets[bucketOf(node->hash)];
    node->next = previous->next;
    previous->next = node;
    word = wordOf(headOf(word), filterOf(word) | filterBit(node->hash));
    ++elements;
    if (elements > limit && shift > 0) {
        grow();
    }
}

void HashTable::remove(Node* node)
{
    uint64_t& word = buckets[bucketOf(node->hash)];
    Node* head = headOf(word);
    assert(head != nullptr && "removing a node that is not in the table");
    if (head == node) {
        // An emptied bucket forgets its filter.
        word = node->next == nullptr ? 0 : wordOf(node->next, filterOf(word));
        node->next = nullptr;
        --elements;
        return;
    }
    Node** link = &head->next;
    while (*link != nullptr && *link != node) {
        link = &(*link)->next;
    }
    assert(*link == node && "removing a node that is not in the table");
    if (*link == node) {
        unlink(link);
    }
}

void HashTable::unlink(Node** link)
{
    Node* node = *link;
    assert(node != nullptr);
    *link = node->next;
    node->next = nullptr;
    --elements;
}

HashTable::Node* HashTable::takeBucket(size_t index)
{
    assert(index < count);
    Node* first = headOf(buckets[index]);
    buckets[index] = 0;
    for (Node* node = first; node != nullptr; node = node->next) {
        --elements;
    }
    return first;
}

void HashTable::clear()
{
    for (size_t i = 0; i < count; ++i) {
        buckets[i] = 0;
    }
    elements = 0;
}

// Doubles the buckets; each chain splits by the newly used hash bit into buckets
// 2i and 2i + 1, its nodes pushed at the head (so their order reverses). Every node is
// read here anyway: the filters come out exact.
void HashTable::grow()
{
    // Allocate first: a failed allocation leaves the table as it was.
    LargeArray<uint64_t> bigger(count * 2);
    --shift;
    const size_t oldCount = count;
    count *= 2;
    limit *= 2;
    // The nodes lie anywhere: the head of a bucket a little ahead starts loading, and the
    // second node of a bucket nearer, through its head, which has arrived by then (chains
    // hold two nodes on average here).
    constexpr size_t headAhead = 16;
    constexpr size_t secondAhead = 8;
    for (size_t i = 0; i < oldCount; ++i) {
        if (i + headAhead < oldCount) {
            __builtin_prefetch(headOf(buckets[i + headAhead]));
        }
        if (i + secondAhead < oldCount) {
            if (const Node* head = headOf(buckets[i + secondAhead])) {
                __builtin_prefetch(head->next);
            }
        }
        Node* node = headOf(buckets[i]);
        while (node != nullptr) {
            Node* following = node->next;
            uint64_t& word = bigger[bucketOf(node->hash)];
            node->next = headOf(word);
            word = wordOf(node, filterOf(word) | filterBit(node->hash));
            if (relinked != nullptr) {
                relinked(node);
            }
            node = following;
        }
    }
    buckets = std::move(bigger);
}

HashTable::Iterator::Iterator(const HashTable& table) : table(&table), index(0), current(nullptr)
{
    skipEmptyBuckets();
}

void HashTable::Iterator::skipEmptyBuckets()
{
    while (current == nullptr && index < table->count) {
        current = table->bucket(index++);
    }
}

HashTable::Node* HashTable::Iterator::next()
{
    Node* node = current;
    if (node != nullptr) {
        current = node->next;
        skipEmptyBuckets();
    }
    return node;
}

}  // namespace base
