// The transitions the random walker can fire from a concrete state, with their delay
// windows. One DelayEvalContext serves the whole enumeration: it is reset before every
// guard, and an initiating edge's window is read from it before its partners reuse it.
//
// A broadcast's window is cut where receivers' windows open and close: a stretch ends
// 1e-9 before the next opening, and the next one starts 1e-9 after a closing.
#include "smc/random_walker.h"

#include "model/concrete_eval_context.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

constexpr double stretchGap = 1e-9;

// Two ends this close are one instant computed along two sums of clock values: a sender kept
// off y < 26 where a receiver's clock reads x = y + 26 - (the same offset) reaches the kept
// end of the receiver's x < 52 within rounding, before or after it.
bool sameInstant(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(a));
}

int32_t syncValue(const Edge& edge, EvaluationContext& ctx)
{
    return edge.sync ? edge.sync->evaluate(ctx) : 0;
}

// The edge's synchronisation only ever receives: it never starts a transition.
bool onlyReceives(const Edge& edge)
{
    return !edge.syncCodes.empty() && edge.syncCodes.ranges.back().high < 0;
}

// After the constraint-form guard evaluated false: whether it can still hold at some
// delay. A blocked context reads as the window [0, 0], yet the guard never holds.
bool neverHolds(const DelayEvalContext& ctx)
{
    return ctx.getLower() < 0 || ctx.isBlocked();
}

// The guard and the constraint-form guard on a reset context: false when the edge can
// never be enabled; otherwise ctx holds its window.
bool guardWindow(const Edge& edge, DelayEvalContext& ctx)
{
    if (!edge.evaluateGuard(ctx)) {
        return false;
    }
    return edge.evaluateConstraintGuard(ctx) || !neverHolds(ctx);
}

uint32_t slotOf(const Edge& edge)
{
    return static_cast<uint32_t>(edge.process->number);
}

// Time ascending; openings before closings; the initiator first; then the order found.
bool eventBefore(const EnablingEvent& a, const EnablingEvent& b)
{
    if (a.time != b.time) {
        return a.time < b.time;
    }
    if (a.opening != b.opening) {
        return a.opening;
    }
    if (a.initiator != b.initiator) {
        return a.initiator;
    }
    return a.sequence < b.sequence;
}

}  // namespace

std::vector<CandidateTransition>& RandomWalker::enumerateCandidates(ConcreteState& state, double bound, bool committed)
{
    candidates_.clear();
    edgeBuffer_.clear();
    starts_.clear();
    try {
        DelayEvalContext ctx(&state, &rates_);
        const size_t slots = state.locations.size();
        for (size_t slot = 0; slot < slots; ++slot) {
            const Location* location = state.getLocation(static_cast<uint32_t>(slot));
            if (location == nullptr) {
                continue;
            }
            const Process& process = processOfSlot(slot);
            assert(static_cast<size_t>(location->number) < process.outgoing.size() &&
                   "the location is one of its process's");
            for (const std::shared_ptr<Edge>& e : process.outgoing[static_cast<size_t>(location->number)]) {
                if (onlyReceives(*e)) {
                    continue;
                }
                ctx.reset();
                if (!guardWindow(*e, ctx)) {
                    continue;
                }
                if (ctx.getLower() > ctx.getUpper() || ctx.getLower() > bound) {
                    continue;
                }
                if (e->syncCodes.empty() || system_->channelOfCode(e->syncCodes.ranges.back().high).broadcast) {
                    broadcastCandidates(*e, ctx, bound);
                } else {
                    syncCandidates(*e, ctx, bound);
                }
            }
        }
    } catch (...) {
        candidates_.clear();
        edgeBuffer_.clear();
        starts_.clear();
        throw;
    }

    // The buffer has stopped growing: the lists can point into it now.
    assert(starts_.size() == candidates_.size() && "one edge list begins per candidate");
    for (size_t k = 0; k < candidates_.size(); ++k) {
        candidates_[k].edges = edgeBuffer_.data() + starts_[k];
    }
    if (committed) {
        std::erase_if(candidates_, [](const CandidateTransition& c) {
            for (Edge* const* e = c.edges; *e != nullptr; ++e) {
                if ((*e)->source->committed()) {
                    return false;
                }
            }
            return true;
        });
    }
    return candidates_;
}

template <typename F>
void RandomWalker::forEachPartner(const Edge& e, int32_t w, DelayEvalContext& ctx, double lo, double hi, F&& qualified)
{
    const ConcreteState& state = *ctx.getConcreteState();
    const uint32_t own = slotOf(e);
    const size_t slots = state.locations.size();
    for (size_t slot = 0; slot < slots; ++slot) {
        const Location* location = state.getLocation(static_cast<uint32_t>(slot));
        if (slot == own || location == nullptr || !location->outgoingSyncCodes.contains(w)) {
            continue;
        }
        for (const std::shared_ptr<Edge>& f : processOfSlot(slot).outgoing[static_cast<size_t>(location->number)]) {
            ctx.reset();
            if (syncValue(*f, ctx) != w || !guardWindow(*f, ctx)) {
                continue;
            }
            const double fl = ctx.getLower();
            const double fu = ctx.getUpper();
            if (fl <= fu && fl <= hi && lo <= fu) {
                qualified(*f, fl, fu);
            }
        }
    }
}

