// The shared parts of learned strategies: variables and their buffers, the allowance checks
// of concrete and symbolic states, the symbolic candidate list and the symbolic variable
// evaluation. Checks on a symbolic state put its zone back as it was: a guard evaluated
// through a symbolic context restricts the zone.
#include "learning/abstract_learning_strategy.h"

#include "learning/variable_value.h"

#include "base/options.h"
#include "concrete/trace_generator.h"

#include "model/basic_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/rate_definitions.h"
#include "model/read_write_visitor.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "pipeline/errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace learning {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

const char* const underSyntaxUnsupported =
    "This type of strategy cannot be used in the `under` syntax of learning (minE, maxE, minP, maxP) currently.";
const char* const multiLevelUnsupported = "Verification of multi-level strategies not supported.";
const char* const invalidStrategyType = "Invalid strategy type";

// Puts a symbolic state's zone back when the check that restricted it ends.
class ZoneRestorer
{
public:
    explicit ZoneRestorer(SymbolicState& z) : z(z), saved(z.zone) {}
    ~ZoneRestorer() { z.zone = saved; }
    ZoneRestorer(const ZoneRestorer&) = delete;
    ZoneRestorer& operator=(const ZoneRestorer&) = delete;

private:
    SymbolicState& z;
    dbm::fed_t saved;
};

// A fresh array of n doubles; null for none.
std::shared_ptr<double[]> makeBuffer(size_t n)
{
    return n == 0 ? nullptr : std::make_shared<double[]>(n);
}

