// FilterTrainer<F>: the trainer of the cloud learners (learning methods 0 to 3). During a
// run it records the decisions of the sampling strategy; when the run is accepted it offers
// each decision, with what the rest of the run cost (or the run's whole value under
// --filter 2), to the run filter of its discrete state; at the end of a batch the strategy
// learns from the finished filters. With F a SplitFilter (method 1) each state keeps a
// filter tree that mirrors its SplitCloud tree, and the flush grows both where a leaf's
// samples separate the actions; those trees outlive the batch.
//
// makeTrainer chooses the trainer by learning method and --filter.
#pragma once

#include "learning/learning_strategy.h"
#include "learning/run_filters.h"
#include "learning/split_filter.h"
#include "learning/trainer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>
#include <unordered_map>

struct Options;

namespace learning {

struct FilterRecord {
    StateKey state;
    // Empty when point variables are not recorded.
    StateKey point;
    // The representative of the sampling strategy's choice; null for waiting.
    Edge* chosen = nullptr;
    // The objective at the decision; 0 under --filter 2.
    double cost = 0.0;
};

template <class F>
inline constexpr bool isSplitFilter =
    std::is_same_v<F, SplitFilter<HeapFilter>> || std::is_same_v<F, SplitFilter<SweepFilter>>;

template <class F>
class FilterTrainer : public Trainer
{
public:
    // Borrowed.
    const Options* options;
    bool minimize;
    std::unordered_map<StateKey, F, StateKeyHash> filters;
    ValueArrays interned;
    std::deque<FilterRecord> records;
    // False for the naive clouds, which ignore points.
    bool recordPoints;

    FilterTrainer(const Options* options, bool minimize, bool recordPoints)
        : options(options), minimize(minimize), recordPoints(recordPoints)
    {
    }

    // Records the sampling strategy's decision when every edge of the transition is
    // controllable; the decision is consumed either way.
    void recordTransition(const Edge* const* edges, const ConcreteState& state) override;
    void flush() override;
    void reset() override;
    void beginRun(const ConcreteState&, uint64_t, uint64_t) override {}
    void acceptRun(const ConcreteState& finalState, uint64_t batchRuns, uint64_t acceptedRuns,
                   double finalValue) override;
    void rejectRun() override { records.clear(); }

private:
    // The strategy the split trees were built against (by its control block, which the weak
    // reference keeps from being reused).
    std::weak_ptr<AbstractLearningStrategy> treesOf;

    // Split filters: the learned strategy as a split-cloud strategy; the trees are emptied
    // when it is another one than they were built against.
    LearningStrategy<SplitCloud>& splitStrategy();
    void flushSplit();
};

extern template class FilterTrainer<HeapFilter>;
extern template class FilterTrainer<SweepFilter>;
extern template class FilterTrainer<SplitFilter<HeapFilter>>;
extern template class FilterTrainer<SplitFilter<SweepFilter>>;

// FilterTrainer<SweepFilter> (--filter 1) or FilterTrainer<HeapFilter> for the learning
// methods 0, 2 and 3, their SplitFilter forms for method 1, SMCTrainer for the others. The
// options are borrowed; strategies and objective are set afterwards.
std::shared_ptr<Trainer> makeTrainer(const Options* options, bool minimize);

}  // namespace learning
