// The text form of a federation: its members' texts joined by " || ", "false" when empty.
#include "zones/fed.h"

namespace dbm {

std::string fed_t::toString(const ClockAccessor& clocks, bool full) const
{
    if (isEmpty()) {
        return "false";
    }
    std::string text;
    for (const fed_node_t* node = body->head; node != nullptr; node = node->next) {
        if (node != body->head) {
            text += " || ";
        }
        text += node->zone.toString(clocks, full);
    }
    return text;
}

}  // namespace dbm
