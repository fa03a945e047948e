// The zone storage factory and the names of its kinds.
#include "storage/zone_storage.h"

#include "base/data_allocator.h"
#include "storage/dbm_storage.h"

namespace storage {

std::shared_ptr<ZoneStorage> createZoneStorage(std::shared_ptr<base::DataAllocator> allocator, uint8_t shift, int kind)
{
    switch (kind) {
    case 0: return std::make_shared<DBMStorage>(std::move(allocator), shift, false);
    case 2: return std::make_shared<MinDBMStorage>(std::move(allocator), shift, false);
    case 3: return std::make_shared<MinDBMStorage>(std::move(allocator), shift, true);
    default: return std::make_shared<DBMStorage>(std::move(allocator), shift, true);
    }
}

const char* zoneStorageName(int kind)
{
    switch (kind) {
    case 0: return "DBM copy without diagonal";
    case 1: return "DBM copy on int16 without diagonal";
    case 2: return "DBM minimal graph reduction";
    case 3: return "DBM minimal graph reduction on int16";
    default: return "Unsupported ZoneStorage chosen";
    }
}

}  // namespace storage
