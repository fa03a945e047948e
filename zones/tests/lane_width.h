// Running a test body at either vector width of the kernel: 4 lanes, or 8 where the
// processor has AVX2.
#pragma once

#include "zones/internal/relax.h"

namespace dbm::testing {

inline bool processorHasAvx2()
{
    return __builtin_cpu_supports("avx2");
}

// Sets the kernel's width for the lifetime of the object.
class LaneWidth
{
public:
    explicit LaneWidth(bool wide) : saved_(internal::wideRelaxation) { internal::wideRelaxation = wide; }
    ~LaneWidth() { internal::wideRelaxation = saved_; }
    LaneWidth(const LaneWidth&) = delete;
    LaneWidth& operator=(const LaneWidth&) = delete;

private:
    bool saved_;
};

}  // namespace dbm::testing
