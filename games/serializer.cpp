// Serializer: one successor per member zone of the incoming federation.
#include "games/serializer.h"

namespace zarn {

bool Serializer::put(pipeline::Successor* successor)
{
    SymbolicState* incoming = successor->state;
    if (incoming->zone.size() <= 1) return next->put(successor);

    // Held so that setting the last state's zone does not free the zones being walked.
    const dbm::fed_t whole = incoming->zone;
    uint64_t remaining = whole.size();
    bool accepted = true;
    for (const dbm::zone_t& zone : whole) {
        SymbolicState* state = --remaining > 0 ? incoming->cloneDiscrete() : incoming;
        state->zone.setZone(zone);
        successor->state = state;
        accepted = next->put(successor) && accepted;
    }
    return accepted;
}

}  // namespace zarn
