// The hash table of stored zones: linking, growth, reference counts and freeing.
#include "storage/abstract_zone_storage.h"

#include <cstddef>

#include "base/data_allocator.h"
#include "zones/mindbm.h"

namespace storage {

// Keeps zones in chained buckets and frees each one when its last reference goes. Linking puts a
// zone at the head of its bucket with a count of one and doubles the table once it is full enough.
// Dropping needs only the handle: the back link names the pointer to redirect, be it a bucket head
// or the previous zone's next, so neither hash nor chain walk is needed.
static_assert(offsetof(StoredZone, info) == 4 * sizeof(uint32_t), "info is header word 4");

AbstractZoneStorage::AbstractZoneStorage(std::shared_ptr<base::DataAllocator> allocator, uint8_t shift)
    : allocator(std::move(allocator)), shift(shift), buckets(std::make_unique<StoredZone*[]>(size_t{initialMask} + 1))
{
}

// Zones still stored belong to the allocator's pools; they are not freed one by one.
AbstractZoneStorage::~AbstractZoneStorage() = default;

uint32_t AbstractZoneStorage::dimension(const void* handle)
{
    return handle == nullptr ? 1 : dbm_min_dimension(static_cast<const uint32_t*>(handle));
}

const void* AbstractZoneStorage::link(uint32_t* memory, uint32_t hash)
{
    auto* zone = reinterpret_cast<StoredZone*>(memory);
    zone->info = (hash & StoredZone::hashBits) | 1;
    StoredZone*& head = buckets[bucketOf(hash)];
    zone->next = head;
    zone->back = &head;
    if (head != nullptr) {
        head->back = &zone->next;
    }
    head = zone;
    ++count;
    // With shift 0 and 1,024 buckets, the 1,024th zone triggers the doubling; with shift 1, the
    // 512th.
    if (count > (mask >> shift) && growable) {
        base::growLinkedChainedTable(buckets, mask, &StoredZone::info, 16 - directBits);
        growable = mask < largestMask;
    }
    return zone->encoding();
}

bool AbstractZoneStorage::drop(const void* handle)
{
    StoredZone* zone = StoredZone::of(handle);
    const uint32_t references = zone->info & StoredZone::countBits;
    if (references == StoredZone::stickyCount) {
        return false;
    }
    if (references > 1) {
        // The count is at least 2 here, so the decrement cannot borrow from the hash bits above
        // it.
        --zone->info;
        return false;
    }
    *zone->back = zone->next;
    if (zone->next != nullptr) {
        zone->next->back = zone->back;
    }
    --count;
    allocator->deallocate(zone, StoredZone::headerWords + dbm_min_size(zone->encoding()));
    return true;
}

}  // namespace storage
