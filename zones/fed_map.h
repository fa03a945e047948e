// dbm::fed_map_t: integer keys to federations, with the union of everything inserted so far,
// as the game strategies keep their moves (key 0: wait; other keys: one per transition).
//
// The handle is one word. While the map is empty it is tagged, (dim << 2) | (keepOverlap
// << 1) | 1, and owns nothing; the first insertion gives it a reference-counted record
// (dbm::fed_map_data_t) that ends with an open-addressing table of entry pointers: a key
// starts at bucket key & mask and probes linearly; entries are never removed, so a null
// bucket ends every search. Writing to a shared record copies it first. Releasing the last
// handle of a record turns the handle back into the tagged form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zones/fed.h"

namespace dbm {

struct fed_map_entry
{
    uint64_t key;
    fed_t fed;
};

// The record, allocated as one block: these fields, then mask + 1 bucket pointers, each null
// or an entry allocated singly.
struct fed_map_data_t
{
    int32_t refCount;
    // The union of the federations inserted; its dimension is the map's.
    fed_t all;
    // Entries in the table.
    uint64_t size;
    // Buckets minus one; the bucket count is a power of two.
    uint32_t mask;
    // When set, an insertion under a key other than 0 keeps what all already covers.
    uint8_t keepOverlap;

    uint64_t bucketCount() const { return uint64_t{mask} + 1; }
    fed_map_entry** buckets() { return reinterpret_cast<fed_map_entry**>(this + 1); }
    fed_map_entry* const* buckets() const { return reinterpret_cast<fed_map_entry* const*>(this + 1); }
};

class fed_map_t
{
public:
    // The empty map of dimension dim.
    explicit fed_map_t(uint32_t dim = 1, bool keepOverlap = false) noexcept
        : word((uintptr_t{dim} << 2) | (keepOverlap ? 2u : 0u) | 1u)
    {
    }
    fed_map_t(const fed_map_t& other) noexcept : word(other.word)
    {
        if (!isTagged()) {
            ++record()->refCount;
        }
    }
    fed_map_t& operator=(const fed_map_t& other) noexcept;
    ~fed_map_t() { release(); }

    // Inserts fed under key: what the union already covers is taken out first (under key 0
    // always, under other keys unless keepOverlap), the rest joins the key's entry and the
    // union, merged and interned. fed is left empty.
    void add(uint64_t key, fed_t& fed);
    // Drops this handle's share of the record and becomes the tagged empty map.
    void release() noexcept;

    // The handle word (the tagged form or the record's address).
    uintptr_t getWord() const { return word; }
    bool isTagged() const { return (word & 1) != 0; }
    // The record, null in the tagged form.
    const fed_map_data_t* getData() const { return isTagged() ? nullptr : record(); }
    uint32_t getDimension() const;
    bool keepsOverlap() const;
    // Entries in the map.
    uint64_t size() const { return isTagged() ? 0 : record()->size; }
    // The union of everything inserted (an empty federation of the map's dimension for a
    // tagged handle).
    fed_t getAll() const;
    // The federation under key, or null.
    const fed_t* find(uint64_t key) const;
    // Calls f(key, fed) for every entry in bucket order.
    template <class F>
    void forEachEntry(F&& f) const
    {
        if (isTagged()) {
            return;
        }
        const fed_map_data_t* m = record();
        for (uint64_t b = 0; b < m->bucketCount(); ++b) {
            if (const fed_map_entry* e = m->buckets()[b]) {
                f(e->key, e->fed);
            }
        }
    }

    // The record operations. insertUnshared needs a record with refCount 1 and returns true
    // when the table must grow; grow and clone return new records (grow frees the old one,
    // clone drops one reference from it); destroy releases everything the record holds.
    static bool insertUnshared(fed_map_data_t* m, uint64_t key, fed_t& fed);
    static fed_map_data_t* grow(fed_map_data_t* m);
    static fed_map_data_t* clone(fed_map_data_t* m);
    static void destroy(fed_map_data_t* m) noexcept;

private:
    fed_map_data_t* record() const { return reinterpret_cast<fed_map_data_t*>(word); }

    uintptr_t word;
};

}  // namespace dbm
