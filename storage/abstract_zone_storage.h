// AbstractZoneStorage: the hash table of stored zones behind every ZoneStorage.
//
// A stored zone is one block of the shared base::DataAllocator: five 32-bit header words
// (next zone of the bucket, the link that points to this zone, info) and then the zone
// library's encoding; the handle is the address of the encoding. Info keeps bits 16-31 of
// the zone's hash in its top half, so a chain walk rejects most zones without comparing
// them, and the reference count in its low half (65535 sticks: such a zone is never freed).
// The table starts with 1,024 buckets and doubles up to 2^26. The bucket of a hash is its
// low 10 bits and, above them, as many of bits 16-31 as the table needs: a doubling then
// moves zones by a bit that info keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/chained_table_growth.h"
#include "storage/zone_storage.h"

namespace base {
class DataAllocator;
}

namespace storage {

// The header of a stored zone. Its five words are written member by member: the
// encoding starts at word 5, inside the tail padding of this struct.
struct StoredZone
{
    StoredZone* next;
    StoredZone** back;
    uint32_t info;

    static constexpr size_t headerWords = 5;
    static constexpr uint32_t hashBits = 0xffff0000u;
    static constexpr uint32_t countBits = 0xffffu;
    static constexpr uint32_t stickyCount = 0xffffu;

    const uint32_t* encoding() const { return reinterpret_cast<const uint32_t*>(this) + headerWords; }
    static StoredZone* of(const void* handle)
    {
        return reinterpret_cast<StoredZone*>(const_cast<uint32_t*>(static_cast<const uint32_t*>(handle)) - headerWords);
    }
};

class AbstractZoneStorage : public ZoneStorage
{
public:
    // The hash bits 0-9 index the first 1,024 buckets; bits 16-31 (those of info) the rest.
    static constexpr uint32_t directBits = 10;
    static constexpr uint32_t initialMask = (1u << directBits) - 1;
    static constexpr uint32_t largestMask = 0x3ffffff;

    AbstractZoneStorage(std::shared_ptr<base::DataAllocator> allocator, uint8_t shift);
    ~AbstractZoneStorage() override;

    uint32_t dimension(const void* handle) override;

    // For tests and statistics.
    uint64_t size() const { return count; }
    size_t bucketCount() const { return size_t{mask} + 1; }
    static uint32_t referenceCount(const void* handle) { return StoredZone::of(handle)->info & StoredZone::countBits; }

protected:
    // The zone of the chain of hash whose stored hash bits match and that equals
    // (equals(encoding) is true), or null.
    template <typename Equals>
    StoredZone* find(uint32_t hash, Equals equals) const
    {
        for (StoredZone* zone = buckets[bucketOf(hash)]; zone != nullptr; zone = zone->next) {
            if (((zone->info ^ hash) & StoredZone::hashBits) == 0 && equals(zone->encoding())) {
                return zone;
            }
        }
        return nullptr;
    }
    size_t bucketOf(uint32_t hash) const { return base::keptBitsBucket(hash, mask, directBits, 16); }
    // One more reference to a found zone, unless its count sticks.
    static void retain(StoredZone* zone)
    {
        if ((zone->info & StoredZone::countBits) != StoredZone::stickyCount) {
            ++zone->info;
        }
    }
    // Links memory written by a dbm_min_ writer (headerWords reserved) at the head of the
    // bucket of hash with one reference; grows the table when due. Returns the handle.
    const void* link(uint32_t* memory, uint32_t hash);
    // Drops one reference; true when the zone was freed (unlinked, memory returned).
    bool drop(const void* handle);

    std::shared_ptr<base::DataAllocator> allocator;
    uint64_t count = 0;
    uint32_t mask = initialMask;
    uint32_t shift;
    bool growable = true;
    std::unique_ptr<StoredZone*[]> buckets;
};

}  // namespace storage
