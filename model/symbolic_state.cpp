// Symbolic states: the per-system pool, copies, relation with costs, delay with stopped
// clocks, the clock operations on the zone and the zone texts. The step back lives with
// its context in symbolic_eval_context.cpp.
#include "model/symbolic_state.h"

#include "model/edge.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/system.h"
#include "model/system_clock_accessor.h"
#include "model/transition.h"
#include "model/variable.h"
#include "zones/internal/small_buffer.h"
#include "zones/touched_set.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <sstream>

namespace {

SymbolicState::CostFunction costFunction = nullptr;

// The largest clock value the zone library represents (its infinite bound, halved).
constexpr double kLargestClockValue = 1073741823.0;

template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Copies a vector into one of the same size in place: a pooled state keeps its vectors' room
// and size, so a clone's copies (a search makes one per successor but the last) take no
// assignment call and no check of room.
template <class T>
[[gnu::always_inline]] inline void copyInto(std::vector<T>& to, const std::vector<T>& from)
{
    if (to.size() == from.size()) {
        if (&to != &from && !from.empty()) {
            std::memcpy(to.data(), from.data(), from.size() * sizeof(T));
        }
    } else {
        to = from;
    }
}

}  // namespace

SymbolicState::SymbolicState(System& system)
    : DiscreteState(system), zone(static_cast<uint32_t>(system.layout().clocks.size()))
{
}

SymbolicState* SymbolicState::allocate(System& system)
{
    if (!system.statePool.empty()) {
        SymbolicState* state = system.statePool.back();
        system.statePool.pop_back();
        // A pooled state must not carry its last life's step or flags into a new one: a stale
        // trace index could link a trace into a cycle.
        state->traceIndex = -1;
        state->storeMark = 0;
        state->poCounter = 0;
        state->forgetInternedIntegers();
        return state;
    }
    // Room in the pool for the state's return first: release runs in destructors, also while
    // a std::bad_alloc unwinds, and must not allocate. Then the slot (amortised growth; an
    // exhausted vector throws before the state exists).
    if (system.statePool.capacity() <= system.allocatedStates.size()) {
        system.statePool.reserve(2 * system.allocatedStates.size() + 16);
    }
    system.allocatedStates.push_back(nullptr);
    auto* state = new SymbolicState(system);
    system.allocatedStates.back() = state;
    return state;
}

void SymbolicState::release()
{
    gameData.clear();
    system->statePool.push_back(this);
}

SymbolicState* SymbolicState::clone() const
{
    SymbolicState* copy = allocate(*system);
    *copy = *this;
    return copy;
}

SymbolicState& SymbolicState::operator=(const SymbolicState& other)
{
    if (this != &other) {
        zone = other.zone;
        other.copyDiscreteTo(*this);
    }
    return *this;
}

void SymbolicState::copyDiscreteTo(SymbolicState& target) const
{
    copyInto(target.locations, locations);
    copyInto(target.intValues, intValues);
    target.internedIntegers = internedIntegers;
    copyInto(target.metaValues, metaValues);
    target.traceIndex = traceIndex;
    target.storeMark = storeMark;
    target.poCounter = poCounter;
    target.gameData = gameData;
}

SymbolicState* SymbolicState::cloneDiscrete() const
{
    SymbolicState* copy = allocate(*system);
    copyDiscreteTo(*copy);
    return copy;
}

SymbolicState* SymbolicState::cloneSharingZone() const
{
    SymbolicState* copy = cloneDiscrete();
    copy->zone = zone;
    return copy;
}

bool SymbolicState::discreteEquals(const SymbolicState& other) const
{
    return sameBytes(locations, other.locations) && sameBytes(intValues, other.intValues);
}

dbm::relation_t SymbolicState::relation(const SymbolicState& other) const
{
    if (!discreteEquals(other)) {
        return dbm::relation_different;
    }
    const dbm::relation_t r = zone.relation(other.zone);
    if (r > dbm::relation_equal) {
        throw Bug("Strange result from relation");
    }
    if (costFunction == nullptr) {
        return r;
    }
    const int32_t mine = getCost();
    const int32_t theirs = other.getCost();
    switch (r) {
    case dbm::relation_superset: return theirs >= mine ? dbm::relation_superset : dbm::relation_different;
    case dbm::relation_subset: return mine >= theirs ? dbm::relation_subset : dbm::relation_different;
    case dbm::relation_equal:
        if (mine > theirs) {
            return dbm::relation_subset;
        }
        return theirs > mine ? dbm::relation_superset : dbm::relation_equal;
    default: return dbm::relation_different;
    }
}

