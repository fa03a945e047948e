// The walker's construction, its walks and the step loop with its choice of candidate and
// delay (RET, RLC, RLC-A, tokenized, SEM). Time and invariants are in walker_time.cpp, the
// tokenized pool in walker_pool.cpp, the candidate transitions in walker_candidates.cpp.
#include "smc/random_walker.h"

#include "base/exceptions.h"
#include "model/concrete_eval_context.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "smc/walk_run_controller.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Reads the counter of the list's first edge alone, so a synchronisation ranks by that edge
// whatever its other edges have seen. The list must hold at least one edge.
uint64_t firstVisits(const CandidateTransition& c)
{
    return c.edges[0]->visitCount;
}

}  // namespace

// The later initialisers read system_ and not the parameter, which is empty after the move; this
// works because system_ is declared as the first member.
RandomWalker::RandomWalker(std::shared_ptr<System> system, bool liveness, RandomHeuristic heuristic)
    : system_(std::move(system)),
      rates_(system_->clockCount(), 1.0),
      liveness_(liveness),
      heuristic_(heuristic),
      hasRates_(system_->features().hasClockRates),
      goalSearch_(*system_)
{
    if (heuristic_ == RandomHeuristic::TOKENIZED) {
        pool_.reserve(poolCapacity);
        retired_.reserve(poolCapacity);
    }
}

// Static processes take the low slots and dynamic ones follow: with 3 static processes, slot 4 is
// dynamic process 1.
const Process& RandomWalker::processOfSlot(size_t slot) const
{
    const size_t statics = system_->layout().processes.size();
    assert(slot < statics + system_->dynamicParts().processes.size() && "a slot of a static or dynamic process");
    return slot < statics ? *system_->layout().processes[slot] : *system_->dynamicParts().processes[slot - statics];
}

// The index starts at 0 (40/60), so the first call moves on to row 1 (30/70).
void RandomWalker::nextDelayWeights()
{
    weightIndex_ = weightIndex_ >= 10 ? 0 : weightIndex_ + 1;
    lowerWeight_ = lowerWeights[weightIndex_];
    upperWeight_ = upperWeights[weightIndex_];
}

bool RandomWalker::walk(WalkRunController& rc, uint32_t depthBound)
{
    // A walk that makes no step must not repeat the previous walk's find.
    found_ = false;
    // Zero means not yet computed, so the threshold is set once, from the first pooled state: 37
    // components give 3, and 5 components give the minimum of 1.
    if (distanceThreshold_ == 0 && !pool_.empty()) {
        const ConcreteState& first = pool_.front().state;
        const size_t components = first.locations.size() + first.doubleValues.size() + system_->layout().clocks.size() +
                                  first.intValues.size() + first.metaValues.size();
        distanceThreshold_ = std::max(1, static_cast<int32_t>(static_cast<double>(components) * thresholdFraction_));
    }
    size_t start = 0;
    // The other heuristics start every walk from entry 0.
    if (heuristic_ == RandomHeuristic::TOKENIZED && !pool_.empty()) {
        start = random_.uniformInt(0, static_cast<int32_t>(pool_.size() - 1));
    }
    StoredState& entry = pool_.at(start);
    ++entry.visits;
    // Depth and state are copied out before the erase below, after which entry no longer refers to
    // the chosen element.
    const auto from = static_cast<uint32_t>(entry.depth);
    current_.emplace(entry.state);
    // The fifth visit moves a state to retired_. Entry 0 is exempt, so retirement cannot empty the
    // pool.
    if (heuristic_ == RandomHeuristic::TOKENIZED && start != 0 && entry.visits == 5) {
        retired_.push_back(entry);
        pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(start));
    }
    ConcreteState& state = *current_;
    state.resizeToSystem();
    state.clearDynamicProcesses();

    ConcreteEvalContext ctx(&state);
    system_->onBegin(ctx);
    rc.satisfied = false;
    // RLC_A skips this reset, so its walks carry on with the statistics earlier walks left.
    if (heuristic_ == RandomHeuristic::RLC) {
        system_->resetStatistics();
    }
    if (heuristic_ == RandomHeuristic::RLC || heuristic_ == RandomHeuristic::RLC_A) {
        state.countLocationEntries();
    }
    // A goal that holds where the walk starts needs no step.
    if (!liveness_ && goalReached(rc.stopPredicate.get(), state, rc.satisfied)) {
        found_ = true;
        system_->onEnd(ctx);
        return true;
    }
    const bool result = runSteps(state, rc, from, depthBound);
    system_->onEnd(ctx);
    return result;
}

