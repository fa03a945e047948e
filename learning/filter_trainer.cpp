// FilterTrainer: decisions recorded per run, valued when the run is accepted, offered to the
// state's filter (or filter tree) at the flush and learned from there. The four
// instantiations and makeTrainer are made here.
#include "learning/filter_trainer.h"

#include "base/options.h"
#include "learning/smc_trainer.h"
#include "learning/variable_value.h"
#include "model/edge.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

namespace learning {

namespace {

constexpr double noValue = std::numeric_limits<double>::infinity();

}  // namespace

template <class F>
void FilterTrainer<F>::takePending(const ConcreteState& s)
{
    Edge* chosen = nullptr;
    if (!takeDecision(chosen)) {
        return;
    }
    pending.state = record(interned, learnedStrategy->stateVariables, s);
    pending.point = recordPoints ? record(interned, learnedStrategy->pointVariables, s) : StateKey{};
    pending.cost = options->filter == LearningFilter::GLOBAL_HEAP ? 0.0 : concreteValue(*objective, s);
    pending.chosen = chosen;
    hasPending = true;
}

template <class F>
void FilterTrainer<F>::endPending()
{
    if (hasPending && pending.state.length > 0) {
        records.push_back(std::move(pending));
    }
    pending = FilterRecord{};
    hasPending = false;
}

template <class F>
void FilterTrainer<F>::recordDecision(const ConcreteState& state)
{
    endPending();
    takePending(state);
}

template <class F>
void FilterTrainer<F>::recordTransition(const Edge* const*, const ConcreteState& state)
{
    if (!hasPending) {
        takePending(state);
    }
    endPending();
}

template <class F>
void FilterTrainer<F>::beginRun(const ConcreteState&, uint64_t, uint64_t)
{
    // What a run left unfinished goes, as a rejected run's does.
    rejectRun();
}

template <class F>
void FilterTrainer<F>::rejectRun()
{
    pending = FilterRecord{};
    hasPending = false;
    records.clear();
}

template <class F>
LearningStrategy<SplitCloud>& FilterTrainer<F>::splitStrategy()
{
    auto& s = strategyOfKind<LearningStrategy<SplitCloud>>(learnedStrategy.get());
    // Trees built against another strategy do not mirror this one's clouds.
    if (treesOf.owner_before(learnedStrategy) || learnedStrategy.owner_before(treesOf)) {
        filters.clear();
        interned.clear();
        treesOf = learnedStrategy;
    }
    return s;
}

template <class F>
void FilterTrainer<F>::acceptRun(const ConcreteState&, uint64_t, uint64_t, double finalValue)
{
    // A decision that the run's end cut short counts with it.
    endPending();
    size_t next = FilterOffer::NO_NEXT;
    double nextCost = finalValue;
    while (!records.empty()) {
        const FilterRecord& r = records.back();
        const double value = options->filter == LearningFilter::GLOBAL_HEAP ? finalValue : finalValue - r.cost;
        offers.push_back(FilterOffer{r.state, r.point, r.chosen, value, nextCost - r.cost, next});
        next = offers.size() - 1;
        nextCost = r.cost;
        records.pop_back();
    }
}

template <class F>
void FilterTrainer<F>::averageEqualDecisions()
{
    // Keys and points are interned: equal values are one array, so the arrays' addresses
    // tell the groups apart. Their order, which follows the heap's layout, only numbers the
    // groups: each group's sum runs over its offers in the offers' order, a best is a minimum
    // or maximum (a sum from +0 is never -0, a NaN never replaces a best), and offers keep
    // their order, so no result depends on where the arrays lie.
    const auto group = [](const FilterOffer& o) {
        return std::tuple(static_cast<const void*>(o.state.values.get()),
                          static_cast<const void*>(o.point.values.get()), static_cast<const void*>(o.chosen));
    };
    order.resize(offers.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const auto ga = group(offers[a]);
        const auto gb = group(offers[b]);
        const std::less<const void*> less;
        if (std::get<0>(ga) != std::get<0>(gb)) return less(std::get<0>(ga), std::get<0>(gb));
        if (std::get<1>(ga) != std::get<1>(gb)) return less(std::get<1>(ga), std::get<1>(gb));
        return less(std::get<2>(ga), std::get<2>(gb));
    });
    // Groups and decision points are consecutive in that order.
    groupOf.resize(offers.size());
    pointOf.resize(offers.size());
    stateOf.resize(offers.size());
    size_t groups = 0;
    size_t points = 0;
    size_t states = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const auto g = group(offers[order[k]]);
        if (k > 0) {
            const auto previous = group(offers[order[k - 1]]);
            groups += g != previous ? 1 : 0;
            points += std::get<0>(g) != std::get<0>(previous) || std::get<1>(g) != std::get<1>(previous) ? 1 : 0;
            states += std::get<0>(g) != std::get<0>(previous) ? 1 : 0;
        }
        groupOf[order[k]] = groups;
        pointOf[order[k]] = points;
        stateOf[order[k]] = states;
    }
    sums.resize(groups + 1);
    counts.resize(groups + 1);
    const auto means = [&] {
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(counts.begin(), counts.end(), 0.0);
        for (size_t i = 0; i < offers.size(); ++i) {
            sums[groupOf[i]] += offers[i].value;
            counts[groupOf[i]] += 1.0;
        }
        for (size_t g = 0; g < sums.size(); ++g) {
            sums[g] = counts[g] > 0.0 ? sums[g] / counts[g] : 0.0;
        }
    };
    means();
    // Under --filter 2 a decision is valued by the run's final value, not by what accrued
    // after it: there is nothing to add up.
    if (options->filter != LearningFilter::GLOBAL_HEAP) {
        // The best mean of what was earned from each decision point, as the runs earned it.
        best.assign(points + 1, minimize ? noValue : -noValue);
        for (size_t i = 0; i < offers.size(); ++i) {
            double& b = best[pointOf[i]];
            b = minimize ? std::min(b, sums[groupOf[i]]) : std::max(b, sums[groupOf[i]]);
        }
        pointOffers.assign(points + 1, 0);
        for (size_t i = 0; i < offers.size(); ++i) {
            ++pointOffers[pointOf[i]];
        }
        // A next decision point met once, in another state: valued below.
        const auto metOnce = [&](size_t i) {
            const size_t next = offers[i].next;
            return pointOffers[pointOf[next]] == 1 && stateOf[next] != stateOf[i];
        };
        // Once: a decision point met again later in its own run (no clock among the points)
        // is not valued by itself, so no value feeds on its own.
        for (size_t i = 0; i < offers.size(); ++i) {
            FilterOffer& o = offers[i];
            if (o.next != FilterOffer::NO_NEXT && pointOf[o.next] != pointOf[i] && !metOnce(i)) {
                o.value = o.step + best[pointOf[o.next]];
            }
        }
        means();
        // Each state's best mean of one move over all its points, from the values just set:
        // the (state, move) pairs are consecutive once the offers are sorted by them.
        byMove.resize(offers.size());
        std::iota(byMove.begin(), byMove.end(), size_t{0});
        const std::less<const void*> less;
        // Within a pair the offers keep their order, so no sum depends on where edges lie.
        std::sort(byMove.begin(), byMove.end(), [&](size_t a, size_t b) {
            if (stateOf[a] != stateOf[b]) return stateOf[a] < stateOf[b];
            if (offers[a].chosen != offers[b].chosen) return less(offers[a].chosen, offers[b].chosen);
            return a < b;
        });
        stateBest.assign(states + 1, minimize ? noValue : -noValue);
        for (size_t k = 0; k < byMove.size();) {
            double sum = 0.0;
            double count = 0.0;
            size_t end = k;
            for (; end < byMove.size() && stateOf[byMove[end]] == stateOf[byMove[k]] &&
                   offers[byMove[end]].chosen == offers[byMove[k]].chosen;
                 ++end) {
                sum += sums[groupOf[byMove[end]]];
                count += 1.0;
            }
            double& b = stateBest[stateOf[byMove[k]]];
            b = minimize ? std::min(b, sum / count) : std::max(b, sum / count);
            k = end;
        }
        bool moved = false;
        for (size_t i = 0; i < offers.size(); ++i) {
            FilterOffer& o = offers[i];
            if (o.next != FilterOffer::NO_NEXT && metOnce(i)) {
                o.value = o.step + stateBest[stateOf[o.next]];
                moved = true;
            }
        }
        if (moved) {
            means();
        }
    }
    for (size_t i = 0; i < offers.size(); ++i) {
        offers[i].value = sums[groupOf[i]];
    }
}