void SymbolicState::delay()
{
    if (!system->features().hasClockRates) {
        zone.delay();
        return;
    }
    const uint32_t words = dbm::touchedWords(static_cast<uint32_t>(system->layout().clocks.size()));
    // The stopped set, then the defined set.
    dbm::internal::small_buffer<uint32_t, 16> bits(2 * size_t{words});
    SymbolicEvalContext context(this);
    if (system->computeStoppedClocks(context, bits.data())) {
        system->noteStopwatches();
        zone.delayStopped(bits.data());
    } else {
        zone.delay();
    }
}

bool SymbolicState::avoidsLoopEntries(const Transition& transition) const
{
    if (transition.edges[0] == nullptr) {
        return false;
    }
    for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
        const Location* location = locations[static_cast<size_t>((*edge)->process->number)];
        if (location != nullptr && location->loopEntry) {
            return false;
        }
    }
    return true;
}

std::ostream& SymbolicState::print(std::ostream& os) const
{
    printDiscrete(os);
    const SystemClockAccessor clocks(*system, const_cast<SymbolicState*>(this));
    return os << zone.toString(clocks) << "\n";
}

std::ostream& SymbolicState::printVerbose(std::ostream& os) const
{
    printLocations(os);
    if (!system->layout().stateVariables.empty()) {
        os << "\n";
        printValues(os);
    }
    // Beyond the reference clock and the global-time clock.
    if (system->layout().clocks.size() > 2) {
        os << "\n";
        printZone(os);
    }
    return os;
}

std::ostream& SymbolicState::printZone(std::ostream& os) const
{
    const auto timeClock = static_cast<uint32_t>(system->layout().timeClock);
    const auto name = [this](uint32_t clock) -> const std::string& {
        return system->layout().clocks[clock]->name.ownText();
    };
    const bool several = zone.size() > 1;
    bool firstMember = true;
    for (const dbm::zone_t& member : zone) {
        os << (firstMember ? "" : " or ") << (several ? "(" : "");
        firstMember = false;
        const uint32_t dim = member.getDimension();
        bool firstConstraint = true;
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                const dbm::raw_bound_t raw = member(i, j);
                if (i == j || i == timeClock || j == timeClock || dbm::isInfinite(raw)) {
                    continue;
                }
                // The trivial x >= 0.
                if (i == 0 && raw == dbm::kLeZero) {
                    continue;
                }
                os << (firstConstraint ? "" : " and ");
                firstConstraint = false;
                const char* strictText = dbm::isStrict(raw) ? "" : "=";
                if (i != 0) {
                    os << name(i);
                    if (j != 0) {
                        os << "-" << name(j);
                    }
                    os << "<" << strictText << dbm::constantOf(raw);
                } else {
                    os << name(j) << ">" << strictText << -dbm::constantOf(raw);
                }
            }
        }
        os << (several ? ")" : "");
    }
    return os;
}

void SymbolicState::setCostFunction(CostFunction function)
{
    costFunction = function;
}

SymbolicState::CostFunction SymbolicState::getCostFunction()
{
    return costFunction;
}

int32_t SymbolicState::getCost() const
{
    return costFunction != nullptr ? costFunction(*this) : 0;
}

bool SymbolicState::isZoneClock(uint32_t clock) const
{
    return clock != 0 && clock < system->layout().clocks.size();
}

