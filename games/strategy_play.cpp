// The concrete play of game strategies: in a concrete state, which controllable edge to take
// after which delay (nextMove), or how long to wait (nextDelay), from the delay windows that
// the storage form's delayInterval gives. Delays are drawn with the simulator's rules:
// uniform when the location's invariant bounds the delay, else by the location's exponential
// rate folded into the window. Every number comes from the strategy's own generator, in a
// fixed order, so a seed counter reproduces a run.
//
// Three readings differ from a plain draw over the span of the windows: a delay that falls
// into a gap between windows moves on to the next window (the strategy never moves where it
// does not allow it); a rate's draw past a process's windows leaves the race to the other
// processes' moves, and to moves that open later, and is folded into the windows only where
// nothing else moves; and a location of rate 0, which never acts by itself, proposes no edge
// and waits to the end of the waiting window. Where the model lets no time pass (an urgent
// or committed location, an enabled output on an urgent channel) the play neither waits nor
// proposes a later move.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "concrete/errors.h"
#include "games/strategy.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

namespace zarn {

namespace {

// The tolerance within which the storage forms judge a valuation inside a window. A wait
// within it is none: where the model judges an invariant's bound met (x = 1.9999999999999993
// under x <= 2) the strategy's window may still end a rounding error later, and waiting for
// it would stop the run at a time-lock beside the move the strategy offers there.
constexpr double NO_WAIT = 2e-6;

const Process& processAt(const System& system, size_t slot)
{
    return slot < system.layout().processes.size()
               ? *system.layout().processes[slot]
               : *system.dynamicParts().processes[slot - system.layout().processes.size()];
}

// The signed channel code of the edge's synchronisation: 0 for none, c > 0 sending on
// channel c - 1, negative receiving.
int32_t channelCode(const Edge& edge, ConcreteEvalContext& context)
{
    return edge.sync != nullptr ? edge.sync->evaluate(context) : 0;
}

// Some process can send now on an urgent channel (its guard holds): the model lets no time
// pass, whoever owns the edge. A sender alone suffices, as the runs' sampler counts it.
bool urgentOutputEnabled(const System& system, const ConcreteState& state, ConcreteEvalContext& context)
{
    for (const Location* location : state.locations) {
        if (location == nullptr) continue;
        for (const auto* edges : {&location->urgentBroadcastEdges(), &location->urgentBinaryEdges()}) {
            for (const std::shared_ptr<Edge>& edge : *edges) {
                const int32_t sync = channelCode(*edge, context);
                if (sync > 0 && system.channelOfCode(sync).urgent && edge->evaluateGuard(context) &&
                    edge->evaluateConstraintGuard(context)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// No time may pass from the state: a process is in an urgent or committed location, or an
// urgent output is enabled.
bool timeStops(const System& system, const ConcreteState& state, ConcreteEvalContext& context)
{
    return state.hasUrgentOrCommitted(nullptr) || urgentOutputEnabled(system, state, context);
}

// Every one of the edges only receives (true for none): a process there never acts by
// itself. Asked of the edges one by one, since the location's synchronisation codes leave
// out the edges that do not synchronise.
bool onlyReceives(const std::vector<std::shared_ptr<Edge>>& edges)
{
    return std::all_of(edges.begin(), edges.end(), [](const std::shared_ptr<Edge>& edge) {
        return !edge->syncCodes.empty() && edge->syncCodes.ranges.back().high < 0;
    });
}

}  // namespace

void Strategy::insertWindow(DelayRanges& windows, double lower, double upper)
{
    if (lower <= upper) insertRange(windows, {lower, upper});
}

bool Strategy::drawDelay(ConcreteEvalContext& context, const Location& location, double lo, double hi, double& delay,
                         double* past)
{
    // A clock-free invariant (no invariant is the constant 1) leaves the delay unbounded, and
    // so does a window without an end: no uniform draw exists there.
    if (!location.invariant()->trivial && std::isfinite(hi)) {
        delay = random.uniformReal(lo, hi);
        return true;
    }
    const Process& process = processAt(*system, static_cast<size_t>(location.processNumber));
    const double rate = exponentialRate(context, process, location);
    if (rate == 0) return false;
    const double x = random.exponential(rate);
    delay = lo + std::fmod(x, hi - lo);
    if (past != nullptr) *past = lo + x;
    return true;
}

std::pair<Edge*, double> Strategy::nextMove(const ConcreteState& state, double bound)
{
    if (!goalReached) goalReached = isGoal(state);
    ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
    Edge* best = nullptr;
    double bestDelay = 0;
    uint32_t ties = 0;
    const bool now = timeStops(*system, state, context);
    const bool committed = now && state.hasCommitted();
    // A move whose window opens after the bound: the strategy moves later.
    bool later = false;
    folded.clear();
    // Offers the process's choice at delay to the race among the processes: the smallest
    // delay moves, equal ones are broken uniformly.
    const auto offer = [&](Edge* choice, double delay) {
        if (ties > 0 && delay < bestDelay) {
            ties = 1;
            best = choice;
            bestDelay = delay;
        } else if (best == nullptr || delay <= bestDelay) {
            ++ties;
            if (random.uniformUpTo(ties - 1) == 0) {
                best = choice;
                bestDelay = delay;
            }
        }
    };
    // One of the candidates whose window holds delay, uniformly; null when none does.
    const auto choose = [this](const Candidate* first, const Candidate* last, double delay) {
        Edge* choice = nullptr;
        uint32_t matches = 0;
        for (const Candidate* candidate = first; candidate != last; ++candidate) {
            if (candidate->lower <= delay && delay <= candidate->upper) {
                if (random.uniformUpTo(matches) == 0) choice = candidate->edge;
                ++matches;
            }
        }
        return choice;
    };
    for (size_t slot = 0; slot < state.locations.size(); ++slot) {
        const Location* location = state.locations[slot];
        if (location == nullptr) continue;
        windowList.clear();
        candidates.clear();
        for (const std::shared_ptr<Edge>& edge :
             processAt(*system, slot).outgoing[static_cast<size_t>(location->number)]) {
            if (!edge->controllable) continue;
            const int32_t sync = channelCode(*edge, context);
            if (sync < 0) continue;
            // Where no time passes, a move whose guard is false now is none: the strategy is
            // not asked about it (the federation form refuses valuations outside its winning
            // region, and a state where only the environment can move lies outside it).
            if (now && !(edge->evaluateGuard(context) && edge->evaluateConstraintGuard(context))) continue;
            if (committed && !location->committed()) continue;
            double lower = 0;
            double upper = 0;
            if (!delayInterval(state, edge.get(), lower, upper)) continue;
            if (lower > bound) {
                later = later || lower <= upper;
                continue;
            }
            if (now) {
                if (lower > 0) continue;
                upper = 0;
            } else if (sync > 0 && system->channelOfCode(sync).urgent) {
                upper = lower;
            }
            // An allowance without a delay in it (the edge's window ends before it opens) is
            // no move.
            if (lower > upper) continue;
            insertWindow(windowList, lower, upper);
            candidates.push_back({edge.get(), lower, upper, sync});
        }
        if (candidates.empty()) continue;

        const double lo = windowList.front().start;
        const double hi = windowList.back().finish;
        double delay = lo;
        if (lo != hi) {
            // A process that acts by its rate acts when its draw says, as in runs without a
            // strategy: a draw past its windows lets the other processes' moves, and the
            // strategy's waits, come first. Folded into the windows instead, its delays
            // shrank towards the end of its window for ever where another move waits there
            // (a loop beside a move at a bound), and the move was never taken.
            // Within the windows a rate's draw is lo + x, which the folded delay already is.
            double past = lo;
            if (!drawDelay(context, *location, lo, hi, delay, &past)) continue;
            if (past > hi) {
                folded.push_back({candidates.size(), delay});
                pastCandidates.insert(pastCandidates.end(), candidates.begin(), candidates.end());
                continue;
            }
            // A delay between two windows moves on to the next one.
            const auto window = std::partition_point(windowList.begin(), windowList.end(),
                                                     [delay](const DelayRange& w) { return w.finish < delay; });
            if (window != windowList.end()) delay = std::max(delay, window->start);
        }
        if (Edge* choice = choose(candidates.data(), candidates.data() + candidates.size(), delay)) {
            offer(choice, delay);
        }
    }
    // Only draws past their windows: a later move comes first, else the processes move within
    // their windows after all (folded in), since the strategy offers nothing beyond them.
    if (best == nullptr && !later) {
        const Candidate* first = pastCandidates.data();
        for (const auto& [count, delay] : folded) {
            if (Edge* choice = choose(first, first + count, delay)) offer(choice, delay);
            first += count;
        }
    }
    pastCandidates.clear();
    return {best, bestDelay};
}

double Strategy::nextDelay(const ConcreteState& state)
{
    // No time passes in an urgent or committed location, nor while an urgent output is
    // enabled, whatever the waiting window says: the strategy's own urgent move is taken at
    // once, not after a wait.
    ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
    if (timeStops(*system, state, context)) return 0;
    double lower = 0;
    double upper = 0;
    if (!delayInterval(state, nullptr, lower, upper) || (lower == 0 && upper <= NO_WAIT)) return 0;
    if (lower == upper) return lower;
    double shortest = upper;
    for (size_t slot = 0; slot < state.locations.size(); ++slot) {
        const Location* location = state.locations[slot];
        if (location == nullptr) continue;
        // Left at upper by a location that only receives, has no edge at all (a sink acts
        // never, rate or none) or never acts by itself.
        double delay = upper;
        if (!onlyReceives(processAt(*system, slot).outgoing[static_cast<size_t>(location->number)])) {
            drawDelay(context, *location, lower, upper, delay);
        }
        shortest = std::min(shortest, delay);
    }
    return shortest;
}

}  // namespace zarn
