// Start-up choice of the closures' vector width.
#include "zones/internal/relax.h"

namespace dbm::internal {

namespace {

bool processorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

bool wideRelaxation = processorHasAvx2();

}  // namespace dbm::internal
