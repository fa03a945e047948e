// The zone storage factory and the names of its kinds.
#include "storage/zone_storage.h"

#include "base/data_allocator.h"
#include "storage/dbm_storage.h"

namespace storage {

// Two switches over the same kind codes, one building the storage and one giving its printable
// name. The kind picks the class, full copies or minimal graphs, and the last constructor
// argument, true for the int16 kinds; shift goes through unchanged and the allocator pointer is
// handed over.
std::shared_ptr<ZoneStorage> createZoneStorage(std::shared_ptr<base::DataAllocator> allocator, uint8_t shift,
                                               ZoneStorageKind kind)
{
    switch (kind) {
    case ZoneStorageKind::copy: return std::make_shared<DBMStorage>(std::move(allocator), shift, false);
    case ZoneStorageKind::minimalGraph: return std::make_shared<MinDBMStorage>(std::move(allocator), shift, false);
    case ZoneStorageKind::minimalGraphInt16: return std::make_shared<MinDBMStorage>(std::move(allocator), shift, true);
    case ZoneStorageKind::copyInt16:
    default: return std::make_shared<DBMStorage>(std::move(allocator), shift, true);
    }
}

// Unlike the factory, this keeps an unlisted code apart: code 7 is named unsupported although
// createZoneStorage builds int16 copies for it.
const char* zoneStorageName(ZoneStorageKind kind)
{
    switch (kind) {
    case ZoneStorageKind::copy: return "DBM copy without diagonal";
    case ZoneStorageKind::copyInt16: return "DBM copy on int16 without diagonal";
    case ZoneStorageKind::minimalGraph: return "DBM minimal graph reduction";
    case ZoneStorageKind::minimalGraphInt16: return "DBM minimal graph reduction on int16";
    default: return "Unsupported ZoneStorage chosen";
    }
}

}  // namespace storage