bool usesClocks(const System& system, const ExpressionList& expressions)
{
    for (const std::shared_ptr<Expression>& e : expressions) {
        ReadWriteVisitor visitor(system);
        if (visitor.usesClocks(*e)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void throwInvalidStrategyType()
{
    throw Bug(invalidStrategyType);
}

AbstractLearningStrategy::AbstractLearningStrategy(System* system,
                                                   std::shared_ptr<pipeline::StrategyInterface> underStrategy,
                                                   bool minimize)
    : minimize(minimize), underStrategy(std::move(underStrategy)), system(system)
{
}

AbstractLearningStrategy::~AbstractLearningStrategy() = default;

AbstractLearningStrategy::AbstractLearningStrategy(const AbstractLearningStrategy& other)
    : SMCStrategy(other),
      minimize(other.minimize),
      underGoalReached(other.underGoalReached),
      underStrategy(other.underStrategy),
      system(other.system)
{
    AbstractLearningStrategy::setPointVariables(other.pointVariables, other.pointVariableNames);
    AbstractLearningStrategy::setStateVariables(other.stateVariables, other.stateVariableNames);
}

void AbstractLearningStrategy::delay(SymbolicState& state)
{
    Edge* const none[] = {nullptr};
    if (!restrictTransition(state, Transition(none))) {
        return;
    }
    if (underStrategy) {
        underStrategy->delay(state);
    } else {
        state.delay();
    }
}

bool AbstractLearningStrategy::delayInterval(const ConcreteState&, const Edge*, double&, double&)
{
    throw pipeline::QueryError(underSyntaxUnsupported);
}

double AbstractLearningStrategy::nextDelay(const ConcreteState&)
{
    return 0.0;
}

void AbstractLearningStrategy::reset()
{
    underGoalReached = false;
    metNow.clear();
}

bool AbstractLearningStrategy::isGoal(const ConcreteState&)
{
    return false;
}

bool AbstractLearningStrategy::isZoneStable() const
{
    return !usesClocks(*system, stateVariables) && !usesClocks(*system, pointVariables);
}

void AbstractLearningStrategy::swap(AbstractLearningStrategy& other)
{
    std::swap(deterministic, other.deterministic);
    std::swap(minimize, other.minimize);
    std::swap(system, other.system);
    std::swap(judge, other.judge);
}

TraceGenerator& AbstractLearningStrategy::edgeJudge()
{
    if (!judge) {
        // The judge draws nothing, but a generator takes a seed: the runs' seeds stay as they
        // were without it.
        static const Options defaults;
        const uint32_t seeds = base::RandomGenerator::getSeedCounter();
        judge = std::make_unique<TraceGenerator>(*system, &defaults);
        base::RandomGenerator::setSeedCounter(seeds);
    }
    return *judge;
}

bool AbstractLearningStrategy::admits(const ConcreteState& s, Edge& edge, double delay)
{
    return edgeJudge().admitsAfter(s, &edge, delay);
}

double AbstractLearningStrategy::opening(const ConcreteState& s, Edge& edge, double from, double to)
{
    return edgeJudge().firstAdmitted(s, &edge, from, to);
}

double AbstractLearningStrategy::joining(const ConcreteState& s, Edge& edge, double from, double to)
{
    return edgeJudge().firstJoined(s, &edge, from, to);
}

void AbstractLearningStrategy::setPointVariables(const ExpressionList& expressions, const NameList& names)
{
    pointVariables = expressions;
    pointVariableNames = names;
    pointBuffer = makeBuffer(pointVariables.size());
}

void AbstractLearningStrategy::setStateVariables(const ExpressionList& expressions, const NameList& names)
{
    stateVariables = expressions;
    stateVariableNames = names;
    if (stateVariables.empty()) {
        stateVariables.push_back(std::make_shared<Constant>(1));
    }
    keyBuffer = makeBuffer(stateVariables.size());
}

void AbstractLearningStrategy::setDeterministic(bool value)
{
    deterministic = value;
}

CandidateMove* AbstractLearningStrategy::getLastChoice()
{
    return &lastChoice;
}

bool* AbstractLearningStrategy::getWaited()
{
    return &waited;
}

bool AbstractLearningStrategy::isQLearning() const
{
    return false;
}

bool AbstractLearningStrategy::allowsMove(const ConcreteState& s, const Edge* move, double& lower, double* upper)
{
    if (underGoalReached) {
        return true;
    }
    const bool stopped = stopsTime(s);
    if (upper != nullptr) {
        *upper = stopped ? 0.0 : infinity;
    }
    if (underStrategy) {
        double unused = infinity;
        double& bound = upper != nullptr ? *upper : unused;
        // A window that never opens (lower beyond upper, or infinite) allows nothing,
        // whatever the answer says: no move of it is due now or later.
        const bool allowed =
            underStrategy->delayInterval(s, move, lower, bound) && std::isfinite(lower) && lower <= bound;
        if (!stopped) {
            return allowed;
        }
        // A game strategy's windows are those of its zones, which know nothing of urgency:
        // where an urgent or committed location or an urgent synchronisation stops time, a
        // move is one due now, and waiting is none.
        bound = std::min(bound, 0.0);
        return allowed && lower <= 0.0;
    }
    if (move != nullptr) {
        // Constraint guards only read the state; the context wants a mutable one.
        ConcreteEvalContext ctx(const_cast<ConcreteState*>(&s));
        return move->evaluateConstraintGuard(ctx);
    }
    return allowsWaiting(s);
}

bool AbstractLearningStrategy::stopsTime(const ConcreteState& s)
{
    // The state is only read; the urgency question wants a mutable one for its context.
    return !const_cast<ConcreteState&>(s).canDelay(nullptr);
}

bool AbstractLearningStrategy::allowsWaiting(const ConcreteState& s)
{
    if (stopsTime(s)) {
        return false;
    }
    if (s.hasNoInvariant()) {
        return true;
    }
    // Waiting is allowed while the invariants of the current locations, under the current
    // clock rates, leave a positive delay. Where they end it, the strategy decides again
    // (nextDecision), so the delay they leave does not bound the wait move here: beside an
    // edge move, which may wait without bound, it would refuse waiting altogether.
    return invariantBound(s) > 0.0;
}

double AbstractLearningStrategy::invariantBound(const ConcreteState& s)
{
    computeRates(s);
    DelayEvalContext ctx(const_cast<ConcreteState*>(&s), &rates);
    for (const Location* location : s.locations) {
        if (location != nullptr && location->invariant() && location->invariant()->evaluate(ctx) == 0) {
            return 0.0;
        }
    }
    return ctx.getUpper();
}

void AbstractLearningStrategy::computeRates(const ConcreteState& s)
{
    rates.assign(s.getClockValuesConst().second, 1.0);
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&s));
    forEachRateDefinition(s, ctx, [&](uint32_t index, Expression& rate) {
        ctx.doubleResult = std::numeric_limits<double>::quiet_NaN();
        const int32_t value = rate.evaluate(ctx);
        if (!std::isnan(ctx.doubleResult)) {
            rates[index] = ctx.doubleResult;
        } else if (dynamic_cast<const ClockVariable*>(&rate) != nullptr) {
            rates[index] = s.getClockValuesConst().first[static_cast<uint32_t>(value)];
        } else {
            rates[index] = value;
        }
    });
}

bool AbstractLearningStrategy::allowsSymbolicMove(SymbolicState& z, const Edge* move)
{
    if (underStrategy) {
        throw Bug(multiLevelUnsupported);
    }
    if (move != nullptr) {
        const ZoneRestorer restore(z);
        SymbolicEvalContext ctx(&z);
        return move->evaluateConstraintGuard(ctx);
    }
    return !z.hasUrgentOrCommitted() && !z.urgentSyncEnabled();
}

void AbstractLearningStrategy::symbolicCandidateMoves(SymbolicState& z, CandidateMoves& out)
{
    if (underStrategy) {
        throw Bug(multiLevelUnsupported);
    }
    out.clear();
    const bool committed = z.hasCommitted();
    bool urgentChannel = false;
    forEachCurrentEdge(z, [&](const Location& location, Edge& edge) {
        if (!edge.controllable || out.holdsBranchOf(edge) || (committed && !location.committed())) {
            return;
        }
        // The whole guard, clock constraints included, cuts the zone it is asked on.
        int32_t channel = 0;
        {
            const ZoneRestorer restore(z);
            SymbolicEvalContext ctx(&z);
            if (!edge.evaluateGuard(ctx)) {
                return;
            }
            channel = edge.sync->evaluate(ctx);
        }
        if (channel < 0) {
            return;
        }
        if (allowsSymbolicMove(z, &edge)) {
            out.moves.push_back(CandidateMove{0.0, &edge, 1.0, 0, 0.0, channel});
            out.maxDelay = infinity;
        }
        if (channel != 0 && system->channelOfCode(channel).urgent) {
            urgentChannel = true;
        }
    });
    // Waiting is checked with the window [0, +infinity), which covers every edge move; it is
    // listed wherever time may pass, as concrete states list it wherever a wait does not run
    // into a time-lock (a zone holds states of both kinds).
    if (!urgentChannel && allowsSymbolicMove(z, nullptr)) {
        out.moves.push_back(CandidateMove{0.0, nullptr, 1.0, 0, 0.0, 0});
    }
}

bool AbstractLearningStrategy::mayComeBack(const Edge& edge)
{
    const auto known = comesBack.find(&edge);
    if (known != comesBack.end()) {
        return known->second;
    }
    // The locations of the edge's process reachable from its target, through any of its edges.
    bool back = true;
    if (edge.process != nullptr && edge.source != nullptr && edge.target != nullptr) {
        const Process& process = *edge.process;
        std::vector<bool> seen(process.outgoing.size(), false);
        std::vector<const Location*> open{edge.target};
        back = false;
        while (!open.empty() && !back) {
            const Location* at = open.back();
            open.pop_back();
            const auto n = static_cast<size_t>(at->number);
            if (n >= seen.size() || seen[n]) {
                continue;
            }
            seen[n] = true;
            back = at == edge.source;
            for (const std::shared_ptr<Edge>& next : process.outgoing[n]) {
                if (next->target != nullptr) {
                    open.push_back(next->target);
                }
            }
        }
    }
    comesBack.emplace(&edge, back);
    return back;
}

bool AbstractLearningStrategy::mayLoopAt(const CandidateMoves& candidates, double top)
{
    return std::any_of(candidates.moves.begin(), candidates.moves.end(), [&](const CandidateMove& c) {
        return c.edge != nullptr && c.weight == top && mayComeBack(*c.edge);
    });
}

bool AbstractLearningStrategy::waitsAfterLoop(const CandidateMoves& candidates, double top)
{
    const bool waits = std::any_of(candidates.moves.begin(), candidates.moves.end(),
                                   [](const CandidateMove& c) { return c.edge == nullptr; });
    return waits && mayLoopAt(candidates, top);
}

bool AbstractLearningStrategy::movesOnAfterLoop(const CandidateMoves& candidates, double top, Edge* taken)
{
    return taken != nullptr &&
           std::any_of(candidates.moves.begin(), candidates.moves.end(),
                       [&](const CandidateMove& c) { return c.edge != nullptr && sameMove(c.edge, taken); }) &&
           mayLoopAt(candidates, top);
}

void AbstractLearningStrategy::evaluateVariables(SymbolicState& z, const ExpressionList& expressions, double* target)
{
    for (size_t i = 0; i < expressions.size(); ++i) {
        Expression& e = *expressions[i];
        SymbolicEvalContext ctx(&z);
        if (auto* fp = dynamic_cast<FPVariable*>(&e)) {
            target[i] = fp->getDoubleValue(ctx, nullptr);
            continue;
        }
        ctx.doubleResult = std::numeric_limits<double>::quiet_NaN();
        const int32_t value = e.evaluate(ctx);
        if (!std::isnan(ctx.doubleResult)) {
            target[i] = ctx.doubleResult;
        } else if (dynamic_cast<const ClockVariable*>(&e) != nullptr) {
            target[i] = z.getClockValue(static_cast<uint32_t>(value), nullptr);
        } else {
            target[i] = value;
        }
    }
}

void AbstractLearningStrategy::evaluateVariables(const ConcreteState& s, const ExpressionList& expressions,
                                                 double* target)
{
    for (size_t i = 0; i < expressions.size(); ++i) {
        target[i] = concreteValue(*expressions[i], s);
    }
}

double concreteValue(Expression& e, const ConcreteState& s)
{
    // Evaluation only reads the state; the context wants a mutable one.
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&s));
    if (auto* fp = dynamic_cast<FPVariable*>(&e)) {
        return fp->getDoubleValue(ctx, nullptr);
    }
    ctx.doubleResult = std::numeric_limits<double>::quiet_NaN();
    const int32_t value = e.evaluate(ctx);
    if (!std::isnan(ctx.doubleResult)) {
        return ctx.doubleResult;
    }
    if (dynamic_cast<const ClockVariable*>(&e) != nullptr) {
        return s.getClockValuesConst().first[static_cast<uint32_t>(value)];
    }
    return value;
}

}  // namespace learning
