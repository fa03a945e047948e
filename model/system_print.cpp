// The system's texts: the variable listing of the compile dump and the text of a state.
#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"

#include <ostream>

// Lists the static variables one per line, and writes a state as its locations followed by its
// name=value pairs, where dynamic processes appear but dynamic variables do not.
void System::printVariables(std::ostream& os) const
{
    for (Variable* variable : layout_.variables) {
        variable->print(os) << std::endl;
    }
}

void System::printLocations(const DiscreteState& state, std::ostream& os, const char* mask) const
{
    os << "( ";
    const size_t staticCount = layout_.processes.size();
    for (size_t slot = 0; slot < state.locations.size(); ++slot) {
        const Location* location = state.locations[slot];
        // The mask is indexed by slot, so it needs an entry for every slot the state holds; a slot
        // without a location is skipped even when shown.
        if ((mask != nullptr && mask[slot] == 0) || location == nullptr) {
            continue;
        }
        // With 3 static processes, slot 4 is dynamic process 1.
        const Process& process =
            slot < staticCount ? *layout_.processes[slot] : *dynamic_.processes[slot - staticCount];
        os << process.name << "." << location->name << " ";
    }
    os << ")";
}

void System::printValues(const DiscreteState& state, std::ostream& os) const
{
    // Reading never writes through the context, so the state stays as it is.
    EvaluationContext context(const_cast<DiscreteState*>(&state), nullptr);
    bool first = true;
    for (auto it = layout_.stateVariables.begin(); it != layout_.stateVariables.end(); ++it) {
        const std::string name = nameAt(it);
        if (!name.empty() && name[0] == '#') {
            continue;
        }
        if (!first) {
            os << " ";
        }
        // Cleared only past the skip, so hidden variables leave no stray space.
        first = false;
        os << name << "=" << valueAt(it, context);
    }
}

void System::printState(const DiscreteState& state, std::ostream& os, const char* mask) const
{
    // The mask limits the locations only: "( P.a ) x=1" keeps every value.
    printLocations(state, os, mask);
    os << " ";
    printValues(state, os);
}
