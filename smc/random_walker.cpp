// The walker's construction. The enumeration of candidate transitions lives in
// walker_candidates.cpp.
#include "smc/random_walker.h"

#include "model/process.h"
#include "model/system.h"

RandomWalker::RandomWalker(std::shared_ptr<System> system)
    : system_(std::move(system)),
      rates_(system_->clocks.size() + system_->hybridClocks.size() + system_->dynamicClocks.size(), 1.0)
{
}

const Process& RandomWalker::processOfSlot(size_t slot) const
{
    const size_t statics = system_->processes.size();
    return slot < statics ? *system_->processes[slot] : *system_->dynamicProcesses[slot - statics];
}
