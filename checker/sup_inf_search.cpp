// The runner of sup and inf queries. A clock whose value is asked for cannot be extrapolated
// at the model's constants, and left unbounded its zones never repeat once it can grow
// without end. So each such clock is extrapolated at a finite bound B, above every constant of
// the model and the query: the search's value is then exact up to B. A sup beyond B is decided
// by UnboundedClockSearch, always at the first B (its answer holds for every bound above the
// constants): unbounded (the "∞" of the result text), or finite, and then B doubles and the
// search runs again until the value is below it; an inf beyond B doubles B too. The search
// for an unbounded clock gets a small budget at first, so that a finite value far above the
// constants is found by doubling B before a large graph is built; the budget doubles with B,
// and a graph that cannot tell within the largest is a QueryError. A clock that only time
// moves (the model names it nowhere, nor does the condition) is judged without its own
// bound: see UnboundedClockSearch.
//
// Every search runs to its end: a search that stopped once every value met the end of its
// range would leave unexplored the states where the model meets a run-time error, which the
// other queries report.
#include "checker/model_checker.h"

#include "checker/unbounded_clock.h"
#include "model/clock_value_expressions.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "modeldoc/expression.h"
#include "modeldoc/instance.h"
#include "modeldoc/kind.h"
#include "modeldoc/statement.h"
#include "modeldoc/statement_visitor.h"
#include "modeldoc/system_visitor.h"
#include "modeldoc/template.h"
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

// Whether the expression names the symbol anywhere.
bool names(const QORL::expression_t& e, const QORL::symbol_t& symbol)
{
    if (e.empty()) return false;
    if (e.getKind() == QORL::IDENTIFIER && e.getSymbol() == symbol) return true;
    for (uint32_t i = 0; i < e.getSize(); ++i) {
        if (names(e[i], symbol)) return true;
    }
    return false;
}

// Every expression of a function body.
class BodyMentions : public QORL::ExpressionVisitor
{
public:
    explicit BodyMentions(const QORL::symbol_t& symbol) : symbol(symbol) {}
    bool found = false;
    void visitExpression(QORL::expression_t expression) override { found = found || names(expression, symbol); }

private:
    const QORL::symbol_t& symbol;
};

// Whether the model names the symbol anywhere: an initialiser, an invariant or rate, a
// label of an edge, a function body, an argument of an instance.
class ModelMentions : public QORL::SystemVisitor
{
public:
    explicit ModelMentions(const QORL::symbol_t& symbol) : symbol(symbol) {}
    bool found = false;

    void visitVariable(QORL::variable_t& variable) override { see(variable.init); }
    void visitLocation(QORL::location_t& location) override
    {
        see(location.invariant);
        see(location.exponentialRate);
        see(location.costRate);
    }
    void visitEdge(QORL::edge_t& edge) override
    {
        for (const QORL::expression_t* e : {&edge.guard, &edge.assign, &edge.sync, &edge.prob}) see(*e);
    }
    void visitFunction(QORL::function_t& function) override
    {
        for (QORL::variable_t& local : function.variables) see(local.init);
        if (function.body == nullptr) return;
        BodyMentions body(symbol);
        function.body->accept(&body);
        found = found || body.found;
    }
    void visitInstance(QORL::instance_t& instance) override { seeArguments(instance); }
    void visitProcess(QORL::instance_t& process) override { seeArguments(process); }
    bool visitTemplateBegin(QORL::template_t& t) override
    {
        seeArguments(t);
        return true;
    }

private:
    void see(const QORL::expression_t& e) { found = found || names(e, symbol); }
    void seeArguments(const QORL::instance_t& instance)
    {
        for (const auto& [parameter, argument] : instance.mapping) see(argument);
    }

    const QORL::symbol_t& symbol;
};

// Whether the sup's value expression `value` of the query is a clock that only time moves:
// a clock that the model names nowhere (no guard, invariant or rate reads it, no update sets
// it, no process takes it as an argument) and the query's condition does not name. Its value
// is its initial one plus the time passed, so it grows without bound exactly where the
// states of the condition are reached at times without bound.
bool onlyTimeMoves(QORL::Document& document, const QORL::expression_t& query, uint32_t value)
{
    const QORL::expression_t& clock = query[1][value];
    if (clock.getKind() != QORL::IDENTIFIER) return false;
    const QORL::symbol_t symbol = clock.getSymbol();
    if (names(query[0], symbol)) return false;
    ModelMentions mentions(symbol);
    document.accept(mentions);
    return !mentions.found;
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
    // Without extrapolation nothing is abstracted, bound or not.
    if (clocks.empty() || plan.extrapolation == Extrapolation::NONE) {
        supInfRecords = searched;
        const CheckResult result = checkReachability(true);
        answer(supInfRecords);
        return result;
    }

    // The query's bounds, each clock value's raised to the bound of the round.
    ExtrapolationInfo bounds = plan.bounds;
    const int32_t firstBound = std::min(largestBound, largestConstant(bounds, *system) + 1);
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
                bounds.lower[static_cast<uint32_t>(c)] = bound;
                bounds.upper[static_cast<uint32_t>(c)] = bound;
            });
        }
        rebuildRoot(bounds, false);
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
                const std::optional<bool> unbounded = clockUnbounded(*value, firstBound, i, zones, bounds);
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

std::optional<bool> ModelChecker::clockUnbounded(const ClockSupExpr& value, int32_t bound, size_t record, size_t zones,
                                                 const ExtrapolationInfo& bounds)
{
    const std::shared_ptr<pipeline::StrategyInterface> strategy = findStrategy(*job);
    std::optional<bool> unbounded = false;
    const bool timeAlone = onlyTimeMoves(document, job->query.formula, static_cast<uint32_t>(record));
    value.getClocks().forEach([&](int32_t c) {
        if (unbounded != false) return;
        // A clock that only time moves is left out of the zones: its bound goes from the
        // query's bounds, and from the locations' ones computed from them, for this search.
        const auto restore = [&] {
            if (timeAlone) computeExtrapolationBounds(bounds, false);
        };
        if (timeAlone) {
            ExtrapolationInfo without = bounds;
            without.lower.erase(static_cast<uint32_t>(c));
            without.upper.erase(static_cast<uint32_t>(c));
            computeExtrapolationBounds(without, false);
        }
        UnboundedClockSearch search(filterConfiguration, *system, *job, strategy.get(), stopReason, zones);
        try {
            unbounded = search.unbounded(startingState(), job->getCompiled(0), value.value, static_cast<uint32_t>(c),
                                         bound, extrapolationInfo, plan.differenceConstraints, timeAlone);
        } catch (...) {
            restore();
            throw;
        }
        restore();
        if (!unbounded && zones == UnboundedClockSearch::largestBudget) {
            throw pipeline::QueryError(
                undecidedText(job->query.formula[1][static_cast<uint32_t>(record)].toString(), search.zones()));
        }
    });
    return unbounded;
}

}  // namespace checker
