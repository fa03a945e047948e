// The probability comparison checker: its configuration, the dispatch on the two bounds and
// its procedure, once per pair of bound kinds.
#include "smc/proba_compare_checker.h"

#include "model/exceptions.h"
#include "modeldoc/kind.h"
#include "pipeline/keys.h"
#include "smc/bounded_run_controller.h"
#include "smc/goal_in_delay.h"

#include <cassert>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace smc {

namespace {

// How many points a comparison without --histogram-bar-width or --histogram-bar-count has.
constexpr int32_t DEFAULT_POINTS = 200;

// "The option --name gives the comparison n points; it needs 1 to 1048576.": a point count
// that would be refused, not converted.
std::string pointCountText(const char* option, double count)
{
    std::ostringstream text;
    // Six digits, the stream's default, would show 1048577 as 1.04858e+06; with 15 the refused
    // count is printed in full.
    text << std::setprecision(15) << "The option --" << option << " gives the comparison " << count
         << " points; it needs 1 to " << MAX_COMPARISON_POINTS << ".";
    return text.str();
}

}  // namespace

// Whether the run satisfies its formula up to x: an eventually-formula reached by x; an
// always-formula not broken before x (the run ends where its predicate, the negation,
// holds).
bool ProbaCompareChecker::holdsUpTo(bool box, const RunEnd& run, double x)
{
    // For a run that reached its predicate at 7, an always-formula holds at x = 5 (5 < 7) but no
    // longer at 7, while an eventually-formula fails at 5 and holds from 7 on. A run that never
    // reached it gives the same answer at every x: true for the always-formula, false for the
    // other.
    return box ? run.outcome || x < run.end : run.outcome && x >= run.end;
}

// What one formula of the comparison needs for its runs. compare makes two of these once and
// reuses them for each pair, so runOnce reads a run's result from the controller before the next
// run on that side. The strategy may be null.
template <typename Bound>
struct ProbaCompareChecker::Side
{
    BoundedRunController<Bound> controller;
    std::shared_ptr<Expression> predicate;
    bool box;
    std::shared_ptr<pipeline::StrategyInterface> strategy;
};

std::unique_ptr<checker::StatisticalEngine> ProbaCompareChecker::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<ProbaCompareChecker>();
}

void ProbaCompareChecker::setProperty(const char* key, const void* value)
{
    if (key == pipeline::key::STRATEGY) {
        if (auto* given = pipeline::received(pipeline::key::STRATEGY, key, value)) {
            // The first strategy received belongs to the first formula, the next to the second; a
            // further one replaces the second. The slot shares ownership, so the strategy lives as
            // long as the checker holds it.
            strategies[strategies[0] == nullptr ? 0 : 1] = given->shared_from_this();
        }
        CompoundFilter::setProperty(key, value);
        return;
    }
    StatisticalChecker::setProperty(key, value);
}

uint32_t ProbaCompareChecker::clockIndex(const std::shared_ptr<Expression>& named) const
{
    return BoundClock{named, system}.clockIndex();
}

bool ProbaCompareChecker::put(ConcreteState* state)
{
    const AbstractJob& given = *job;
    const bool firstSteps = isStepBound(given.boundKind);
    const bool secondSteps = isStepBound(given.boundKind2);
    // Checked ahead of the casts below, where a bound of -1 would turn into 18446744073709551615
    // steps.
    if ((secondSteps && given.boundValue2 < 0) || (firstSteps && given.boundValue < 0)) {
        throw std::logic_error(negativeStepBoundText);
    }
    // The clocks of clock bounds follow the predicates in the job: the first bound's, then
    // the second's.
    const size_t compiled = given.compiledCount();
    // With two clock bounds and four compiled entries, the first bound's clock is entry 2 and the
    // second's entry 3; if only one bound names a clock, it is the last entry.
    const std::shared_ptr<Expression> secondClock =
        given.boundKind2 == RunBound::CLOCK ? given.compiled.at(compiled - 1).second : nullptr;
    const std::shared_ptr<Expression> firstClock =
        given.boundKind == RunBound::CLOCK ? given.compiled.at(compiled - (secondClock != nullptr ? 2 : 1)).second
                                           : nullptr;
    // The ends of time-bounded runs on both sides are read from this clock, even if the second
    // bound stops its runs by another one.
    const uint32_t endClock = clockIndex(firstClock);
    // The generic lambda fixes the second bound's kind after the first's, so the four pairs of
    // kinds each get their own instance of compare.
    const auto withSecond = [&](auto first) {
        if (secondSteps) {
            return compare(*state, first, StepBound{static_cast<uint64_t>(given.boundValue2)}, endClock);
        }
        return compare(*state, first, TimeBound{clockIndex(secondClock), given.boundValue2}, endClock);
    };
    if (firstSteps) {
        return withSecond(StepBound{static_cast<uint64_t>(given.boundValue)});
    }
    return withSecond(TimeBound{endClock, given.boundValue});
}

