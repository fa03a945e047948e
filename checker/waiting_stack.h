// WaitingStack: the pending items of the liveness search, last in first out. An item names a
// state of the search path by pointer (the stack neither copies nor owns it), one transition
// enabled in it (interned) and the condition attached to that transition (a counted
// reference), so a pending item costs no state copy.
#pragma once

#include "model/transition.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "pipeline/telemetry.h"

#include <cstdint>
#include <memory>
#include <vector>

class Expression;
class SymbolicState;

namespace checker {

class WaitingStack : public pipeline::Buffer<pipeline::Successor, pipeline::Successor>,
                     public pipeline::AbstractTelemetryProvider
{
public:
    // "verifier:TELEMETRY" attaches to the collector and registers the load (id 2); other
    // keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // Stores the item, unless its transition is empty (the end of a batch). Always true.
    bool put(pipeline::Successor* successor) override;
    // Moves the most recent item into out; false when there is none.
    bool take(pipeline::Successor& out) override;
    int64_t size() override { return static_cast<int64_t>(items.size()); }
    void clear() { items.clear(); }
    // Id 2: the number of items; any other id raises Bug.
    int64_t getTelemetry(int32_t id) override;

private:
    struct Item
    {
        SymbolicState* state;
        Transition transition;
        std::shared_ptr<Expression> condition;
    };
    // Used from the back only; kept at its largest size, so a search allocates no more
    // once its deepest point has been reached.
    std::vector<Item> items;
};

}  // namespace checker
