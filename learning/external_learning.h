// ExternalLearning: the learned strategy of learning method -1, which hands samples,
// predictions, flushes, copies and its text in the strategy file to a plug-in the user
// supplies (external_learner.h). Candidate moves, the choice among them, the restriction of
// symbolic states and the file's frame are the program's, as for every learned strategy.
//
// The plug-in's learner (handle) is made on the first sample or prediction, dropped by
// forget and cloned by copy. Actions are numbered as in the strategy file (waiting last);
// a move is known by its edge's action representative, which takes the number of the listed
// edge it stands for.
#pragma once

#include "learning/abstract_learning_strategy.h"
#include "learning/external_learner.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace learning {

// The addresses of the plug-in's functions; null where the library exports none.
struct ExternalLearnerHooks
{
    decltype(&tolmar_external_learner_alloc) alloc = nullptr;
    decltype(&tolmar_external_learner_dealloc) dealloc = nullptr;
    decltype(&tolmar_external_learner_sample_handler) sampleHandler = nullptr;
    decltype(&tolmar_external_learner_online_sample_handler) onlineSampleHandler = nullptr;
    decltype(&tolmar_external_learner_clone) clone = nullptr;
    decltype(&tolmar_external_learner_print) print = nullptr;
    decltype(&tolmar_external_learner_predict) predict = nullptr;
    decltype(&tolmar_external_learner_flush) flush = nullptr;
};

class ExternalLearning final : public AbstractLearningStrategy
{
public:
    // The plug-in's learner; null until the first sample or prediction, and after forget.
    void* handle = nullptr;
    // Action identity (edge address, 0 for waiting) to the plug-in's action number; filled
    // when the learner is made. An identity it lacks is entered as 0 when a sample names it.
    std::unordered_map<uint64_t, uint64_t> edgeIndex;
    ExternalLearnerHooks hooks;

    // Loads the plug-in named by TOLMAR_EXTERNAL_LEARNER_LIBRARY. Bug when the variable is
    // unset or empty, the library does not load, or required functions are missing (one
    // line for each); the library stays loaded.
    ExternalLearning(System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy, bool minimize);
    // Releases the learner; the library stays loaded.
    ~ExternalLearning() override;

    // Answers whether the strategy takes the transition in z and leaves z unchanged: the
    // only candidate, or a move of the best weight the plug-in gives (waiting only when no
    // edge reaches it). Counts no prediction.
    bool restrictTransition(SymbolicState& z, const Transition& transition) override;

    // Other ExternalLearning only: the base's flags and system, learners, numbers and
    // hooks. Bug "Invalid strategy type" (and nothing changed) otherwise.
    void swap(AbstractLearningStrategy& other) override;
    // Releases the learner; the next use makes a new one.
    void forget() override;
    // The same plug-in (not loaded again) with a clone of the learner (none before it is made).
    std::unique_ptr<AbstractLearningStrategy> copy() const override;
    // To the sample handler; nothing when the plug-in has none.
    void addSample(const LearningSample& sample, const Options* options) override;
    // To the online sample handler; nothing when the plug-in has none.
    void addOnlineSample(const LearningSample& sample, const Options* options) override;
    // Flushes the learner when there is one.
    void updateDistribution() override;
    void updateDistribution(const StateKey& key, FilterBase& filter) override;
    // No regressor: null.
    Regressor* operator[](const StateKey& key) override;
    // Asks the plug-in for every candidate, even a single one; the sum of the weights,
    // never NaN. Counts itself unless deterministic.
    double predict(CandidateMoves& candidates, const ConcreteState& state, double maxDelay) override;
    // The plug-in's text, then a newline, and a flush; a null text makes the stream bad.
    // The actions are not used.
    void writeRegressors(std::ostream& os, const ActionNumbers& actions) override;
    std::pair<Edge*, double> choose(const CandidateMoves& candidates, double maxDelay, double weightSum) override;

private:
    ExternalLearning(const ExternalLearning& other);
    // Makes the learner and numbers the actions.
    void allocate(uint64_t stateCount, uint64_t pointCount);
    // The sample to the hook, with a learner made first; nothing without a hook.
    void forward(decltype(&tolmar_external_learner_sample_handler) hook, const LearningSample& sample);
    // The plug-in's weight of the action in the state of the buffers; 0 for a negative,
    // infinite or NaN weight.
    double weightOf(uint64_t number) const;
};

}  // namespace learning
