// The extrapolation filters: bounds computed once by init, one zone call per successor.
#include "pipeline/extrapolation_filters.h"

#include "base/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <map>

namespace pipeline {

namespace {

constexpr const char* localWithDiagonals = "$Local_extrapolation_is_used_with_diagonal_constraints";
constexpr const char* lowerUpperInexact =
    "$Lower_upper_extrapolation_is_used_with_priorities_or_guarded_broadcast_receivers";

int32_t boundOf(const std::map<uint32_t, int32_t>& bounds, uint32_t clock)
{
    auto it = bounds.find(clock);
    return it != bounds.end() ? it->second : noBound;
}

int32_t largerBound(const ExtrapolationInfo& info, uint32_t clock)
{
    return std::max(boundOf(info.lower, clock), boundOf(info.upper, clock));
}

// The bounds of one location: the query's merged with the location's own. Diagonal
// constraints cannot be kept exact by the location-dependent extrapolations.
ExtrapolationInfo locationInfo(const ExtrapolationInfo& query, const Location& location)
{
    ExtrapolationInfo info;
    info.merge(query);
    info.merge(location.extrapolation);
    if (!info.differences.empty()) {
        // The user chose an extrapolation this model cannot have: refuse the query, keep the session.
        throw QueryError(localWithDiagonals);
    }
    return info;
}

// Whether a location lists clock with the larger of its bounds b: the reference clock
// only above 0, every other clock when it has a bound at all.
bool listed(uint32_t clock, int32_t b)
{
    return clock == 0 ? b > 0 : b > noBound;
}

// Raises per-clock arrays from the entries of every current location; inactive slots
// (no location) contribute nothing.
template <typename Entry, typename Raise>
void raiseFromLocations(const SymbolicState& state, const std::vector<std::vector<Entry>>& bounds, uint32_t dim,
                        Raise raise)
{
    for (const Location* location : state.locations) {
        if (location == nullptr) {
            continue;
        }
        assert(location->id < bounds.size() && "bounds are built for every location of the system");
        for (const Entry& entry : bounds[location->id]) {
            if (entry.clock < dim) {
                raise(entry);
            }
        }
    }
}

// Whether the locations of at most one static process bound each clock, none the reference
// clock, and no process is made at run time: then a slot's location alone sets the bounds
// of its clocks.
template <typename Entry>
bool ownedBySingleProcesses(const System& system, const std::vector<std::vector<Entry>>& bounds)
{
    if (!system.dynamicParts().processes.empty()) {
        return false;
    }
    constexpr size_t unowned = SIZE_MAX;
    std::vector<size_t> owner(system.layout().clocks.size() + 1, unowned);
    for (size_t slot = 0; slot < system.layout().processes.size(); ++slot) {
        for (const Location* location : system.layout().processes[slot]->locations) {
            if (location == nullptr) {
                continue;
            }
            for (const Entry& e : bounds[location->id]) {
                if (e.clock == 0 || e.clock >= owner.size() || (owner[e.clock] != unowned && owner[e.clock] != slot)) {
                    return false;
                }
                owner[e.clock] = slot;
            }
        }
    }
    return true;
}

}  // namespace

void ExtrapolationFilterBase::setProperty(const char* k, const void* value)
{
    if (auto* given = received(key::SYSTEM, k, value)) {
        system = given;
        clockCount = std::max<uint32_t>(static_cast<uint32_t>(system->layout().clocks.size()), 1);
    } else if (const auto* info = received(key::EXPRESSION_INFO, k, value)) {
        expressionInfo.lower = info->lower;
        expressionInfo.upper = info->upper;
        expressionInfo.differences = info->differences;
    }
}

bool ExtrapolationFilterBase::put(Successor* x)
{
    // Extrapolating a large zone can be abandoned (an interrupt during its closure): the
    // state goes back to its pool.
    StateHold hold(x->state);
    extrapolate(x->state, &x->state->zone);
    hold.handOver();
    return next->put(x);
}

std::unique_ptr<Connectable> ExtrapolationFilter::create(FilterConfiguration*)
{
    return std::make_unique<ExtrapolationFilter>();
}

void ExtrapolationFilter::init()
{
    assert(system != nullptr && "verifier:SYSTEM comes before init");
    ExtrapolationInfo info = expressionInfo;
    system->accept(info);
    // A clock copied into another must keep the bounds that the other is compared with; the
    // locations' bounds carry that transfer, and those of every location bound it here.
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        for (const Location* location : process->locations) {
            info.merge(location->extrapolation);
        }
    }
    maxBounds.assign(clockCount, noBound);
    for (uint32_t clock = 0; clock < clockCount; ++clock) {
        maxBounds[clock] = largerBound(info, clock);
    }
    // A difference with a hybrid clock, which the zone leaves out, is not the zone's: the
    // constraint that names it is refused where it is evaluated.
    diagonals.clear();
    for (const dbm::clock_constraint_t& difference : info.differences) {
        if (difference.i < clockCount && difference.j < clockCount) {
            diagonals.push_back(difference);
        }
    }
}