void SymbolicState::requireZoneClocks(uint32_t i, uint32_t j) const
{
    const uint32_t dimension = zone.getDimension();
    if (i < dimension && j < dimension) [[likely]] {
        return;
    }
    // A hybrid clock is left out of the zone: its value is real and runs at rates a zone
    // cannot follow, so a constraint on it is a fault of the model for symbolic methods,
    // refused without a position for the evaluation that called to place it.
    for (const uint32_t clock : {i, j}) {
        for (const ClockVariable* hybrid : system->layout().hybridClocks) {
            if (clock >= dimension && hybrid->number >= 0 && static_cast<uint32_t>(hybrid->number) == clock) {
                throw SymbolicEvaluationError("When using symbolic methods hybrid clocks cannot be used in "
                                              "clock-guards or clock-invariants:\nclock " +
                                                  hybrid->getName() + " is not part of the zone.",
                                              QORL::position_t(), hybrid->getName(), -1);
            }
        }
    }
    // Any other clock past the zone (a clock of a process created at run time, which only
    // concrete states hold) would be read from beyond the matrix.
    throw Bug("A clock constraint of a symbolic state names a clock outside its zone");
}

bool SymbolicState::tighten(const dbm::clock_constraint_t* constraints, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        requireZoneClocks(constraints[k].i, constraints[k].j);
    }
    return zone.constrainN(constraints, count);
}

bool SymbolicState::tightenDouble(uint32_t, uint32_t, bool, const QORL::position_t*, double)
{
    throw Bug("SymbolicState::tightenDouble should never be called");
}

bool SymbolicState::satisfies(uint32_t i, uint32_t j, int32_t rawBound)
{
    requireZoneClocks(i, j);
    return zone.satisfies(i, j, rawBound);
}

bool SymbolicState::satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound)
{
    if (bound != kLargestClockValue) {
        throw Bug("SymbolicState::satisfiesDouble should never be called");
    }
    return satisfies(i, j, strict ? dbm::kInfinity : dbm::kInfinity | 1);
}

void SymbolicState::assignValue(uint32_t clock, int32_t value)
{
    if (isZoneClock(clock)) {
        zone.assignValue(clock, value);
    }
}

void SymbolicState::assignClock(uint32_t clock, uint32_t source)
{
    if (source == 0) {
        assignValue(clock, 0);
    } else if (isZoneClock(clock) && isZoneClock(source)) {
        zone.assignClock(clock, source);
    }
}

void SymbolicState::assignValueDouble(uint32_t clock, const QORL::position_t* where, double value)
{
    if (value >= 0.0 && value <= kLargestClockValue && std::trunc(value) == value) {
        assignValue(clock, static_cast<int32_t>(value));
        return;
    }
    const std::string name = system->clockName(clock);
    std::ostringstream message;
    message << "Symbolic methods cannot use values other than integers.\n"
            << "SymbolicState: clock: " << name << " attempted set to " << value;
    throw SymbolicEvaluationError(message.str(), where != nullptr ? *where : QORL::position_t(), name, -1);
}

double SymbolicState::getClockValue(uint32_t, const QORL::position_t*)
{
    throw Bug("Clock value is not available in symbolic state");
}

ZoneConstraints::ZoneConstraints(const dbm::zone_t& zone, bool minimalOnly) : zone(&zone), minimalOnly(minimalOnly)
{
    if (minimalOnly) {
        size_t count = 0;
        const uint32_t* graph = zone.getData()->minimalGraph(count);
        bits.assign(graph, graph + (size_t{entries()} + 31) / 32);
    }
}

uint32_t ZoneConstraints::entries() const
{
    const uint32_t dim = zone->getDimension();
    return dim * dim;
}

uint32_t ZoneConstraints::nextListed(uint32_t position) const
{
    const uint32_t end = entries();
    if (minimalOnly) {
        while (position < end && !dbm::isTouched(bits.data(), position)) {
            ++position;
        }
    }
    return position;
}

ZoneConstraints::iterator ZoneConstraints::begin() const
{
    return iterator(this, nextListed(0));
}

ZoneConstraints::iterator ZoneConstraints::end() const
{
    return iterator(this, entries());
}

ZoneConstraints::iterator& ZoneConstraints::iterator::operator++()
{
    position = view->nextListed(position + 1);
    return *this;
}

ZoneConstraints::Entry ZoneConstraints::iterator::operator*() const
{
    const uint32_t dim = view->zone->getDimension();
    const uint32_t i = position / dim;
    const uint32_t j = position % dim;
    return Entry{i, j, (*view->zone)(i, j) ^ 1};
}
