// The choice between the plain hash and the one built for 256-bit vectors, made once.
#include "storage/zone_hash.h"

#include "storage/internal/wide_hash.h"
#include "zones/intern_table.h"

namespace storage {

namespace {

#if defined(__x86_64__)
const bool wideVectors = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool wideVectors = false;
#endif

}  // namespace

uint32_t zoneHash(const dbm::raw_bound_t* bounds, uint32_t n)
{
    if (!wideVectors) {
        return dbm_intern_hash(bounds, n);
    }
    // Folded as dbm_intern_hash folds.
    const uint64_t h = internal::wideHash(bounds, sizeof(dbm::raw_bound_t) * n * n);
    return static_cast<uint32_t>((h >> 32) ^ h);
}

}  // namespace storage
