// The trace generator object, and the two parts of a step that sampling and integration
// need: letting time pass with the current rates, and the test for continuous dynamics.
#include "concrete/trace_generator.h"

#include "base/options.h"
#include "concrete/errors.h"
#include "concrete/internal/clock_moves.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/step_facts.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/expression.h"
#include "model/extrapolation_info.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "pipeline/strategy_interface.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool hasRateDefinitions(const std::vector<std::shared_ptr<Process>>& processes)
{
    for (const std::shared_ptr<Process>& process : processes) {
        for (const Location* location : process->locations) {
            if (location != nullptr && !location->rates.empty()) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TraceGenerator::TraceGenerator(System& system, const Options* options)
    : system(&system),
      integrator(*options),
      sampler(*this),
      chooser(*this),
      snaps(*this),
      smcOptions(options),
      hasRates(hasRateDefinitions(system.layout().processes) || hasRateDefinitions(system.dynamicParts().processes))
{
    staticSlots = system.layout().processes.size();
    events.resize(processSlots());
    rates.assign(system.clockCount(), 1.0);
    for (const std::shared_ptr<Process>& process : system.layout().processes) {
        for (const Location* location : process->locations) {
            if (location == nullptr) {
                continue;
            }
            committedLocations = committedLocations || location->committed();
            settleFacts(*location);
        }
    }
    for (const std::shared_ptr<Process>& process : system.dynamicParts().processes) {
        for (const Location* location : process->locations) {
            const bool invariant = location != nullptr && location->invariant();
            snaps.noteStrictEnds(invariant, invariant);
            committedLocations = committedLocations || (location != nullptr && location->committed());
        }
    }
    // Processes spawned later are not in the list yet: a model that spawns may meet any
    // committed location or strict invariant of its templates.
    if (!system.dynamicParts().templates.empty()) {
        committedLocations = true;
        snaps.noteStrictEnds(true, true);
    }
    locationFactsSize = locationFacts.size();
    findInvariantRisks();
    settleEntryCuts();
    // The checker collects no constraints of a model with doubles in them.
    if (!system.features().fpClocks && !system.features().fpClockRates) {
        ExtrapolationInfo compared;
        system.accept(compared);
        snaps.watchDifferences(compared);
        snaps.watchSpawned(!system.dynamicParts().templates.empty());
    }
}

void TraceGenerator::settleFacts(const Location& location)
{
    if (location.id >= locationFacts.size()) {
        locationFacts.resize(location.id + 1);
    }
    concrete_internal::LocationFacts& facts = locationFacts[location.id];
    facts.invariant = concrete_internal::constantValue(location.invariant().get());
    facts.trueInvariant = facts.invariant != concrete_internal::NOT_CONSTANT && facts.invariant != 0;
    facts.processLocal = location.processLocal;
    facts.freeInvariant = facts.trueInvariant || !location.invariant();
    facts.invariantClocks = concrete_internal::ClockConjunction::of(location.invariant().get());
    facts.strictEnd = facts.invariant == concrete_internal::NOT_CONSTANT && !facts.invariantClocks.known;
    // Not a conjunction of constant bounds: it may bound a difference strictly.
    bool strictDifference = facts.strictEnd;
    for (const dbm::clock_constraint_t& c : facts.invariantClocks.constraints) {
        const bool strict = c.i != 0 && (c.value & 1) == 0;
        facts.strictEnd = facts.strictEnd || strict;
        strictDifference = strictDifference || (strict && c.j != 0);
    }
    snaps.noteStrictEnds(facts.strictEnd, strictDifference);
    const Expression* rate = location.exponentialRate.get();
    if (const DoubleConstant* constant = exact_cast<DoubleConstant>(rate);
        constant != nullptr && constant->value >= 0) {
        facts.exponentialRate = constant->value;
    }
    facts.first = static_cast<uint32_t>(edgeFacts.size());
    for (const std::shared_ptr<Edge>& edge : concrete_internal::outgoingEdges(*system, location)) {
        edgeFacts.push_back(concrete_internal::EdgeFacts::of(*system, *edge));
    }
    facts.count = static_cast<uint32_t>(edgeFacts.size()) - facts.first;
    facts.known = true;
    facts.plainEdges = true;
    for (uint32_t k = facts.first; k < facts.first + facts.count; ++k) {
        const concrete_internal::EdgeFacts& edge = edgeFacts[k];
        facts.plainEdges = facts.plainEdges &&
                           (edge.receivesOnly ||
                            (edge.branchKey == 0 && edge.sync != concrete_internal::NOT_CONSTANT && edge.simpleGuard &&
                             (edge.clockGuard != concrete_internal::NOT_CONSTANT || edge.clockGuardClocks.known)));
    }
    facts.openEnded = facts.plainEdges && facts.trueInvariant && !location.committed() && !location.urgent() &&
                      !std::isnan(facts.exponentialRate);
}

void TraceGenerator::watchDifferences(const ExtrapolationInfo& compared)
{
    snaps.watchDifferences(compared);
}

TraceGenerator::~TraceGenerator() = default;

ConcreteState& TraceGenerator::startFrom(const ConcreteState& initial)
{
    life.expectRunning();
    events.clear();
    rates.clear();
    chooser.reset();
    maxDelay = 0;
    zenoTime = 0;
    zenoCount = 0;
    elapsed = 0;
    strategySetAside = false;
    stopped = false;
    integrating = false;
    // Every run integrates from the configured step: a step grown in the previous run would
    // start this one with a coarse trial.
    integrator.restartSteps();
    integrator.forgetSecant();
    waitingSlots.clear();
    // The state of the run before is written over where it has the shape a copy would have:
    // the same system and clock counts (a copy sizes its clocks by the system and zeroes
    // those the start lacks, which an assignment would leave as they were).
    if (runState != nullptr && runState->system == initial.system &&
        runState->getStaticCount() == initial.getStaticCount() &&
        runState->getDynamicCount() == initial.getDynamicCount() &&
        runState->getClockValuesConst().second == initial.getClockValuesConst().second) {
        *runState = initial;
    } else {
        runState = std::make_unique<ConcreteState>(initial);
    }
    runState->resizeToSystem();
    runState->clearDynamicProcesses();
    if (strategy) {
        strategy->reset();
    }
    return *runState;
}

namespace {

using concrete_internal::moved;
using concrete_internal::nearestInteger;
using concrete_internal::snapDistance;
using concrete_internal::twoTo52;

inline double snapped(double v)
{
    const double r = nearestInteger(v);
    return std::fabs(v - r) <= snapDistance ? r : v;
}

// nearestInteger and snapped on two values at once, with the same operations on each lane
// (so the same results), and no branch on the values.
inline __m128d snappedPair(__m128d v)
{
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d a = _mm_andnot_pd(sign, v);
    const __m128d big = _mm_set1_pd(twoTo52);
    const __m128d small = _mm_cmplt_pd(a, big);
    const __m128d rounded = _mm_or_pd(_mm_sub_pd(_mm_add_pd(a, big), big), _mm_and_pd(sign, v));
    const __m128d r = _mm_or_pd(_mm_and_pd(small, rounded), _mm_andnot_pd(small, v));
    const __m128d close = _mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(v, r)), _mm_set1_pd(snapDistance));
    return _mm_or_pd(_mm_and_pd(close, r), _mm_andnot_pd(close, v));
}

// values[i] := moved (and snapped when snap) for i in [1, count): two clocks at a time where
// both run at rate 1, which is the common case.
void advanceClocks(double* values, const double* rate, size_t count, double d, bool snap)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d delay = _mm_set1_pd(d);
    size_t i = 1;
    for (; i + 1 < count; i += 2) {
        __m128d v;
        if (_mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(rate + i), one)) == 3) {
            v = _mm_add_pd(_mm_loadu_pd(values + i), delay);
        } else {
            v = _mm_set_pd(moved(values[i + 1], d, rate[i + 1]), moved(values[i], d, rate[i]));
        }
        _mm_storeu_pd(values + i, snap ? snappedPair(v) : v);
    }
    if (i < count) {
        const double v = moved(values[i], d, rate[i]);
        values[i] = snap ? snapped(v) : v;
    }
}

}  // namespace