// The result says whether the search may continue, not whether the goal was reached; that is in
// found_. Steps count from the stored depth: from 30 with a bound of 32 allows two steps, and a
// start at or beyond the bound allows none.
bool RandomWalker::runSteps(ConcreteState& state, WalkRunController& rc, uint32_t from, uint32_t depthBound)
{
    stepsSinceStore_ = 0;
    rates_.resize(system_->clockCount(), 1.0);
    reset(state);
    // The test against 0 catches from + 1 wrapping around at the largest 32-bit value.
    for (uint32_t i = from + 1; i <= depthBound && i != 0; ++i) {
        if (hasRates_) {
            previousRates_ = rates_;
            computeRates(state);
            // The invariant windows kept were measured at the old rates.
            if (rates_ != previousRates_) {
                for (InvariantCacheEntry& entry : cache_) {
                    entry.valid = false;
                }
            }
        }
        const bool committed =
            std::any_of(cache_.begin(), cache_.end(), [](const InvariantCacheEntry& e) { return e.committed; });
        const bool urgent = state.urgentSyncEnabled(nullptr);
        // An urgent synchronisation or a committed location forbids time to pass, so the
        // invariants are not asked for a bound.
        const double bound = urgent || committed ? 0.0 : maxDelay(state);
        std::vector<CandidateTransition>& candidates = enumerateCandidates(state, bound, committed);

        size_t g = 0;
        double d = 0.0;
        // With liveness, found_ keeps the value of the last step: true if the goal held after each
        // one, false if the walk made no step.
        if (!choose(state, candidates, g, d)) {
            if (!liveness_) {
                waitForGoal(state, rc, bound);
            }
            return true;
        }
        const CandidateTransition& chosen = candidates[g];
        // choose has already passed the delay and fired the transition, so the state offered to
        // the pool is the one reached by step i.
        if (heuristic_ == RandomHeuristic::TOKENIZED) {
            maybeStore(state, candidates, i);
        }
        countEdges(chosen);
        state.countLocationEntries();
        const Transition transition(chosen.edges);
        // The controller hears of the delay before the transition, although state already shows
        // the effect of both.
        rc.afterDelay(state, 0, d);
        rc.recordTransition(state, transition);
        const bool goOn = rc.onTransition(state, transition);
        found_ = rc.satisfied;
        // A liveness walk fails at the first step that leaves the goal false. Otherwise the
        // controller's decision to end is tested first, so insanity yields false only when the
        // controller would have gone on.
        if (liveness_) {
            if (!found_) {
                return true;
            }
        } else if (!goOn) {
            return true;
        } else if (insane_) {
            return false;
        } else if (stopped_) {
            return true;
        }
        if (i == std::numeric_limits<uint32_t>::max()) {
            break;
        }
    }
    // Running out of depth proves nothing for liveness: the goal held so far, but no dead end was
    // reached.
    if (liveness_) {
        found_ = false;
    }
    return true;
}

void RandomWalker::waitForGoal(ConcreteState& state, WalkRunController& rc, double bound)
{
    Expression* goal = rc.stopPredicate.get();
    // Covers the bound 0 of urgent and committed states as well as the -1 that maxDelay gives for
    // an invariant already false.
    if (goal == nullptr || !(bound > 0)) {
        return;
    }
    const std::optional<double> stop = goalSearch_.stopDelay(*goal, state, &rates_, bound);
    if (!stop) {
        return;
    }
    delay(state, *stop);
    state.addLocationTime(*stop);
    rc.afterDelay(state, 0, *stop);
    // The goal is evaluated again on the delayed state instead of relying on the computed moment.
    found_ = goalReached(goal, state, rc.satisfied);
}

// Tries candidates until one survives its invariant check. Each rejection erases one, so the loop
// ends. On true, state has already been delayed and fired; on false, it is back as it was before
// the attempts.
bool RandomWalker::choose(ConcreteState& state, std::vector<CandidateTransition>& candidates, size_t& g, double& d)
{
    const bool coverage = heuristic_ == RandomHeuristic::RLC || heuristic_ == RandomHeuristic::RLC_A;
    size_t m = coverage ? leastCovered(candidates) : 0;
    for (;;) {
        if (candidates.empty()) {
            return false;
        }
        // A failed attempt erases its candidate (at or before m) and moves m back with it.
        assert((!coverage || m < candidates.size()) && "the least covered candidates lead the list");
        // SEM draws the delay first and then a candidate enabled at it; the other heuristics pick
        // the candidate first and then a delay from its window.
        if (heuristic_ == RandomHeuristic::SEMANTIC) {
            semanticChoice(candidates, g, d);
        } else {
            if (coverage) {
                g = static_cast<size_t>(random_.uniformInt(0, static_cast<int32_t>(m)));
                // Once the least covered group is used up, m stays 0 and the next candidate in
                // sorted order is tried.
                if (m != 0) {
                    --m;
                }
            } else {
                g = random_.uniformUnsigned(0, static_cast<uint32_t>(candidates.size() - 1));
            }
            d = chooseDelay(candidates[g].lower, candidates[g].upper);
        }
        // The whole state, so that a rejected attempt leaves no trace of its updates.
        if (snapshot_) {
            *snapshot_ = state;
        } else {
            snapshot_.emplace(state);
        }
        // The cache must be restored together with the state, since the delay shrinks its
        // remaining times.
        cacheSnapshot_ = cache_;
        delay(state, d);
        state.addLocationTime(d);
        if (checkInvariants(state, candidates[g])) {
            return true;
        }
        const double lower = candidates[g].lower;
        const double u = delayInInterval(state, lower, d);
        state = *snapshot_;
        cache_ = cacheSnapshot_;
        // Must come before d is redrawn: it takes back exactly the time added for the rejected
        // delay.
        state.subtractLocationTime(d);
        // -1 means no delay in the window works. Otherwise the retry draws from the shortened
        // window: with lower 2, a rejected 8 and u 5, from [2, 5].
        if (u != -1) {
            d = chooseDelay(lower, u);
            delay(state, d);
            state.addLocationTime(d);
            // The fallback is found by moving clocks back from the rejected delay, which
            // loses the small clock values to rounding after a delay near the largest double:
            // a delay whose firing still breaks an invariant is dropped, never recorded.
            if (checkInvariants(state, candidates[g])) {
                return true;
            }
            state = *snapshot_;
            cache_ = cacheSnapshot_;
            state.subtractLocationTime(d);
        }
        // Erasing in place keeps the sorted order that m relies on.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(g));
    }
}