template <class F>
void FilterTrainer<F>::settleMetPoints()
{
    const size_t points = offers.empty() ? 0 : *std::max_element(pointOf.begin(), pointOf.end()) + 1;
    const size_t states = offers.empty() ? 0 : *std::max_element(stateOf.begin(), stateOf.end()) + 1;
    const size_t groups = offers.empty() ? 0 : *std::max_element(groupOf.begin(), groupOf.end()) + 1;
    pointOffers.assign(points, 0);
    for (size_t i = 0; i < offers.size(); ++i) {
        ++pointOffers[pointOf[i]];
    }
    // Without point values every decision of a state is at one point: nothing to tell apart.
    const auto metAgain = [&](size_t i) { return offers[i].point.length > 0 && pointOffers[pointOf[i]] > 1; };
    best.assign(points, minimize ? noValue : -noValue);
    stateTimes.assign(states, 0);
    for (size_t i = 0; i < offers.size(); ++i) {
        if (metAgain(i)) {
            double& b = best[pointOf[i]];
            b = minimize ? std::min(b, offers[i].value) : std::max(b, offers[i].value);
            uint64_t& times = stateTimes[stateOf[i]];
            times = std::max<uint64_t>(times, pointOffers[pointOf[i]]);
        }
    }
    // In the offers' order, so the kept samples' order depends on no address.
    settledOffer.assign(offers.size(), 0);
    settledGroup.assign(groups, 0);
    for (size_t i = 0; i < offers.size(); ++i) {
        if (!metAgain(i)) {
            continue;
        }
        settledOffer[i] = 1;
        const FilterOffer& o = offers[i];
        if (o.value == best[pointOf[i]] && settledGroup[groupOf[i]] == 0) {
            settledGroup[groupOf[i]] = 1;
            const uint64_t times = std::min<uint64_t>(stateTimes[stateOf[i]], options->runsPrState);
            settled.emplace_back(i, times);
        }
    }
}

