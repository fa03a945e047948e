// The race: which slot acts in a step, once the event times are drawn. The earliest time
// among the ready slots wins, ties drawn uniformly among them; a late slot (due at its
// invariant's end, where it cannot move) only where no other is ready; committed locations
// before all; an attached strategy's move arbitrated against the winner.
#include "concrete/errors.h"
#include "concrete/internal/step_facts.h"
#include "concrete/move_chooser.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "pipeline/strategy_interface.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double unboundedTime = std::numeric_limits<double>::infinity();

// How far past the end of its winning region a game strategy may place a move: it judges its
// windows within this much, so a move there is due at the end.
constexpr double STRATEGY_SLACK = 2e-6;

}  // namespace

void MoveChooser::reset()
{
    candidates.clear();
    chosenProcess = 0;
    strategyChosen = false;
    decided = RaceOutcome::SLOT_ACTS;
}

double MoveChooser::race(Location* const* locations, size_t n, bool now, size_t& d)
{
    // The earliest time first, with the slot that has it and the earliest of the other
    // slots: one pass without branches on the times, which a processor cannot predict (the
    // minima and the slot stay in registers). A slot without location, or a committed one,
    // counts as +infinity, which neither minimum takes. Most races have one earliest slot,
    // which alone decides them; ties go through the ready processes that have the time, in
    // slot order.
    const ProcessEvent* event = g.events.data();
    size_t* candidate = candidates.data();
    double best = now ? 0.0 : unboundedTime;
    double second = unboundedTime;
    size_t earliest = n;
    // A NaN time leaves best as it is and makes second best, which sends the race through
    // the passes below.
    const auto take = [&](size_t i, double t) {
        earliest = t < best ? i : earliest;
        second = std::min(second, std::max(best, t));
        best = std::min(best, t);
    };
    if (!g.committedLocations) {
        // No slot is committed (a model that spawns counts as one with committed locations):
        // the flags need no reading.
        for (size_t i = 0; i < n; ++i) {
            take(i, locations[i] != nullptr ? event[i].time : unboundedTime);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            take(i, locations[i] != nullptr && !event[i].committed ? event[i].time : unboundedTime);
        }
    }
    if (best < second) {
        // No other slot has the earliest time (none at all when no slot beat the start). A
        // late slot is a candidate only when no other is, so the one slot is whenever it is
        // ready.
        d = 0;
        if (earliest < n && event[earliest].ready) {
            candidate[0] = earliest;
            d = 1;
        }
        return best;
    }
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        candidate[count] = i;
        const bool takes =
            (event[i].time == best) & event[i].ready & !event[i].late & !event[i].committed & (locations[i] != nullptr);
        count += static_cast<size_t>(takes);
    }
    if (count == 0) {
        // Only processes that cannot move at their invariant's end have the earliest time
        // (late): none can move then, and the one drawn names the time-lock.
        for (size_t i = 0; i < n; ++i) {
            candidate[count] = i;
            const bool takes =
                (event[i].time == best) & event[i].ready & !event[i].committed & (locations[i] != nullptr);
            count += static_cast<size_t>(takes);
        }
    }
    d = count;
    return best;
}

size_t MoveChooser::committedCandidates(const ConcreteState& state, size_t n, size_t d)
{
    // Guards only read the state; the context wants a mutable one.
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    for (size_t i = 0; i < n; ++i) {
        const Location* location = state.locations[i];
        if (location == nullptr) {
            continue;
        }
        ProcessEvent& event = g.events[i];
        if (!event.committed) {
            continue;
        }
        for (const concrete_internal::EdgeFacts& f : g.edgeFactsOf(*location)) {
            if (f.receivesOnly ||
                (g.strategy && f.edge->controllable && g.strategyOwns(state, *f.edge, f.channel(ctx)))) {
                continue;
            }
            if (f.guardHolds(ctx) && f.clockGuardHolds(ctx)) {
                event.time = 0;
                candidates[d++] = i;
                break;
            }
        }
    }
    return d;
}