void ProbaCompareChecker::refuseEndlessOptions() const
{
    // alpha or beta 0 puts a limit of both tests at infinity; lower-delta 0 leaves the
    // agreement test where it starts: a point that needs them is never decided.
    if (!(options->alpha > 0)) {
        throw LogicError(endlessOptionText("alpha"));
    }
    if (!(options->beta > 0)) {
        throw LogicError(endlessOptionText("beta"));
    }
    if (!(options->lowerDelta > 0)) {
        throw LogicError(endlessOptionText("lower-delta"));
    }
}

// Returns the number of points and their spacing; {1, 0} means a single comparison of the plain
// outcomes. Several points need equal bounds of one kind, since steps and time share no axis.
std::pair<uint64_t, double> ProbaCompareChecker::pointsFor(bool sameKind, int32_t bound1, int32_t bound2) const
{
    if (!options->parametricComp || !sameKind || bound1 != bound2) {
        return {1, 0};
    }
    const auto bound = static_cast<double>(bound1);
    const double width = options->histogramBarWidth;
    if (width > 0) {
        // A bound of 100 with width 30 gives floor(3.33) + 1 = 4 points, at 30, 60, 90 and 120,
        // the last one past the bound.
        const double count = std::floor(bound / width) + 1;
        // The range is tested on the double because converting one that does not fit the integer
        // is undefined; a tiny width can even make the count infinite.
        if (!(count >= 1 && count <= static_cast<double>(MAX_COMPARISON_POINTS))) {
            throw LogicError(pointCountText("histogram-bar-width", count));
        }
        return {static_cast<uint64_t>(count), width};
    }
    // A bar count of 0 stands for none given: a bound of 100 then has 200 points, 0.5 apart.
    const int32_t count = options->histogramBarCount == 0 ? DEFAULT_POINTS : options->histogramBarCount;
    if (count < 1 || static_cast<uint64_t>(count) > MAX_COMPARISON_POINTS) {
        throw LogicError(pointCountText("histogram-bar-count", count));
    }
    return {static_cast<uint64_t>(count), bound / count};
}

// Needs every point decided, or it throws. The value at index k was decided at (k + 1) * step.
void ProbaCompareChecker::plot(bool stepBounded, double step) const
{
    StatisticalData& data = job->comparisonData;
    data.values.clear();
    data.values.reserve(points.size());
    for (const ComparisonPoint& point : points) {
        switch (point.state) {
        case FIRST_GREATER: data.values.push_back(1.0); break;
        case FIRST_NOT_GREATER: data.values.push_back(0.0); break;
        case EQUAL: data.values.push_back(0.5); break;
        default: throw Bug("Incomplete stats");
        }
    }
    data.label = stepBounded ? "steps" : "time";
    data.start = 0;
    data.count = points.size();
    data.step = step;
    data.end = static_cast<double>(points.size()) * step;
}

void ProbaCompareChecker::putVerdict(bool verdict)
{
    if (next != nullptr) {
        // The pointer is to a local parameter, valid only during this call.
        next->put(&verdict);
    }
}