void RandomWalker::syncCandidates(Edge& e, DelayEvalContext& ctx, double bound)
{
    const int32_t v = syncValue(e, ctx);
    const int32_t w = static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    const double lo = std::max(0.0, ctx.getLower());
    const double hi = std::min(bound, ctx.getUpper());
    forEachPartner(e, w, ctx, lo, hi, [&](Edge& f, double fl, double fu) {
        starts_.push_back(edgeBuffer_.size());
        edgeBuffer_.push_back(&e);
        edgeBuffer_.push_back(&f);
        edgeBuffer_.push_back(nullptr);
        candidates_.push_back({nullptr, std::max(lo, fl), std::min(hi, fu)});
    });
}

void RandomWalker::broadcastCandidates(Edge& e, DelayEvalContext& ctx, double bound)
{
    const int32_t v = syncValue(e, ctx);
    const int32_t w = static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    const double lo = std::max(0.0, ctx.getLower());
    const double hi = std::min(bound, ctx.getUpper());
    events_.clear();
    events_.push_back({&e, lo, true, true, 0});
    events_.push_back({&e, hi, false, true, 1});
    if (v != 0) {
        forEachPartner(e, w, ctx, lo, hi, [&](Edge& f, double fl, double fu) {
            const auto sequence = static_cast<uint32_t>(events_.size());
            events_.push_back({&f, std::max(lo, fl), true, false, sequence});
            // A receiver whose guard closes with the sender's window takes part up to its end:
            // one that closed a rounding before it would be left out of the broadcast there,
            // where its guard still holds.
            events_.push_back({&f, sameInstant(fu, hi) ? hi : std::min(hi, fu), false, false, sequence + 1});
        });
    }
    std::sort(events_.begin(), events_.end(), eventBefore);
    sweepEvents(events_);
}

void RandomWalker::sweepEvents(const std::vector<EnablingEvent>& events)
{
    if (events.empty()) {
        return;
    }
    const size_t slots = system_->layout().processes.size() + system_->dynamicParts().processes.size();
    if (slotEdges_.size() < slots) {
        slotEdges_.resize(slots, 0);
        slotChoice_.resize(slots, 0);
        slotSeen_.resize(slots, 0);
    }
    for (const EnablingEvent& ev : events) {
        slotEdges_[slotOf(*ev.edge)] = 0;
    }
    sharedSlots_ = 0;
    active_.clear();

    const auto join = [this](Edge* edge) {
        active_.push_back(edge);
        if (++slotEdges_[slotOf(*edge)] == 2) {
            ++sharedSlots_;
        }
    };
    const auto leave = [this](Edge* edge) {
        const auto at = std::find(active_.begin(), active_.end(), edge);
        assert(at != active_.end() && "an edge closes only after it opened");
        active_.erase(at);
        if (slotEdges_[slotOf(*edge)]-- == 2) {
            --sharedSlots_;
        }
    };

    join(events[0].edge);
    double start = events[0].time;
    for (size_t k = 1; k < events.size(); ++k) {
        const EnablingEvent& ev = events[k];
        const EnablingEvent& prev = events[k - 1];
        if (!ev.opening) {
            // A closing right after another at the same time ends no further stretch.
            if (prev.opening || prev.time != ev.time) {
                emit(start, ev.time);
            }
            start = ev.time + stretchGap;
            leave(ev.edge);
        } else if (prev.opening && prev.time == ev.time) {
            join(ev.edge);
        } else {
            if (!active_.empty() && ev.time != start) {
                emit(start, ev.time - stretchGap);
            }
            join(ev.edge);
            start = ev.time;
        }
    }
}

void RandomWalker::emit(double lower, double upper)
{
    if (sharedSlots_ == 0) {
        addCandidate(lower, upper, true);
    } else {
        emitChoices(lower, upper);
    }
}

void RandomWalker::emitChoices(double lower, double upper)
{
    // The shared slots in the order their first edge became active, each at its first edge.
    for (Edge* edge : active_) {
        slotSeen_[slotOf(*edge)] = 0;
    }
    choiceSlots_.clear();
    for (Edge* edge : active_) {
        const uint32_t slot = slotOf(*edge);
        if (slotEdges_[slot] > 1 && slotSeen_[slot] == 0) {
            slotSeen_[slot] = 1;
            slotChoice_[slot] = 0;
            choiceSlots_.push_back(slot);
        }
    }
    // Every combination of choices, the last shared slot's changing fastest.
    for (;;) {
        addCandidate(lower, upper, false);
        size_t k = choiceSlots_.size();
        for (;;) {
            if (k == 0) {
                return;
            }
            const uint32_t slot = choiceSlots_[--k];
            if (++slotChoice_[slot] < slotEdges_[slot]) {
                break;
            }
            slotChoice_[slot] = 0;
        }
    }
}

void RandomWalker::addCandidate(double lower, double upper, bool allActive)
{
    starts_.push_back(edgeBuffer_.size());
    if (allActive) {
        edgeBuffer_.insert(edgeBuffer_.end(), active_.begin(), active_.end());
    } else {
        for (uint32_t slot : choiceSlots_) {
            slotSeen_[slot] = 0;
        }
        for (Edge* edge : active_) {
            const uint32_t slot = slotOf(*edge);
            if (slotEdges_[slot] == 1 || slotSeen_[slot]++ == slotChoice_[slot]) {
                edgeBuffer_.push_back(edge);
            }
        }
    }
    edgeBuffer_.push_back(nullptr);
    candidates_.push_back({nullptr, lower, upper});
}