void ExtrapolationFilter::extrapolate(SymbolicState*, dbm::fed_t* zone)
{
    zone->splitExtrapolateMax(diagonals, maxBounds.data());
}

std::unique_ptr<Connectable> LocalExtrapolationFilter::create(FilterConfiguration*)
{
    return std::make_unique<LocalExtrapolationFilter>();
}

void LocalExtrapolationFilter::init()
{
    assert(system != nullptr && "verifier:SYSTEM comes before init");
    bounds.assign(system->layout().locations.size(), {});
    system->accept(*this);
    maxScratch.assign(clockCount, noBound);
}

void LocalExtrapolationFilter::visitLocation(Location& location)
{
    const ExtrapolationInfo info = locationInfo(expressionInfo, location);
    std::vector<Entry>& entries = bounds[location.id];
    entries.clear();
    for (uint32_t clock = 0; clock < clockCount; ++clock) {
        const int32_t b = largerBound(info, clock);
        if (listed(clock, b)) {
            entries.push_back({clock, b});
        }
    }
}

void LocalExtrapolationFilter::extrapolate(SymbolicState* state, dbm::fed_t* zone)
{
    const uint32_t dim = zone->getDimension();
    maxScratch.assign(dim, noBound);
    maxScratch[0] = 0;
    raiseFromLocations(*state, bounds, dim,
                       [&](const Entry& e) { maxScratch[e.clock] = std::max(maxScratch[e.clock], e.bound); });
    zone->extrapolateDiagMax(maxScratch.data());
}

std::unique_ptr<Connectable> LULocalExtrapolationFilter::create(FilterConfiguration*)
{
    return std::make_unique<LULocalExtrapolationFilter>();
}

void LULocalExtrapolationFilter::setProperty(const char* k, const void* value)
{
    if (const auto* lowerUpper = received(key::EXTRAPOLATE_LU, k, value)) {
        useLowerUpper = *lowerUpper;
    } else {
        ExtrapolationFilterBase::setProperty(k, value);
    }
}

void LULocalExtrapolationFilter::init()
{
    assert(system != nullptr && "verifier:SYSTEM comes before init");
    bounds.assign(system->layout().locations.size(), {});
    system->accept(*this);
    lowerScratch.assign(clockCount, noBound);
    upperScratch.assign(clockCount, noBound);
    filled = false;
    ownedClocks = ownedBySingleProcesses(*system, bounds);
    if (useLowerUpper) {
        // The user chose an extrapolation that may add states to this model: an answer would
        // look exact where it is not. Refuse the query, keep the session.
        if (system->features().lowerUpperInexact()) {
            throw QueryError(lowerUpperInexact);
        }
        prepareOwnedWrites();
        return;
    }
    // Plain maximal constants for every clock but global time, whose lower and upper
    // bounds stay apart.
    const auto timeClock = static_cast<uint32_t>(system->layout().timeClock);
    for (std::vector<Entry>& entries : bounds) {
        for (Entry& e : entries) {
            if (e.clock != timeClock) {
                e.lower = e.upper = std::max(e.lower, e.upper);
            }
        }
    }
    prepareOwnedWrites();
}

