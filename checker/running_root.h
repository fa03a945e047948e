// RunningRoot: marks the root element whose `put` is running as the target of the checker's
// stop requests for the length of one run, and clears the mark on every exit of it.
#pragma once

namespace pipeline {
class Connectable;
}

namespace checker {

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

}  // namespace checker
