// The liveness search's stack of pending transitions.
#include "checker/waiting_stack.h"

#include "model/exceptions.h"
#include "pipeline/keys.h"

#include <utility>

namespace checker {

namespace {
constexpr int32_t LOAD_ID = 2;
constexpr uint16_t TELEMETRY_FLAGS = 0x0100;
}  // namespace

void WaitingStack::setProperty(const char* key, const void* value)
{
    pipeline::TelemetryCollector* given = nullptr;
    // A null collector can still arrive under the right key, so registration below is guarded
    // separately.
    if (!pipeline::receive(pipeline::key::TELEMETRY, key, value, given)) return;
    setCollector(given);
    if (collector != nullptr) collector->add({LOAD_ID, this, "Waiting stack", "Load", "states", TELEMETRY_FLAGS});
}

bool WaitingStack::put(pipeline::Successor* successor)
{
    // A size of 0 or 1 is dropped but still reported as true, so the result does not tell the
    // caller whether size() grew.
    if (successor->transition.size() <= 1) return true;
    items.push_back(Item{successor->state, Transition::intern(successor->transition), successor->condition});
    return true;
}

bool WaitingStack::take(pipeline::Successor& out)
{
    // On an empty stack, out keeps whatever it held before.
    if (items.empty()) return false;
    Item& last = items.back();
    out.state = last.state;
    out.transition = last.transition;
    // Moving hands over the stack's counted reference without touching the count; it must precede
    // pop_back, which destroys the item that last refers to.
    out.condition = std::move(last.condition);
    items.pop_back();
    return true;
}

int64_t WaitingStack::getTelemetry(int32_t id)
{
    if (id != LOAD_ID) throw Bug("Unknown telemetry ID");
    return size();
}

}  // namespace checker
