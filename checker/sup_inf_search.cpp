// The runner of sup and inf queries over clocks. A clock whose value is asked for cannot be
// extrapolated at the model's constants, and left unbounded its zones never repeat once it
// can grow without end. So each such clock is extrapolated at a finite bound B, at least every
// constant of the model and the query: the search's value is then exact up to B. A value
// beyond B is decided for a sup by UnboundedClockSearch (unbounded, the "∞" of the result
// text), otherwise B doubles and the search runs again; an inf beyond B doubles B too. Every
// search ends, so the query does: the search for an unbounded clock gets a budget of zones
// that doubles with B, and one that cannot tell within the largest budget is a QueryError.
#include "checker/model_checker.h"

#include "checker/unbounded_clock.h"
#include "model/clock_value_expressions.h"
#include "model/system.h"
#include "modeldoc/expression.h"
#include "modeldoc/kind.h"
#include "pipeline/errors.h"
#include "pipeline/strategy_interface.h"
#include "query/property_type.h"
#include "zones/bound.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace checker {

namespace {

// The largest bound a clock constant may have (plus infinity is 1073741823).
constexpr int32_t largestBound = 1073741822;
// The encoded bound of a sup record that passed every bound: "< infinity".
constexpr int32_t unboundedRaw = 2147483646;
// The zones the search for an unbounded clock may hold (each kept apart, with its steps): at
// first, and at most. The first searches give up early, so that a finite value far above
// the model's constants is found by doubling the bound before a large graph is built; each
// round doubles what the next may hold.
constexpr size_t firstUnboundedClockZones = size_t{1} << 14;
constexpr size_t maxUnboundedClockZones = size_t{1} << 20;

// The largest constant any clock is compared with in the query (leaving out the plus infinity
// of the clocks whose value it asks for) and in the model.
int32_t largestConstant(const ExtrapolationInfo& query, System& system)
{
    ExtrapolationInfo info = query;
    for (auto* bounds : {&info.lower, &info.upper}) {
        std::erase_if(*bounds, [](const auto& entry) { return entry.second > largestBound; });
    }
    system.accept(info);
    int32_t largest = 0;
    for (const auto* bounds : {&info.lower, &info.upper}) {
        for (const auto& [clock, bound] : *bounds) largest = std::max(largest, bound);
    }
    for (const dbm::clock_constraint_t& difference : info.differences) {
        const int64_t constant = std::abs(int64_t{difference.value >> 1}) + 1;
        largest = static_cast<int32_t>(std::min<int64_t>(largestBound, std::max<int64_t>(largest, constant)));
    }
    return largest;
}

std::string undecidedText(const std::string& value, size_t zones)
{
    return "Whether " + value + " grows without bound could not be decided within " + std::to_string(zones) + " zones.";
}

}  // namespace

ModelChecker::CheckResult ModelChecker::checkSupInf()
{
    const bool sup = job->query.type == PT_SUP;
    // The records whose value is a clock, with its sup/inf expression.
    std::vector<std::pair<size_t, std::shared_ptr<ClockSupExpr>>> clocks;
    for (size_t i = 0; i < supInfRecords.size(); ++i) {
        if (auto value = std::dynamic_pointer_cast<ClockSupExpr>(job->getCompiled(i + 1))) {
            clocks.emplace_back(i, std::move(value));
        }
    }
    // Without extrapolation (the option) nothing is abstracted, bound or not.
    if (clocks.empty() || options.extrapolation == Extrapolation::NONE) return checkReachability(true);

    int32_t bound = std::min(largestBound, largestConstant(queryBounds, *system) + 1);

    const std::vector<pipeline::SupInfRecord> initial = supInfRecords;
    std::vector<pipeline::SupInfRecord> decided = initial;
    std::vector<bool> open(initial.size(), false);
    for (const auto& [i, value] : clocks) open[i] = true;
    size_t zones = firstUnboundedClockZones;
    for (;;) {
        // Whatever bound the query's condition gave the clock (a difference such as y - x >= 1
        // gives y 1), the clock's bound is B: below it the condition's states would be widened
        // beyond what the model reaches.
        for (const auto& [i, value] : clocks) {
            value->getClocks().forEach([&](int32_t c) {
                queryBounds.lower[static_cast<uint32_t>(c)] = bound;
                queryBounds.upper[static_cast<uint32_t>(c)] = bound;
            });
        }
        rebuildRoot(false);
        supInfRecords = initial;
        const CheckResult result = checkReachability(true);

        bool settled = true;
        for (const auto& [i, value] : clocks) {
            if (!open[i]) continue;
            const pipeline::SupInfRecord& found = supInfRecords[i];
            // A sup's value up to the bound is exact; an inf's below it is.
            const bool exact = !found.found || (sup ? found.lower <= dbm::boundLE(bound) : (found.upper >> 1) < bound);
            if (exact || bound == largestBound) {
                decided[i] = found;
                open[i] = false;
                continue;
            }
            if (sup) {
                const std::optional<bool> unbounded = clockUnbounded(*value, bound, zones);
                if (!unbounded && zones == maxUnboundedClockZones) {
                    throw pipeline::QueryError(
                        undecidedText(job->query.formula[1][static_cast<uint32_t>(i)].toString(), zones));
                }
                if (unbounded.value_or(false)) {
                    decided[i] = found;
                    decided[i].lower = unboundedRaw;
                    open[i] = false;
                    continue;
                }
            }
            settled = false;
        }
        if (settled) {
            // The values of the other records are those of every search.
            for (size_t i = 0; i < decided.size(); ++i) {
                if (std::none_of(clocks.begin(), clocks.end(), [i](const auto& c) { return c.first == i; })) {
                    decided[i] = supInfRecords[i];
                }
            }
            supInfRecords = decided;
            return result;
        }
        bound = bound > largestBound / 2 ? largestBound : 2 * bound;
        zones = std::min(maxUnboundedClockZones, 2 * zones);
    }
}

std::optional<bool> ModelChecker::clockUnbounded(const ClockSupExpr& value, int32_t bound, size_t zones)
{
    // Where clocks stop, time passing tells nothing of the clock; the search over-approximates
    // such models anyway (the verdict says "maybe").
    if (system->usesStopwatches) return true;
    const std::shared_ptr<pipeline::StrategyInterface> strategy = findStrategy(*job);
    std::optional<bool> unbounded = false;
    value.getClocks().forEach([&](int32_t c) {
        if (unbounded != false) return;
        UnboundedClockSearch search(filterConfiguration, *system, *job, strategy.get(), stopReason, zones);
        unbounded = search.unbounded(startingState(), job->getCompiled(0), value.value, static_cast<uint32_t>(c), bound,
                                     extrapolationInfo);
    });
    return unbounded;
}

}  // namespace checker