void LULocalExtrapolationFilter::prepareOwnedWrites()
{
    writes.clear();
    writeBegin.assign(bounds.size() + 1, 0);
    emptyBegin.assign(1, 0);
    if (!ownedClocks) {
        return;
    }
    // Each location belongs to one process (its id to one slot): the entries go in the
    // order of the ids, the clocks of a process in increasing order.
    std::vector<std::vector<Entry>> byLocation(bounds.size());
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        std::vector<uint32_t> clocks;
        for (const Location* location : process->locations) {
            if (location != nullptr) {
                for (const Entry& e : bounds[location->id]) {
                    clocks.push_back(e.clock);
                }
            }
        }
        std::sort(clocks.begin(), clocks.end());
        clocks.erase(std::unique(clocks.begin(), clocks.end()), clocks.end());
        for (const Location* location : process->locations) {
            if (location == nullptr) {
                continue;
            }
            std::vector<Entry>& out = byLocation[location->id];
            for (const uint32_t clock : clocks) {
                Entry w{clock, noBound, noBound};
                for (const Entry& e : bounds[location->id]) {
                    if (e.clock == clock) {
                        w.lower = std::max(noBound, e.lower);
                        w.upper = std::max(noBound, e.upper);
                    }
                }
                out.push_back(w);
            }
        }
        for (const uint32_t clock : clocks) {
            writes.push_back({clock, noBound, noBound});
        }
        emptyBegin.push_back(static_cast<uint32_t>(writes.size()));
    }
    for (size_t id = 0; id < byLocation.size(); ++id) {
        writeBegin[id] = static_cast<uint32_t>(writes.size());
        writes.insert(writes.end(), byLocation[id].begin(), byLocation[id].end());
    }
    writeBegin[byLocation.size()] = static_cast<uint32_t>(writes.size());
}

void LULocalExtrapolationFilter::visitLocation(Location& location)
{
    const ExtrapolationInfo info = locationInfo(expressionInfo, location);
    std::vector<Entry>& entries = bounds[location.id];
    entries.clear();
    for (uint32_t clock = 0; clock < clockCount; ++clock) {
        if (listed(clock, largerBound(info, clock))) {
            entries.push_back({clock, boundOf(info.lower, clock), boundOf(info.upper, clock)});
        }
    }
}

void LULocalExtrapolationFilter::fillBounds(const SymbolicState& state, uint32_t dim)
{
    // Resized only when the dimension changes, then filled in place through plain pointers
    // (a few dozen clocks at most in common models).
    if (lowerScratch.size() != dim) {
        lowerScratch.resize(dim);
        upperScratch.resize(dim);
    }
    int32_t* const lower = lowerScratch.data();
    int32_t* const upper = upperScratch.data();
    for (uint32_t c = 0; c < dim; ++c) {
        lower[c] = noBound;
        upper[c] = noBound;
    }
    lower[0] = 0;
    upper[0] = 0;
    raiseFromLocations(state, bounds, dim, [lower, upper](const Entry& e) {
        lower[e.clock] = std::max(lower[e.clock], e.lower);
        upper[e.clock] = std::max(upper[e.clock], e.upper);
    });
    if (ownedClocks) {
        filledLocations.assign(state.locations.begin(), state.locations.end());
        filled = true;
    }
}

void LULocalExtrapolationFilter::updateOwnedBounds(const SymbolicState& state)
{
    // Only the slot's own locations bound its clocks: its new location writes every one of
    // them, its bound or none.
    const auto dim = static_cast<uint32_t>(lowerScratch.size());
    int32_t* const lower = lowerScratch.data();
    int32_t* const upper = upperScratch.data();
    const Location* const* now = state.locations.data();
    const Location** last = filledLocations.data();
    const Entry* const entries = writes.data();
    const uint32_t* const begin = writeBegin.data();
    for (size_t slot = 0, slots = filledLocations.size(); slot < slots; ++slot) {
        const Location* const location = now[slot];
        if (location == last[slot]) {
            continue;
        }
        last[slot] = location;
        assert(location != nullptr || slot + 1 < emptyBegin.size());
        const uint32_t* const range = location != nullptr ? begin + location->id : emptyBegin.data() + slot;
        for (const Entry *e = entries + range[0], *end = entries + range[1]; e != end; ++e) {
            if (e->clock < dim) {
                lower[e->clock] = e->lower;
                upper[e->clock] = e->upper;
            }
        }
    }
}

void LULocalExtrapolationFilter::extrapolate(SymbolicState* state, dbm::fed_t* zone)
{
    const uint32_t dim = zone->getDimension();
    if (ownedClocks && filled && lowerScratch.size() == dim && filledLocations.size() == state->locations.size()) {
        updateOwnedBounds(*state);
    } else {
        fillBounds(*state, dim);
    }
    zone->extrapolateDiagLU(lowerScratch.data(), upperScratch.data());
}

}  // namespace pipeline
