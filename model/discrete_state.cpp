// The discrete part of a state: sizing, copying, comparison and the location queries that
// need no evaluation of guards.
#include "model/discrete_state.h"

#include "model/evaluation_context.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/system.h"

#include <ostream>

DiscreteState::DiscreteState(const System& system)
    : system(const_cast<System*>(&system)),
      locations(system.processes.size() + system.dynamicProcesses.size(), nullptr),
      intValues(system.stateVariables.size() + system.dynamicIntSlots, 0),
      metaValues(system.metaSlots, 0),
      doubleValues(system.doubleSlots + system.dynamicDoubleSlots, 0.0)
{
}

DiscreteState& DiscreteState::operator=(const DiscreteState& other)
{
    if (this != &other) {
        locations.assign(other.locations.begin(), other.locations.end());
        intValues.assign(other.intValues.begin(), other.intValues.end());
        metaValues.assign(other.metaValues.begin(), other.metaValues.end());
        doubleValues.assign(other.doubleValues.begin(), other.doubleValues.end());
    }
    return *this;
}

DiscreteState& DiscreteState::operator=(DiscreteState&& other) noexcept
{
    if (this != &other) {
        locations = std::move(other.locations);
        intValues = std::move(other.intValues);
        metaValues = std::move(other.metaValues);
        doubleValues = std::move(other.doubleValues);
        other.locations.clear();
        other.intValues.clear();
        other.metaValues.clear();
        other.doubleValues.clear();
    }
    return *this;
}

void DiscreteState::assign(const DiscreteState& other)
{
    *this = other;
}

std::ostream& DiscreteState::print(std::ostream& os) const
{
    return printDiscrete(os);
}

std::ostream& DiscreteState::printDiscrete(std::ostream& os) const
{
    system->printState(*this, os, nullptr);
    return os;
}

std::ostream& DiscreteState::printLocations(std::ostream& os) const
{
    system->printLocations(*this, os, nullptr);
    return os;
}

std::ostream& DiscreteState::printValues(std::ostream& os) const
{
    system->printValues(*this, os);
    return os;
}

bool DiscreteState::hasNoInvariant() const
{
    for (const Location* location : locations) {
        if (location == nullptr || !location->invariant) {
            continue;
        }
        Expression& invariant = *location->invariant;
        if (!invariant.isConstant()) {
            return false;
        }
        EvaluationContext context(nullptr, nullptr);
        if (invariant.evaluate(context) != 1) {
            return false;
        }
    }
    return true;
}

bool DiscreteState::hasUrgentOrCommitted() const
{
    for (const Location* location : locations) {
        if (location != nullptr && (location->committed || location->urgent)) {
            return true;
        }
    }
    return false;
}

bool DiscreteState::hasCommitted() const
{
    for (const Location* location : locations) {
        if (location != nullptr && location->committed) {
            return true;
        }
    }
    return false;
}

namespace {

// Same location number in a slot; an inactive slot equals only an inactive slot.
bool sameLocation(const Location* a, const Location* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return a->number == b->number;
}

}  // namespace

bool DiscreteState::operator==(const DiscreteState& other) const
{
    if (locations.size() != other.locations.size()) {
        return false;
    }
    for (size_t slot = 0; slot < locations.size(); ++slot) {
        if (!sameLocation(locations[slot], other.locations[slot])) {
            return false;
        }
    }
    if (static_cast<int32_t>(system->clocks.size()) != static_cast<int32_t>(other.system->clocks.size())) {
        return false;
    }
    if (intValues != other.intValues || doubleValues.size() != other.doubleValues.size()) {
        return false;
    }
    for (size_t i = 0; i < doubleValues.size(); ++i) {
        if (!(doubleValues[i] == other.doubleValues[i])) {
            return false;
        }
    }
    return metaValues == other.metaValues;
}
