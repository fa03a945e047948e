// The action gates: a controllable action passes when it is named by the entry's pending
// list, that is when it is selected and the list is explicit, or unselected and the list is
// in complement form. A synchronisation is the controller's only when every edge of it is;
// its action is the first edge's.
#include "games/po_action_gates.h"

#include "model/edge.h"

namespace zarn {

bool POActionSelection::excluded(int32_t a) const
{
    const bool complement = !pending.empty() && pending.front() == ALL_ACTIONS;
    return (selected[static_cast<size_t>(a)] != 0) == complement;
}

bool POFilterActions::put(pipeline::Successor* successor)
{
    const Edge* first = successor->transition.edges[0];
    if (first == nullptr) {
        next->put(successor);
        return filter.chooseAction(nullptr);
    }
    if (successor->transition.isControllable() && !filter.passExcluded && filter.excluded(controllableAction(*first))) {
        return true;
    }
    return next->put(successor);
}

bool POFilterActionsAfterDelay::put(pipeline::Successor* successor)
{
    const Edge* first = successor->transition.edges[0];
    if (first == nullptr || !successor->transition.isControllable()) {
        return true;
    }
    const int32_t a = controllableAction(*first);
    if (filter.resolved[static_cast<size_t>(a)] != 0 || filter.excluded(a)) {
        return true;
    }
    return filter.actionAfterDelay(successor);
}

}  // namespace zarn
