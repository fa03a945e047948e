// A learned strategy that records what trainers hand it: samples (online or not), the two
// distribution updates and forget; it weighs nothing. For the trainer tests.
#pragma once

#include "learning/abstract_learning_strategy.h"
#include "learning/run_filters.h"

#include <ostream>
#include <vector>

namespace learning_test {

// One recorded sample, with the `online` flag telling which of the two add methods received it.
// The recorder fills it by position, so the order of the fields is part of the contract: swapping
// two of the same type, such as `value` and `delta`, would still compile and mix them up.
struct SampleCall
{
    bool online = false;
    learning::StateKey from;
    learning::StateKey to;
    learning::StateKey fromPoint;
    learning::StateKey toPoint;
    std::vector<uint64_t> actions;
    double value = 0.0;
    double delta = 0.0;
    uint64_t action = 0;
    uint64_t word = 0;
};

// A run filter's kept samples at the time the strategy learned from it.
struct FilterUpdate
{
    learning::StateKey key;
    // A vector of its own, so that samples the filter later drops or gains don't change the
    // record.
    std::vector<learning::FilterSample> samples;
};

class RecordingStrategy : public learning::AbstractLearningStrategy
{
public:
    // Offline and online samples share one list, which keeps the order in which they arrived
    // relative to each other.
    std::vector<SampleCall> calls;
    std::vector<FilterUpdate> filterUpdates;
    int distributionUpdates = 0;
    int forgets = 0;
    // Returned by `isQLearning`; a test sets it to choose which kind of strategy the trainer sees.
    bool qLearning = false;

    using AbstractLearningStrategy::AbstractLearningStrategy;

    bool restrictTransition(SymbolicState&, const Transition&) override { return true; }
    void write(std::ostream&) override {}
    void forget() override { ++forgets; }
    // There is no copy to hand out, so this strategy only suits callers that accept null here.
    std::unique_ptr<AbstractLearningStrategy> copy() const override { return nullptr; }
    void addSample(const learning::LearningSample& s, const Options*) override
    {
        calls.push_back({false, s.from, s.to, s.fromPoint, s.toPoint, s.actions, s.value, s.delta, s.action, s.word});
    }
    void addOnlineSample(const learning::LearningSample& s, const Options*) override
    {
        calls.push_back({true, s.from, s.to, s.fromPoint, s.toPoint, s.actions, s.value, s.delta, s.action, s.word});
    }
    void updateDistribution() override { ++distributionUpdates; }
    void updateDistribution(const learning::StateKey& key, learning::FilterBase& filter) override
    {
        // This overload leaves `distributionUpdates` alone, so the two kinds of update can be
        // checked apart.
        filterUpdates.push_back({key, filter.samples()});
    }
    learning::Regressor* operator[](const learning::StateKey&) override { return nullptr; }
    bool isQLearning() const override { return qLearning; }
    double predict(learning::CandidateMoves&, const ConcreteState&, double) override { return 0.0; }
    void writeRegressors(std::ostream&, const std::map<uint64_t, uint64_t>&) override {}
    std::pair<Edge*, double> choose(const learning::CandidateMoves&, double, double) override { return {nullptr, 0.0}; }
};

}  // namespace learning_test
