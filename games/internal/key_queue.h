// The queues behind both families of game waiting lists: pooled entries holding a key by
// value, and a doubly linked queue of them with its length.
//
// take removes at the back; put inserts at the front (breadth-first) or at the back
// (depth-first). An entry given back to the pool keeps its key's `data` storage, so a
// warm list copies keys without allocating.
#pragma once

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "games/game_node.h"

namespace zarn::internal {

struct KeyEntry
{
    KeyEntry* prev = nullptr;  // towards the front; also the pool's free-list link
    KeyEntry* next = nullptr;  // towards the back
    waitingkey_t key;
};

// Entries in chunks that never move, recycled through a free list.
class KeyPool
{
public:
    // An entry holding a copy of key. When the copy fails, the entry goes back to the
    // pool and the exception passes on.
    KeyEntry* make(const waitingkey_t& key)
    {
        if (free == nullptr) {
            grow();
        }
        KeyEntry* entry = free;
        free = entry->prev;
        try {
            entry->key.node = key.node;
            entry->key.kind = key.kind;
            entry->key.data.assign(key.data.begin(), key.data.end());
        } catch (...) {
            recycle(entry);
            throw;
        }
        entry->prev = entry->next = nullptr;
        return entry;
    }

    void recycle(KeyEntry* entry)
    {
        entry->prev = free;
        free = entry;
    }

private:
    static constexpr size_t chunkSize = 256;

    void grow()
    {
        chunks.push_back(std::make_unique<KeyEntry[]>(chunkSize));
        KeyEntry* chunk = chunks.back().get();
        for (size_t i = chunkSize; i-- > 0;) {
            recycle(&chunk[i]);
        }
    }

    std::vector<std::unique_ptr<KeyEntry[]>> chunks;
    KeyEntry* free = nullptr;
};

class KeyQueue
{
public:
    bool empty() const { return length == 0; }
    uint64_t size() const { return length; }
    KeyEntry* front() const { return head; }
    KeyEntry* back() const { return tail; }

    void push(KeyEntry* entry, bool atFront)
    {
        if (atFront) {
            entry->prev = nullptr;
            entry->next = head;
            (head != nullptr ? head->prev : tail) = entry;
            head = entry;
        } else {
            entry->next = nullptr;
            entry->prev = tail;
            (tail != nullptr ? tail->next : head) = entry;
            tail = entry;
        }
        ++length;
    }

    // The entry must be in this queue.
    void unlink(KeyEntry* entry)
    {
        (entry->prev != nullptr ? entry->prev->next : head) = entry->next;
        (entry->next != nullptr ? entry->next->prev : tail) = entry->prev;
        entry->prev = entry->next = nullptr;
        --length;
    }

    // Unlinks every entry for which drop(key) is true, front to back; dropped entries go
    // back to pool after drop has seen them. Returns the number dropped.
    template <typename Drop>
    uint64_t dropIf(KeyPool& pool, Drop drop)
    {
        uint64_t dropped = 0;
        for (KeyEntry* entry = head; entry != nullptr;) {
            KeyEntry* following = entry->next;
            if (drop(entry->key)) {
                unlink(entry);
                pool.recycle(entry);
                ++dropped;
            }
            entry = following;
        }
        return dropped;
    }

    // Gives every entry back to pool without looking at the keys.
    void clear(KeyPool& pool)
    {
        while (head != nullptr) {
            KeyEntry* entry = head;
            head = entry->next;
            pool.recycle(entry);
        }
        tail = nullptr;
        length = 0;
    }

private:
    KeyEntry* head = nullptr;
    KeyEntry* tail = nullptr;
    uint64_t length = 0;
};

// The queues that a list's keys go to by kind, and the order in which take looks at its
// ordinary queues; shared by both families of lists.
struct QueueRoles
{
    KeyQueue* forwardQueue = nullptr;
    KeyQueue* backwardQueue = nullptr;
    KeyQueue* firstQueue = nullptr;
    KeyQueue* secondQueue = nullptr;

    // One queue for both kinds.
    void useOne(KeyQueue& queue) { forwardQueue = backwardQueue = firstQueue = secondQueue = &queue; }
    void useTwo(KeyQueue& forward, KeyQueue& backward, bool forwardFirst)
    {
        forwardQueue = &forward;
        backwardQueue = &backward;
        firstQueue = forwardFirst ? &forward : &backward;
        secondQueue = forwardFirst ? &backward : &forward;
    }
    // The alternating lists' turn, at every take: the second queue goes first when it
    // holds keys.
    void alternate()
    {
        if (!secondQueue->empty()) {
            std::swap(firstQueue, secondQueue);
        }
    }
};

// Takes the back entry of queue into out (copy-assigned: out's data storage is reused)
// and gives the entry back to pool. The queue must not be empty.
inline void takeBack(KeyQueue& queue, KeyPool& pool, waitingkey_t& out)
{
    KeyEntry* entry = queue.back();
    assert(entry != nullptr);
    queue.unlink(entry);
    out.node = entry->key.node;
    out.kind = entry->key.kind;
    out.data.assign(entry->key.data.begin(), entry->key.data.end());
    pool.recycle(entry);
}

// Applies "zarn:ZARNFORWARDSEARCH" (forward depth-first only for SearchOrder::DEPTH_FIRST),
// "zarn:ZARNBACKWARDSEARCH" (backward breadth-first only for BackwardsOrder::BREADTH_FIRST) and, in an
// automatic single list only, "zarn:ZARNDEFAULTSEARCH" (forward breadth-first, backward
// breadth-first when the int32 is 1); an automatic list ignores the first two. Other keys
// change nothing.
void applySearchOrder(const char* key, const void* value, bool automatic, bool& forwardBreadthFirst,
                      bool& backwardBreadthFirst);

// The first queue that holds a key, or null.
inline KeyQueue* firstNonEmpty(std::initializer_list<KeyQueue*> queues)
{
    for (KeyQueue* queue : queues) {
        if (!queue->empty()) {
            return queue;
        }
    }
    return nullptr;
}

}  // namespace zarn::internal