bool MoveChooser::strategyWins(double best, size_t d, bool now, bool committedState)
{
    const Edge& e = *g.move.edge;
    const double s = g.move.delay;
    const auto p = static_cast<size_t>(e.process->number);
    const bool fromCommitted = e.source->committed();
    const auto wins = [&](double time) {
        strategyChosen = true;
        chosenProcess = static_cast<int64_t>(p);
        // The move's time stands in for the process's own event, which is drawn again
        // should the move not be taken (a strategy asked again may choose otherwise): left
        // valid, the stand-in would bound time as if the process were due then.
        g.events[p].time = time;
        g.events[p].valid = false;
        return true;
    };
    if (best < s && d > 0) {
        return false;  // the race wins
    }
    if (committedState && !fromCommitted) {
        return false;  // a committed location acts first: the strategy waits
    }
    if (best > s || (d == 0 && best >= s)) {
        return wins(now || fromCommitted ? 0.0 : s);
    }
    if (!committedState && fromCommitted) {
        return wins(0.0);
    }
    if (d == 0) {
        // An invariant ends at best, before the strategy's move: no time passes beyond it. A
        // move a strategy judges within its slack of the end is taken there; a later one is
        // not, and time stops at the end.
        return s - best <= STRATEGY_SLACK && wins(best);
    }
    return g.rng.uniformUnsigned(0, static_cast<uint32_t>(d)) == d && wins(s);
}

RaceOutcome MoveChooser::nothingActs(const ConcreteState& state, size_t n, bool committedState)
{
    // Nothing acts where no time may pass: a time-lock, unless a strategy that proposes no
    // move after its objective was met holds back edges the model may take now
    // (strategySetAside). A strategy that still plays for its objective may win it by
    // stopping time.
    const bool setAside =
        g.strategy != nullptr && !g.strategySetAside && g.move.edge == nullptr && g.strategy->objectiveMet();
    // A committed location lets no time pass. The event times are not sampled in a committed
    // state and may be left over from earlier locations: they bound nothing here.
    if (committedState) {
        g.maxDelay = 0;
        if (setAside) {
            chosenProcess = -1;
            return RaceOutcome::SET_STRATEGY_ASIDE;
        }
        throw TimeLockError(*g.system, state, -1);
    }
    for (size_t i = 0; i < n; ++i) {
        if (state.locations[i] != nullptr) {
            g.maxDelay = std::min(g.maxDelay, g.events[i].time);
        }
    }
    if (g.maxDelay == 0) {
        if (setAside) {
            chosenProcess = -1;
            return RaceOutcome::SET_STRATEGY_ASIDE;
        }
        throw TimeLockError(*g.system, state, -1);
    }
    chosenProcess = -1;
    return RaceOutcome::TIME_PASSES;
}

// Inlined into pick.
[[gnu::always_inline]] inline RaceOutcome MoveChooser::decide(const ConcreteState& state, bool now, bool committedState)
{
    strategyChosen = false;
    size_t d = 0;
    const size_t n = std::min(g.events.size(), state.locations.size());
    candidates.resize(std::max(candidates.size(), n));
    const double best = committedState ? (now ? 0.0 : unboundedTime) : race(state.locations.data(), n, now, d);
    if (committedState) {
        d = committedCandidates(state, n, d);
    }
    if (g.strategy && g.move.edge != nullptr && strategyWins(best, d, now, committedState)) {
        return RaceOutcome::SLOT_ACTS;
    }
    if (d > 0) {
        // One candidate: the draw of an index among one takes nothing from the generator.
        chosenProcess =
            static_cast<int64_t>(candidates[d == 1 ? 0 : g.rng.uniformUnsigned(0, static_cast<uint32_t>(d - 1))]);
        return RaceOutcome::SLOT_ACTS;
    }
    return nothingActs(state, n, committedState);
}

RaceOutcome MoveChooser::pick(const ConcreteState& state, bool now, bool committedState)
{
    decided = decide(state, now, committedState);
    return decided;
}
