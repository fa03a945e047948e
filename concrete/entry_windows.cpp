// Where an edge whose firing may leave an invariant false can be taken, for the event times:
// the delays at which its guard holds, cut to those at which the transition it makes (with
// the receivers that join its output there) reaches a state whose invariants hold, as the
// symbolic checker counts a transition. A process's time is drawn over these windows, so a
// draw never lands where only a refused edge is enabled, which would leave the process
// waiting while time alone opens another of its edges, and a race at a bound is not lost to
// an edge that cannot be taken there.
//
// The windows are judged as the event times judge bounds (DelayWindowContext's EVENT_TIMES:
// closed, a strict bound kept off its crossing as a run keeps it), so that a clock a run
// lands on meets the target's invariant as the run's next steps read it.
#include "concrete/delay_window_context.h"
#include "concrete/errors.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/reached_window.h"
#include "concrete/internal/step_facts.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

// File-local names apart from those of the neighbours a unity build compiles this file with.
namespace entry_windows {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Whether one of the edges of t belongs to the process in slot.
bool moves(const Transition& t, size_t slot)
{
    for (Edge* const* e = t.edges; *e != nullptr; ++e) {
        if (static_cast<size_t>((*e)->process->number) == slot) {
            return true;
        }
    }
    return false;
}

}  // namespace
}  // namespace entry_windows

DelayRanges TraceGenerator::entryWindows(const ConcreteState& s, const Transition& t, bool othersMayBreak)
{
    return reachedWindow(s, t, true, [&](RateResetContext& ctx) {
        const ConcreteState& after = *ctx.getConcreteState();
        // A slot moved by t, or one its updates spawned or ended.
        const auto entered = [&](size_t slot) {
            return slot >= s.locations.size() || after.locations[slot] != s.locations[slot] ||
                   entry_windows::moves(t, slot);
        };
        DelayRanges entering;
        ctx.clear();
        for (size_t slot = 0; slot < after.locations.size(); ++slot) {
            const Location* location = after.locations[slot];
            if (location != nullptr && location->invariant() && entered(slot)) {
                location->invariant()->evaluate(ctx);
                if (ctx.empty()) {
                    return entering;
                }
            }
        }
        entering.push_back(ctx.window());
        if (!othersMayBreak) {
            return entering;
        }
        // Another process's invariant counts where t changes it, and only within its window
        // before t: past that end the process must act first, and then its invariant is
        // another.
        for (size_t slot = 0; slot < after.locations.size() && !entering.empty(); ++slot) {
            const Location* location = after.locations[slot];
            if (location == nullptr || !location->invariant() || entered(slot)) {
                continue;
            }
            DelayWindowContext before(const_cast<ConcreteState*>(&s), &rates, DelayWindowContext::Judging::EVENT_TIMES);
            location->invariant()->evaluate(before);
            ctx.clear();
            location->invariant()->evaluate(ctx);
            if (ctx.window() == before.window()) {
                continue;
            }
            DelayRanges allowed;
            if (!ctx.empty()) {
                allowed.push_back(ctx.window());
            }
            if (!before.empty() && before.window().finish < entry_windows::infinity) {
                insertRange(allowed, {stepAbove(before.window().finish), entry_windows::infinity});
            }
            entering = intersectRanges(entering, allowed);
        }
        return entering;
    });
}

const DelayRanges& TraceGenerator::cutToEntering(ConcreteState& state,
                                                 std::span<const concrete_internal::EdgeFacts> edges, size_t first,
                                                 int32_t c, const DelayRanges& pieces)
{
    // A branch point's window is its branches' together: each has a target and an update of
    // its own.
    size_t last = first + 1;
    const int32_t branch = edges[first].branchKey;
    while (branch != 0 && last < edges.size() && edges[last].branchKey == branch) {
        ++last;
    }
    enteringPieces.clear();
    const auto keep = [&](const DelayRanges& where, const DelayRanges& entering) {
        for (const DelayRange& r : intersectRanges(where, entering)) {
            insertRange(enteringPieces, r);
        }
    };
    try {
        for (size_t k = first; k < last; ++k) {
            Edge* edge = edges[k].edge;
            // Receivers that break no invariant leave the output's entry to its own update.
            if (c <= 0 || !receiversMayBreakInvariants) {
                Edge* alone[] = {edge, nullptr};
                const Transition t(alone);
                keep(pieces, entryWindows(state, t, edges[k].breaksOthers));
                continue;
            }
            // Every process that can receive joins the output, whatever the channel's kind (as
            // matchReceivers has it): the pieces split by the receivers enabled at each delay,
            // as the enumeration splits a broadcast.
            const std::vector<EnabledEdge> receivers =
                enabledReceivers(state, static_cast<size_t>(edge->process->number), c, true);
            const EnabledEdge sender{edge, pieces, false};
            std::vector<TimedTransition> parts;
            sender.broadcastWithReceivers(c, receivers, state, parts);
            for (const TimedTransition& part : parts) {
                keep(part.ranges, entryWindows(state, part.transition, mayChangeOthers(part.transition)));
            }
        }
    } catch (const CannotEvaluateExpression&) {
        // Faults of the updates, and input that two receivers of one process would make
        // non-deterministic: the firing reports them, as without the cut.
        enteringPieces = pieces;
    } catch (const InvalidStateReachedError&) {
        enteringPieces = pieces;
    }
    return enteringPieces;
}

std::vector<EnabledEdge> TraceGenerator::enabledReceivers(const ConcreteState& state, size_t p, int32_t c,
                                                          bool asEventTimes)
{
    ConcreteState& now = const_cast<ConcreteState&>(state);
    ConcreteEvalContext ctx(&now);
    std::vector<EnabledEdge> receivers;
    for (size_t i = 0; i < state.locations.size(); ++i) {
        const Location* other = state.locations[i];
        if (i == p || other == nullptr || !other->outgoingSyncCodes.contains(-c)) {
            continue;
        }
        for (const std::shared_ptr<Edge>& q : concrete_internal::outgoingEdges(*system, *other)) {
            if (concrete_internal::channelCode(*q, ctx) != -c) {
                continue;
            }
            // Read on the window's context, the guard's clock comparisons hold (a receiver
            // whose clock guard opens later joins there), and its constraint form narrows the
            // window.
            DelayWindowContext guard(&now, &rates,
                                     asEventTimes ? DelayWindowContext::Judging::EVENT_TIMES
                                                  : DelayWindowContext::Judging::EXACT);
            if (!q->evaluateGuard(guard)) {
                continue;
            }
            q->evaluateConstraintGuard(guard);
            if (!guard.empty()) {
                receivers.push_back({q.get(), {guard.window()}, false});
            }
        }
    }
    return receivers;
}