void TraceGenerator::delay(ConcreteState& state, double d)
{
    integrator.beforeDelay(state, rates, d);
    auto [values, count] = state.getClockValues();
    // A state that grew clocks since the rates were computed (spawned processes) lets its
    // new clocks run at rate 1.
    if (rates.size() < count) {
        rates.resize(count, 1.0);
    }
    // Longer delays land on whole numbers that rounding just missed; shorter ones are too
    // close to the step itself to tell rounding from intent.
    const bool snap = d > snapDistance;
    const bool watch = snap && snaps.watching();
    if (watch) {
        snaps.keepBefore(values, count);
    }
    advanceClocks(values, rates.data(), count, d, snap);
    if (watch) {
        snaps.keep(state, d);
    }
    move.delay -= d;
    elapsed += d;
    if (!integrating) {
        for (ProcessEvent& event : events) {
            event.time -= d;
        }
        return;
    }
    ConcreteEvalContext ctx(&state);
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].time -= d;
        if (i >= state.locations.size()) {
            continue;
        }
        const Location* location = state.getLocation(static_cast<uint32_t>(i));
        if (location != nullptr && location->invariant() && location->invariant()->evaluate(ctx) == 0) {
            throw ViolatedInvariantError(location->invariant()->position);
        }
    }
}

bool TraceGenerator::hasContinuousDynamics(const ConcreteState& state)
{
    continuousVariables.clear();
    bool complexInvariant = false;
    for (const Location* location : state.locations) {
        if (location == nullptr) {
            continue;
        }
        uniteRanges(continuousVariables, location->clockDependentRates);
        if (location->invariant() && !location->invariant()->isSimpleInvariant()) {
            complexInvariant = true;
        }
    }
    return !continuousVariables.empty() || complexInvariant;
}