size_t RandomWalker::leastCovered(std::vector<CandidateTransition>& candidates) const
{
    // An empty list also gives 0; choose tests for emptiness before using the index.
    if (candidates.size() <= 1) {
        return 0;
    }
    // Insertion sort: stable, and no scratch buffer.
    for (size_t k = 1; k < candidates.size(); ++k) {
        const CandidateTransition moving = candidates[k];
        size_t j = k;
        // The strict comparison keeps candidates with equal counts in their order.
        for (; j > 0 && firstVisits(candidates[j - 1]) > firstVisits(moving); --j) {
            candidates[j] = candidates[j - 1];
        }
        candidates[j] = moving;
    }
    const uint64_t least = firstVisits(candidates.front());
    // Finds the end of the leading group: counts 2, 2, 5 give end at index 2 and the result 1.
    const auto end = std::upper_bound(candidates.begin(), candidates.end(), least,
                                      [](uint64_t v, const CandidateTransition& c) { return v < firstVisits(c); });
    return static_cast<size_t>(end - candidates.begin()) - 1;
}

// Draws a point on the joined windows laid end to end. Windows [1,3], [2,5] and [8,9] join to
// [1,5] and [8,9], total 5; r = 4.5 passes the first length 4 and gives d = 4.5 - 4 + 8 = 8.5.
void RandomWalker::semanticChoice(const std::vector<CandidateTransition>& candidates, size_t& g, double& d)
{
    assert(!candidates.empty() && "a choice among enabled candidates");
    union_.clear();
    for (const CandidateTransition& c : candidates) {
        if (c.lower <= c.upper) {
            union_.emplace_back(c.lower, c.upper);
        }
    }
    std::sort(union_.begin(), union_.end());
    size_t kept = 0;
    for (size_t k = 0; k < union_.size(); ++k) {
        // Windows that overlap, touch or lie one representable double apart are merged, so that
        // shared stretches count once. The merge works in place, as kept never exceeds k.
        if (kept > 0 &&
            union_[k].first <= std::nextafter(union_[kept - 1].second, std::numeric_limits<double>::infinity())) {
            union_[kept - 1].second = std::max(union_[kept - 1].second, union_[k].second);
        } else {
            union_[kept++] = union_[k];
        }
    }
    union_.resize(kept);
    double total = 0.0;
    for (const auto& [lo, hi] : union_) {
        if (lo != hi) {
            total += hi - lo;
        }
    }
    // Without any length to draw from, a candidate is picked evenly and fires at its own lower
    // end.
    if (total == 0.0) {
        g = random_.uniformUnsigned(0, static_cast<uint32_t>(candidates.size() - 1));
        d = candidates[g].lower;
        return;
    }
    const double r = random_.uniformBelow(total);
    double s = 0.0;
    d = 0.0;
    for (const auto& [lo, hi] : union_) {
        const double length = hi - lo;
        if (r <= s + length) {
            d = r - s + lo;
            break;
        }
        s += length;
    }
    enabledAt_.clear();
    for (size_t k = 0; k < candidates.size(); ++k) {
        if (candidates[k].lower <= d && d <= candidates[k].upper) {
            enabledAt_.push_back(k);
        }
    }
    // Rounding in r - s + lo can put d just outside every window.
    if (enabledAt_.empty()) {
        throw RuntimeException("Precision issues!");
    }
    g = enabledAt_[random_.uniformUnsigned(0, static_cast<uint32_t>(enabledAt_.size() - 1))];
}

// Called for the accepted candidate only, so rejected attempts do not affect coverage. Every edge
// of the null-terminated list is counted, receivers included.
void RandomWalker::countEdges(const CandidateTransition& candidate)
{
    for (Edge* const* e = candidate.edges; *e != nullptr; ++e) {
        ++(*e)->visitCount;
    }
}

// Only raises the flag; runSteps acts on it after the step has been reported, and neither walk nor
// runSteps clears it.
void RandomWalker::reportInsanity(const ConcreteState&, const CandidateTransition*, size_t)
{
    insane_ = true;
}
