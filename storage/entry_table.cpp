// Storing, finding and releasing entries: a store walks one chain and allocates only when
// it creates an entry.
#include "storage/entry_table.h"

#include <atomic>
#include <cassert>
#include <new>

namespace storage {

namespace {

// Epochs of every table of the process: equal epochs mean one table in one stretch of time.
std::atomic<uint64_t> lastEpoch{0};

}  // namespace

EntryTable::EntryTable() : buffers(std::make_shared<pdalloc::state_t>())
{
    renewEpoch();
}

void EntryTable::renewEpoch()
{
    // fetch_add returns the old value, so the first epoch drawn is 1. Relaxed order is enough:
    // epochs need only differ, and they order no other data.
    currentEpoch = lastEpoch.fetch_add(1, std::memory_order_relaxed) + 1;
}

EntryTable::~EntryTable()
{
    clear();
}

StoreResult EntryTable::store(const blob_t& blob, uint32_t key, bool lookupOnly, KeyMap& map)
{
    // One probe run finds the key's chain or the slot a new key takes.
    KeyMap::Slot* const slot = map.probe(key);
    // Both a map without slots (null) and a vacant slot (handle 0) give an empty chain.
    const uint64_t head = slot == nullptr ? 0 : slot->handle;
    for (uint64_t h = head; h != 0;) {
        Entry& e = entry(h);
        if (e.blob == blob) {
            if (!lookupOnly) {
                ++e.refCount;
                ++references;
            }
            return {h, true};
        }
        h = e.next;
    }
    if (lookupOnly) {
        return {0, false};
    }
    const uint64_t handle = takeHandle();
    Entry& e = entry(handle);
    const size_t length = blob.size();
    char* buffer = nullptr;
    if (length > blob_t::inlineCapacity) {
        buffer = length <= pdalloc::maxSize ? static_cast<char*>(buffers->allocate(length)) : new char[length]();
    }
    e.blob.assignCopy(blob, buffer);
    e.refCount = 1;
    ++references;
    e.key = key;
    // A new entry becomes the chain's head, so the key's slot just takes the new handle and the
    // map neither grows nor shifts.
    e.next = head;
    if (head == 0) {
        map.insertAt(slot, key, handle);
    } else {
        slot->handle = static_cast<uint32_t>(handle);
    }
    return {handle, false};
}

uint64_t EntryTable::takeHandle()
{
    if (freeHead != 0) {
        const uint64_t handle = freeHead;
        freeHead = entry(handle).next;
        return handle;
    }
    if (counter == KeyMap::maxHandle) {
        throw std::bad_alloc();  // the key maps keep 32-bit handles
    }
    // Chunks 0..n-1 hold firstChunkEntries * (2^n - 1) entries.
    if (counter == firstChunkEntries * ((uint64_t{1} << chunks.size()) - 1)) {
        chunks.emplace_back(firstChunkEntries << chunks.size());
    }
    return ++counter;
}

void EntryTable::dropBuffer(Entry& e)
{
    const size_t length = e.blob.size();
    if (char* buffer = e.blob.disown()) {
        // Must split by length exactly as store does, so that each buffer returns to where it came
        // from.
        if (length <= pdalloc::maxSize) {
            buffers->free(buffer, length);
        } else {
            delete[] buffer;
        }
    }
}

void EntryTable::release(uint64_t handle, KeyMap& map)
{
    if (handle == 0) {
        return;
    }
    Entry& e = entry(handle);
    assert(e.refCount > 0);
    --references;
    if (e.refCount > 1) {
        --e.refCount;
        return;
    }
    uint32_t* const found = map.find(e.key);
    assert(found != nullptr);
    if (*found == handle) {
        if (e.next == 0) {
            // The key's only entry: writing 0 in place would free the slot without moving the
            // probe run back, and later keys could become unreachable.
            map.erase(e.key);
        } else {
            *found = static_cast<uint32_t>(e.next);
        }
    } else {
        // Chains are singly linked, so the predecessor is searched from the head. The entry must
        // belong to this map, or the walk runs past the chain's end.
        uint64_t previous = *found;
        while (entry(previous).next != handle) {
            previous = entry(previous).next;
        }
        entry(previous).next = e.next;
    }
    // Marks name only entries of this map; a new epoch voids them before the handle can be reused
    // for another vector.
    if (&map == &variables) {
        renewEpoch();
    }
    dropBuffer(e);
    e.refCount = 0;
    e.key = 0;
    e.next = freeHead;
    freeHead = handle;
    if (locations.empty() && variables.empty()) {
        // This frees the chunks, so e dangles afterwards.
        clear();
    }
}

void EntryTable::clear()
{
    locations.clear();
    variables.clear();
    // Buffers live outside the chunks, so they are handed back while the entries that point to
    // them still exist.
    for (uint64_t handle = 1; handle <= counter; ++handle) {
        dropBuffer(entry(handle));
    }
    chunks.clear();
    counter = 0;
    freeHead = 0;
    references = 0;
    renewEpoch();
}

}  // namespace storage
