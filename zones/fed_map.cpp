// dbm::fed_map_t: records with their open-addressing tables, insertion with subtraction of
// the union and merging, growth, copy on write and release.
#include "zones/fed_map.h"

#include <cassert>
#include <new>

namespace dbm {

namespace {

constexpr uintptr_t taggedWord(uint32_t dim, bool keepOverlap)
{
    return (uintptr_t{dim} << 2) | (keepOverlap ? 2u : 0u) | 1u;
}

// A record with buckets null buckets and refCount 1; all is left to the caller's fed_t.
fed_map_data_t* makeRecord(const fed_t& all, uint64_t buckets, uint64_t size, bool keepOverlap)
{
    void* memory = ::operator new(sizeof(fed_map_data_t) + buckets * sizeof(fed_map_entry*));
    auto* m = ::new (memory)
        fed_map_data_t{1, all, size, static_cast<uint32_t>(buckets - 1), static_cast<uint8_t>(keepOverlap ? 1 : 0)};
    for (uint64_t b = 0; b < buckets; ++b) {
        m->buckets()[b] = nullptr;
    }
    return m;
}

void freeRecord(fed_map_data_t* m) noexcept
{
    m->~fed_map_data_t();
    ::operator delete(m);
}

// The bucket of key: the one holding its entry, or the null bucket where it would go.
fed_map_entry** bucketOf(fed_map_data_t* m, uint64_t key)
{
    uint64_t b = key & m->mask;
    while (m->buckets()[b] != nullptr && m->buckets()[b]->key != key) {
        b = (b + 1) & m->mask;
    }
    return &m->buckets()[b];
}

}  // namespace

fed_map_t& fed_map_t::operator=(const fed_map_t& other) noexcept
{
    if (word != other.word) {
        if (!other.isTagged()) {
            ++other.record()->refCount;
        }
        release();
        word = other.word;
    }
    return *this;
}

void fed_map_t::release() noexcept
{
    if (isTagged()) {
        return;
    }
    fed_map_data_t* m = record();
    const uint32_t dim = m->all.getDimension();
    const bool keepOverlap = m->keepOverlap != 0;
    if (--m->refCount == 0) {
        destroy(m);
    }
    word = taggedWord(dim, keepOverlap);
}

uint32_t fed_map_t::getDimension() const
{
    return isTagged() ? static_cast<uint32_t>(word >> 2) : record()->all.getDimension();
}

bool fed_map_t::keepsOverlap() const
{
    return isTagged() ? (word & 2) != 0 : record()->keepOverlap != 0;
}

fed_t fed_map_t::getAll() const
{
    return isTagged() ? fed_t(getDimension()) : record()->all;
}

const fed_t* fed_map_t::find(uint64_t key) const
{
    if (isTagged()) {
        return nullptr;
    }
    const fed_map_entry* e = *bucketOf(record(), key);
    return e == nullptr ? nullptr : &e->fed;
}

void fed_map_t::add(uint64_t key, fed_t& fed)
{
    fed_map_data_t* m = nullptr;
    if (isTagged()) {
        m = makeRecord(fed_t(getDimension()), 2, 0, keepsOverlap());
    } else {
        m = record();
        if (m->refCount != 1) {
            m = clone(m);
        }
    }
    word = reinterpret_cast<uintptr_t>(m);
    if (insertUnshared(m, key, fed)) {
        word = reinterpret_cast<uintptr_t>(grow(m));
    }
}

bool fed_map_t::insertUnshared(fed_map_data_t* m, uint64_t key, fed_t& fed)
{
    assert(m->refCount == 1);
    const uint32_t n = m->all.getDimension();
    fed_t rest = fed;
    if (m->keepOverlap == 0 || key == 0) {
        rest.subtractFed(m->all);
    }
    if (rest.isEmpty()) {
        fed.setEmpty();
        return false;
    }
    // Merged on the body rest holds: while that is still fed's body, fed's members are the
    // merged ones from here on.
    rest.getData()->mergeByHull(n, 0, 0);

    const uint64_t old = m->all.size();
    if (fed.size() > rest.size()) {
        if (old == 0) {
            m->all = rest;
        } else {
            fed_t moved = rest;
            m->all.moveAppendAfter(moved);
            m->all.getData()->mergeByHull(n, old, 0);
        }
        fed.setEmpty();
    } else {
        // fed covers no more than rest with no more members: the cheaper one to add.
        m->all.moveAppendAfter(fed);
        m->all.getData()->mergeByHull(n, old, 0);
    }

    fed_map_entry** slot = bucketOf(m, key);
    if (*slot == nullptr) {
        *slot = new fed_map_entry{key, rest};
        ++m->size;
    } else {
        fed_t& entry = (*slot)->fed;
        const uint64_t before = entry.size();
        entry.moveAppendAfter(rest);
        entry.getData()->mergeByHull(n, before, 0);
    }
    (*slot)->fed.intern();
    return m->size * 4 > uint64_t{m->mask} * 3 + 3;
}

fed_map_data_t* fed_map_t::grow(fed_map_data_t* m)
{
    fed_map_data_t* bigger = makeRecord(m->all, 2 * m->bucketCount(), m->size, m->keepOverlap != 0);
    for (uint64_t b = 0; b < m->bucketCount(); ++b) {
        if (fed_map_entry* e = m->buckets()[b]) {
            *bucketOf(bigger, e->key) = e;
        }
    }
    freeRecord(m);
    return bigger;
}

fed_map_data_t* fed_map_t::clone(fed_map_data_t* m)
{
    fed_map_data_t* copy = makeRecord(m->all, m->bucketCount(), m->size, m->keepOverlap != 0);
    try {
        for (uint64_t b = 0; b < m->bucketCount(); ++b) {
            if (const fed_map_entry* e = m->buckets()[b]) {
                copy->buckets()[b] = new fed_map_entry{e->key, e->fed};
            }
        }
    } catch (...) {
        // Without memory for the whole copy, the part made goes; the map keeps its record.
        destroy(copy);
        throw;
    }
    --m->refCount;
    return copy;
}

void fed_map_t::destroy(fed_map_data_t* m) noexcept
{
    for (uint64_t b = 0; b < m->bucketCount(); ++b) {
        delete m->buckets()[b];
    }
    freeRecord(m);
}

}  // namespace dbm
