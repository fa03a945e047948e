// The entry-wise comparison at the vector width chosen at start-up.
#include "zones/internal/compare.h"

namespace dbm::internal {

namespace {

[[gnu::target("avx2")]] relation_t compareEntriesWide(const raw_bound_t* a, const raw_bound_t* b, size_t count,
                                                      relation_t relation)
{
    return compareLanes<8>(a, b, count, relation);
}

}  // namespace

relation_t compareEntries(const raw_bound_t* a, const raw_bound_t* b, size_t count, relation_t relation)
{
    return wideRelaxation ? compareEntriesWide(a, b, count, relation) : compareLanes<4>(a, b, count, relation);
}

}  // namespace dbm::internal