template <class F>
void FilterTrainer<F>::offerBatch()
{
    averageEqualDecisions();
    const uint64_t capacity = options->runsPrState;
    if constexpr (isSplitFilter<F>) {
        LearningStrategy<SplitCloud>* split = offers.empty() ? nullptr : &splitStrategy();
        for (const FilterOffer& o : offers) {
            F& root = filters[o.state];
            SplitCloud& cloud = split->regressorOf(o.state);
            root.addAt(cloud, o.point, o.chosen, capacity, minimize, o.value);
        }
        offers.clear();
    } else {
        settleMetPoints();
        for (size_t i = 0; i < offers.size(); ++i) {
            const FilterOffer& o = offers[i];
            if (settledOffer[i] == 0) {
                filters[o.state].add(o.point, o.chosen, capacity, minimize, o.value);
            }
        }
        // The settled offers stay until the flush keeps them.
    }
}

template <class F>
void FilterTrainer<F>::flush()
{
    offerBatch();
    if constexpr (isSplitFilter<F>) {
        flushSplit();
    } else {
        for (auto& [key, filter] : filters) {
            filter.finish(options->runsPrState, minimize);
        }
        for (const auto& [i, times] : settled) {
            const FilterOffer& o = offers[i];
            filters[o.state].keep(o.point, o.chosen, o.value, times);
        }
        settled.clear();
        offers.clear();
        for (auto& [key, filter] : filters) {
            learnedStrategy->updateDistribution(key, filter);
        }
        filters.clear();
    }
}

template <class F>
void FilterTrainer<F>::flushSplit()
{
    if constexpr (isSplitFilter<F>) {
        LearningStrategy<SplitCloud>& s = splitStrategy();
        // Every regressor first: making one may move the others.
        for (const auto& entry : filters) {
            s.indexOf(entry.first);
        }
        std::vector<std::pair<uint64_t, F*>> leaves;
        for (auto& [key, root] : filters) {
            F::collectLeaves(root, leaves, &s.regressorOf(key));
        }
        std::stable_sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const size_t n = leaves.size();
        uint64_t quota = n > 5 ? n / 2 : n >= 3 ? 2 : n;
        const uint64_t capacity = options->runsPrState;
        for (const auto& [mismatch, leaf] : leaves) {
            if (quota > 0) {
                quota -= static_cast<uint64_t>(leaf->trySplit(capacity, minimize));
            } else {
                leaf->finish(capacity, minimize);
                leaf->cloud->update(*leaf);
            }
        }
    }
}

template <class F>
void FilterTrainer<F>::reset()
{
    Trainer::reset();
    filters.clear();
    offers.clear();
    settled.clear();
    interned.clear();
}

template class FilterTrainer<HeapFilter>;
template class FilterTrainer<SweepFilter>;
template class FilterTrainer<SplitFilter<HeapFilter>>;
template class FilterTrainer<SplitFilter<SweepFilter>>;

std::shared_ptr<Trainer> makeTrainer(const Options* options, bool minimize)
{
    const bool sweep = options->filter == LearningFilter::SWEEP;
    switch (options->learningMethod) {
    case LearningMethod::COVARIANCE:
    case LearningMethod::REGRESSION:
    case LearningMethod::NAIVE: {
        const bool points = options->learningMethod != LearningMethod::NAIVE;
        if (sweep) {
            return std::make_shared<FilterTrainer<SweepFilter>>(options, minimize, points);
        }
        return std::make_shared<FilterTrainer<HeapFilter>>(options, minimize, points);
    }
    case LearningMethod::SPLITTING:
        if (sweep) {
            return std::make_shared<FilterTrainer<SplitFilter<SweepFilter>>>(options, minimize, true);
        }
        return std::make_shared<FilterTrainer<SplitFilter<HeapFilter>>>(options, minimize, true);
    default: return std::make_shared<SMCTrainer>(options);
    }
}

}  // namespace learning
