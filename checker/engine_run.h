// What every runner does around its engine's run: `runningRoot` points to the engine exactly
// while it runs, and `finish` follows the run even when it throws.
#pragma once

#include "pipeline/stage.h"

namespace checker {

// Sets the slot to the engine for the scope's life.
class RunningRoot
{
public:
    RunningRoot(pipeline::Connectable*& slot, pipeline::Connectable* root) : slot(slot) { slot = root; }
    ~RunningRoot() { slot = nullptr; }
    RunningRoot(const RunningRoot&) = delete;
    RunningRoot& operator=(const RunningRoot&) = delete;

private:
    pipeline::Connectable*& slot;
};

// Runs the engine (run puts its items) and then finishes it, also when run throws.
template <typename Run>
void putThenFinish(pipeline::Connectable& engine, Run run)
{
    try {
        run();
    } catch (...) {
        engine.finish();
        throw;
    }
    engine.finish();
}

}  // namespace checker