template <typename Bound>
ProbaCompareChecker::RunEnd ProbaCompareChecker::runOnce(const ConcreteState& initial, Side<Bound>& side,
                                                         uint32_t endClock)
{
    constexpr bool stepBounded = std::is_same_v<Bound, StepBound>;
    // Both sides share one generator, so the strategy is attached before each run; otherwise the
    // second side would run under the first's.
    generator->attachStrategy(side.strategy);
    const ConcreteState* final = &initial;
    bool reached = true;
    uint64_t steps = 0;
    // A predicate that holds at the start is reached at once, without a run.
    if (!goalHolds(*side.predicate, const_cast<ConcreteState&>(initial))) {
        if (!smc::simulate(*generator, initial, side.controller)) {
            // Ends the loop in compare; the false completed flag keeps this pair from deciding
            // anything.
            stop = true;
            putVerdict(false);
            return {false, 0, false};
        }
        reached = side.controller.satisfied;
        final = generator->latestRunState();
        if constexpr (stepBounded) {
            steps = side.controller.bound.steps;
        }
    } else {
        stepWithoutRun();
    }
    // An always-formula's predicate is its negation, so reaching it breaks the formula.
    const bool outcome = side.box ? !reached : reached;
    if constexpr (stepBounded) {
        return {outcome, static_cast<double>(steps), true};
    } else {
        // Without a run this is the clock's value in the initial state.
        return {outcome, final->getClockValuesConst().first[endClock], true};
    }
}

// Draws runs in pairs, one per side, and feeds each pair to all points still undecided, until none
// is left or the checker is stopped.
template <typename Bound1, typename Bound2>
bool ProbaCompareChecker::compare(ConcreteState& initial, Bound1 firstBound, Bound2 secondBound, uint32_t endClock)
{
    constexpr bool sameKind = std::is_same_v<Bound1, Bound2>;
    const ComparisonTests tests(*options);
    refuseEndlessOptions();
    const auto [count, step] = pointsFor(sameKind, job->boundValue, job->boundValue2);
    points.assign(count, tests.start());

    const auto side = [this](auto bound, size_t formula) {
        std::shared_ptr<Expression> predicate = job->getCompiled(formula);
        Side<decltype(bound)> made{BoundedRunController<decltype(bound)>(*system, predicate, bound), predicate,
                                   job->pathQuantifiers[formula] == QORL::BOX, strategies[formula]};
        observe(made.controller);
        return made;
    };
    Side<Bound1> first = side(firstBound, 0);
    Side<Bound2> second = side(secondBound, 1);
    newGenerator();
    runs = 0;
    bool verdict = false;
    // Stays true if the loop ends by a stop or an interrupted run.
    job->undecided = true;
    while (!stop) {
        const RunEnd f = runOnce(initial, first, endClock);
        const RunEnd g = runOnce(initial, second, endClock);
        runs += 2;
        bool decided = true;
        for (size_t k = 0; k < count; ++k) {
            ComparisonPoint& point = points[k];
            // A decided point keeps its result and takes no more runs; skipping it leaves the flag
            // for this pair true.
            if (point.decided()) {
                continue;
            }
            // The single point may have a step of 0 and bounds of different kinds, so it uses the
            // outcomes and no x.
            if (count == 1) {
                tests.add(point, f.outcome, g.outcome);
            } else {
                // Points start at one step, not at 0: with 200 points 0.5 apart, the last lies at
                // 100.
                const double x = static_cast<double>(k + 1) * step;
                tests.add(point, holdsUpTo(first.box, f, x), holdsUpTo(second.box, g, x));
            }
            decided = decided && point.decided();
        }
        // An interrupted run's outcome is no outcome: its pair decides nothing.
        if (!f.completed || !g.completed) {
            break;
        }
        if (decided) {
            if (count > 1) {
                plot(std::is_same_v<Bound1, StepBound>, step);
            }
            assert(!points.empty() && "pointsFor makes at least one comparison point");
            // The point with the largest x gives the verdict, and a tie counts as true.
            const int32_t last = points.back().state;
            verdict = last == EQUAL || last == FIRST_GREATER;
            job->undecided = false;
            break;
        }
    }
    if (feedback != nullptr) {
        *feedback = "(" + std::to_string(runs) + " runs) ";
    }
    putVerdict(verdict);
    return verdict;
}

}  // namespace smc
