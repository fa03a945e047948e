// Symbolic trace replay: rebuilds the symbolic states along a stored trace (a sequence of
// transitions) by pushing them through a small pipeline from the registry, keeping every
// symbolic path that can follow the trace, one zone per path, pruned by inclusion after
// each step.
#pragma once

#include "model/transition.h"
#include "pipeline/trace.h"

#include <cstdint>
#include <list>
#include <memory>

class Expression;
class SymbolicState;

namespace pipeline {

class FilterConfiguration;

// One symbolic state of a replayed trace.
struct Path : std::enable_shared_from_this<Path>
{
    std::shared_ptr<Path> predecessor;  // empty for the first state
    Path* next = nullptr;               // filled by the trace writer
    Transition transition{emptyTransition()};
    std::shared_ptr<void> annotation;  // not used by the replay
    SymbolicState* state = nullptr;    // owned; back to its pool with the path
    uint64_t tag = 0;                  // not used by the replay

    Path() = default;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    ~Path();
};

using PathList = std::list<std::shared_ptr<Path>>;

// Replays trace from start (not taken over) and leaves the final paths in frontier. saved
// and rescued are both given or both null; with them, a step that no path can take is
// retried once from the paths before it with their zones relaxed to the unconstrained
// zone, and after such a rescue the final paths go to the front of rescued. Without them
// a step no path can take raises Bug "Cannot generate the trace".
void replayTrace(FilterConfiguration& configuration, const SymbolicState& start, Trace& trace, PathList& frontier,
                 PathList* saved, PathList* rescued);

// The first final path of the replay whose state satisfies goal (any path without a goal);
// empty when there is none.
std::shared_ptr<Path> findSuccessor(FilterConfiguration& configuration, const SymbolicState& start,
                                    const std::shared_ptr<Trace>& trace, const std::shared_ptr<Expression>& goal,
                                    PathList* saved, PathList* rescued);

}  // namespace pipeline
