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
    buckets = std::make_unique<Node*[]>(n);  // value-initialised: all null
    count = n;
    limit = 2 * n;
    shift = 32 - bits;
    elements = 0;
}

void HashTable::insert(Node* node)
{
    Node*& head = buckets[bucketOf(node->hash)];
    node->next = head;
    head = node;
    ++elements;
    if (elements > limit && shift > 0) {
        grow();
    }
}

void HashTable::remove(Node* node)
{
    Node** link = &buckets[bucketOf(node->hash)];
    while (*link != nullptr && *link != node) {
        link = &(*link)->next;
    }
    assert(*link == node && "removing a node that is not in the table");
    if (*link == node) {
        *link = node->next;
        node->next = nullptr;
        --elements;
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
    Node* first = buckets[index];
    buckets[index] = nullptr;
    for (Node* node = first; node != nullptr; node = node->next) {
        --elements;
    }
    return first;
}

void HashTable::clear()
{
    for (size_t i = 0; i < count; ++i) {
        buckets[i] = nullptr;
    }
    elements = 0;
}

// Doubles the buckets; each chain splits by the newly used hash bit into buckets
// 2i and 2i + 1, its nodes pushed at the head (so their order reverses).
void HashTable::grow()
{
    // Allocate first: a failed allocation leaves the table as it was.
    auto bigger = std::make_unique<Node*[]>(count * 2);
    --shift;
    const size_t oldCount = count;
    count *= 2;
    limit *= 2;
    for (size_t i = 0; i < oldCount; ++i) {
        Node* node = buckets[i];
        while (node != nullptr) {
            Node* following = node->next;
            Node*& head = bigger[bucketOf(node->hash)];
            node->next = head;
            head = node;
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
        current = table->buckets[index++];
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
