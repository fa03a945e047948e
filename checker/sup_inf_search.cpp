// The runner of sup and inf queries. A clock whose value is asked for cannot be extrapolated
// at the model's constants, and left unbounded its zones never repeat once it can grow
// without end. So each such clock is extrapolated at a finite bound B, above every constant of
// the model and the query: the search's value is then exact up to B. A sup beyond B is decided
// by UnboundedClockSearch, always at the first B (its answer holds for every bound above the
// constants): unbounded (the "∞" of the result text), or finite, and then B doubles and the
// search runs again until the value is below it; an inf beyond B doubles B too. The search
// for an unbounded clock gets a small budget at first, so that a finite value far above the
// constants is found by doubling B before a large graph is built; the budget doubles with B,
// and a graph that cannot tell within the largest is a QueryError.
//
// Every search runs to its end: a search that stopped once every value met the end of its
// range would leave unexplored the states where the model meets a run-time error, which the
// other queries report.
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
#include <limits>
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
// A record's stop value that no value meets (short of the extremes of int32), so that a
// search never ends early: the sup's upper end, the inf's lower end.
constexpr int32_t supNeverMet = std::numeric_limits<int32_t>::max();
constexpr int32_t infNeverMet = std::numeric_limits<int32_t>::min();
// The budget of the first search for an unbounded clock, in zones; it doubles with each round
// up to UnboundedClockSearch::largestBudget.
constexpr size_t firstUnboundedClockZones = size_t{1} << 14;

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
    const std::vector<pipeline::SupInfRecord> initial = supInfRecords;
    // The records a search moves: their stop values are never met.
    std::vector<pipeline::SupInfRecord> searched = initial;
    for (pipeline::SupInfRecord& record : searched) {
        (sup ? record.upper : record.lower) = sup ? supNeverMet : infNeverMet;
    }
    // The records as the result text reads them: the stop values as compiled.
    const auto answer = [&](std::vector<pipeline::SupInfRecord> found) {
        for (size_t i = 0; i < found.size(); ++i) {
            (sup ? found[i].upper : found[i].lower) = sup ? initial[i].upper : initial[i].lower;
        }
        supInfRecords = std::move(found);
    };

    // The records whose value is a clock, with its sup/inf expression.
    std::vector<std::pair<size_t, std::shared_ptr<ClockSupExpr>>> clocks;
    for (size_t i = 0; i < supInfRecords.size(); ++i) {
        if (auto value = std::dynamic_pointer_cast<ClockSupExpr>(job->getCompiled(i + 1))) {
            clocks.emplace_back(i, std::move(value));
        }
    }
    // Without extrapolation (the option) nothing is abstracted, bound or not.
    if (clocks.empty() || options.extrapolation == Extrapolation::NONE) {
        supInfRecords = searched;
        const CheckResult result = checkReachability(true);
        answer(supInfRecords);
        return result;
    }

    const int32_t firstBound = std::min(largestBound, largestConstant(queryBounds, *system) + 1);
    int32_t bound = firstBound;
    size_t zones = firstUnboundedClockZones;
    std::vector<pipeline::SupInfRecord> decided = searched;
    std::vector<bool> open(initial.size(), false);
    // Whether UnboundedClockSearch found the clock's sup finite: then only its value is sought.
    std::vector<bool> finite(initial.size(), false);
    for (const auto& [i, value] : clocks) open[i] = true;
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
        supInfRecords = searched;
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
            if (sup && !finite[i]) {
                const std::optional<bool> unbounded = clockUnbounded(*value, firstBound, i, zones);
                if (unbounded == true) {
                    decided[i] = found;
                    decided[i].lower = unboundedRaw;
                    open[i] = false;
                    continue;
                }
                finite[i] = unbounded.has_value();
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
            answer(decided);
            return result;
        }
        bound = bound > largestBound / 2 ? largestBound : 2 * bound;
        zones = std::min(UnboundedClockSearch::largestBudget, 2 * zones);
    }
}

std::optional<bool> ModelChecker::clockUnbounded(const ClockSupExpr& value, int32_t bound, size_t record, size_t zones)
{
    const std::shared_ptr<pipeline::StrategyInterface> strategy = findStrategy(*job);
    std::optional<bool> unbounded = false;
    value.getClocks().forEach([&](int32_t c) {
        if (unbounded != false) return;
        UnboundedClockSearch search(filterConfiguration, *system, *job, strategy.get(), stopReason, zones);
        unbounded = search.unbounded(startingState(), job->getCompiled(0), value.value, static_cast<uint32_t>(c), bound,
                                     extrapolationInfo, hasDifferenceConstraints || !queryBounds.differences.empty());
        if (!unbounded && zones == UnboundedClockSearch::largestBudget) {
            throw pipeline::QueryError(
                undecidedText(job->query.formula[1][static_cast<uint32_t>(record)].toString(), search.zones()));
        }
    });
    return unbounded;
}

}  // namespace checker
