// FilterTrainer: decisions recorded per run, offered to the state's filter (or filter tree)
// last first when the run is accepted, learned from at the flush. The four instantiations
// and makeTrainer are made here.
#include "learning/filter_trainer.h"

#include "base/options.h"
#include "learning/smc_trainer.h"
#include "learning/variable_value.h"
#include "model/edge.h"
#include "model/transition.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace learning {

template <class F>
void FilterTrainer<F>::recordTransition(const Edge* const* edges, const ConcreteState& state)
{
    if (!Transition(const_cast<Edge* const*>(edges)).isControllable()) {
        return;
    }
    CandidateMove& decision = *samplingStrategy->getLastChoice();
    bool& waited = *samplingStrategy->getWaited();
    if (decision.edge == nullptr && !waited) {
        return;
    }
    FilterRecord r;
    r.state = record(interned, learnedStrategy->stateVariables, state);
    if (recordPoints) {
        r.point = record(interned, learnedStrategy->pointVariables, state);
    }
    r.cost = options->filter == 2 ? 0.0 : concreteValue(*objective, state);
    r.chosen = Edge::actionRepresentative(decision.edge);
    decision.edge = nullptr;
    waited = false;
    if (r.state.length > 0) {
        records.push_back(std::move(r));
    }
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
    const uint64_t capacity = options->runsPrState;
    [[maybe_unused]] LearningStrategy<SplitCloud>* split = nullptr;
    if constexpr (isSplitFilter<F>) {
        if (!records.empty()) {
            split = &splitStrategy();
        }
    }
    while (!records.empty()) {
        const FilterRecord& r = records.back();
        const double value = options->filter == 2 ? finalValue : finalValue - r.cost;
        if constexpr (isSplitFilter<F>) {
            F& root = filters[r.state];
            SplitCloud& cloud = split->regressorOf(r.state);
            root.addAt(cloud, r.point, r.chosen, capacity, minimize, value);
        } else {
            filters[r.state].add(r.point, r.chosen, capacity, minimize, value);
        }
        records.pop_back();
    }
}

template <class F>
void FilterTrainer<F>::flush()
{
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
        std::stable_sort(leaves.begin(), leaves.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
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
    interned.clear();
}

template class FilterTrainer<HeapFilter>;
template class FilterTrainer<SweepFilter>;
template class FilterTrainer<SplitFilter<HeapFilter>>;
template class FilterTrainer<SplitFilter<SweepFilter>>;

std::shared_ptr<Trainer> makeTrainer(const Options* options, bool minimize)
{
    const bool sweep = options->filter == 1;
    switch (options->learningMethod) {
    case 0:
    case 2:
    case 3: {
        const bool points = options->learningMethod != 3;
        if (sweep) {
            return std::make_shared<FilterTrainer<SweepFilter>>(options, minimize, points);
        }
        return std::make_shared<FilterTrainer<HeapFilter>>(options, minimize, points);
    }
    case 1:
        if (sweep) {
            return std::make_shared<FilterTrainer<SplitFilter<SweepFilter>>>(options, minimize, true);
        }
        return std::make_shared<FilterTrainer<SplitFilter<HeapFilter>>>(options, minimize, true);
    default:
        return std::make_shared<SMCTrainer>(options);
    }
}

}  // namespace learning
