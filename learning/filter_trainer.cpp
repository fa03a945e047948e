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
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

namespace learning {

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
    while (!records.empty()) {
        const FilterRecord& r = records.back();
        const double value = options->filter == LearningFilter::GLOBAL_HEAP ? finalValue : finalValue - r.cost;
        offers.push_back(FilterOffer{r.state, r.point, r.chosen, value});
        records.pop_back();
    }
}

template <class F>
void FilterTrainer<F>::averageEqualDecisions()
{
    // Keys and points are interned: equal values are one array, so the arrays' addresses
    // tell the groups apart.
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
    for (size_t begin = 0; begin < order.size();) {
        size_t end = begin + 1;
        double sum = offers[order[begin]].value;
        while (end < order.size() && group(offers[order[end]]) == group(offers[order[begin]])) {
            sum += offers[order[end]].value;
            ++end;
        }
        const double mean = sum / static_cast<double>(end - begin);
        for (size_t k = begin; k < end; ++k) {
            offers[order[k]].value = mean;
        }
        begin = end;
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
    } else {
        for (const FilterOffer& o : offers) {
            filters[o.state].add(o.point, o.chosen, capacity, minimize, o.value);
        }
    }
    offers.clear();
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
