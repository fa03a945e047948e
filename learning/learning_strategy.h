// LearningStrategy<T>: a learned strategy that keeps one regressor of type T per discrete
// state. keyIndex maps each state key met so far to an index into regressors; the empty key
// always maps to 0, whose regressor stands for "no successor state" in Q-learning, and a new
// key takes the number of keys present, so indices are handed out 1, 2, 3 ... in order of
// first use. Keys share the arrays they were made of (a caller never changes an array once
// handed over); a lookup without insertion wraps the strategy's key buffer.
//
// Eight instantiations exist, made in learning_strategy.cpp: the clouds (CovarianceCloud,
// SplitCloud, LogisticRegressionCloud, NaiveCloud) learn from run filters in
// updateDistribution; the Q-learners (kavlin::QLearning over SimpleRegressor or
// RefinementTree) and the M-learners (kavlin::SimpleMLearning, kavlin::MLearning) learn step
// by step in addSample.
#pragma once

#include "learning/abstract_learning_strategy.h"
#include "learning/covariance_cloud.h"
#include "learning/kavlin/learners.h"
#include "learning/logistic_regression_cloud.h"
#include "learning/naive_cloud.h"
#include "learning/q_learning.h"
#include "learning/split_cloud.h"
#include "learning/state_key.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace learning {

template <class T>
inline constexpr bool isQLearningType = std::is_same_v<T, kavlin::QLearning<kavlin::SimpleRegressor>> ||
                                        std::is_same_v<T, kavlin::QLearning<kavlin::RefinementTree>>;

template <class T>
inline constexpr bool isMLearningType =
    std::is_same_v<T, kavlin::SimpleMLearning> || std::is_same_v<T, kavlin::MLearning>;

// The regressors that learn step by step in addSample.
template <class T>
inline constexpr bool learnsBySample = isQLearningType<T> || isMLearningType<T>;

template <class T>
class LearningStrategy final : public AbstractLearningStrategy
{
public:
    std::unordered_map<StateKey, uint64_t, StateKeyHash> keyIndex;
    std::vector<T> regressors;
    // predict calls made while not deterministic; choose compares it with the threshold.
    uint64_t predictions = 0;

    // One default regressor, the empty key's.
    LearningStrategy(System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy, bool minimize);
    ~LearningStrategy() override = default;

    // The index of the key, inserted when new (keeping the key's array); regressors grow
    // to cover it.
    uint64_t indexOf(const StateKey& key);
    // The regressor of the key, inserted when new.
    T& regressorOf(const StateKey& key) { return regressors[indexOf(key)]; }
    // The regressor of the key without inserting it; null when there is none.
    T* findRegressor(const StateKey& key);

    // Answers whether the strategy takes the transition in z (the empty transition:
    // waiting) and leaves z unchanged: the only candidate, an edge among the candidates of a
    // state never learned, or the best move by the deterministic weights (an edge wins a
    // tie with waiting). Never counts a prediction.
    bool restrictTransition(SymbolicState& z, const Transition& transition) override;

    // Same T only: exchanges the base's flags and system, the keys and the regressors, not
    // predictions. Bug "Invalid strategy type" (and nothing changed) otherwise.
    void swap(AbstractLearningStrategy& other) override;
    // Back to one default regressor and the empty key; the base and predictions stay.
    void forget() override;
    // The keys share their arrays with this strategy's; the regressors are deep copies.
    std::unique_ptr<AbstractLearningStrategy> copy() const override;
    // Q- and M-learning: indexes the from key, then the to key, and learns the step. The
    // clouds learn nothing here.
    void addSample(const LearningSample& sample, const Options* options) override;
    void addOnlineSample(const LearningSample& sample, const Options* options) override;
    // Q- and M-learning: predictions restart from 0; the M-learners also settle their values
    // over all states (value iteration). The clouds: nothing.
    void updateDistribution() override;
    // Covariance, logistic and naive clouds: the key's regressor learns from the filter.
    void updateDistribution(const StateKey& key, FilterBase& filter) override;
    // The regressor of the key as an opaque handle (a T).
    Regressor* operator[](const StateKey& key) override;
    bool isQLearning() const override { return isQLearningType<T>; }
    bool learnsAvailableMoves() const override { return learnsBySample<T>; }
    // Weighs two or more candidates from the regressor of the state's key: exploration
    // weights for the Q- and M-learners, cloud weights for the clouds. NaN (and no weight
    // written) for fewer than two candidates or a key never learned. Counts itself in
    // predictions unless deterministic. Regressors know a move by its action, the
    // representative of its edge.
    double predict(CandidateMoves& candidates, const ConcreteState& state, double maxDelay) override;
    // One entry per key but the empty one, in keyIndex's order: the key's values, the
    // header of T's regressor object, then the regressor.
    void writeRegressors(std::ostream& os, const ActionNumbers& actions) override;
    // Greedy also when predict found no regressor (a NaN sum).
    std::pair<Edge*, double> choose(const CandidateMoves& candidates, double maxDelay, double weightSum) override;
    uint64_t predictionsMade() const override { return predictions; }

    // A library learner's values as weights: mean, visits (the count) and variance of each
    // candidate's action; NaN for an action without value. The range of the means written.
    LookupResult lookup(const T& regressor, CandidateMoves& candidates, uint64_t n, const double* point) const;
    // Weights between 0 and 1 by value within the looked-up range, plus exploration terms
    // while exploring; every weight 1 when the range is not finite. Returns their sum.
    double explorationWeights(CandidateMoves& candidates, LookupResult range, bool deterministic) const;
    // Cloud weights are preferences: a candidate the cloud does not know (its weight still
    // the preset) weighs 0 when deterministic, else as much as the best known one (at least
    // 0). Returns the sum of the weights.
    double cloudWeights(CandidateMoves& candidates, bool deterministic) const;

private:
    // The edges of the candidates while they carry their actions.
    std::vector<Edge*> edges;

    LearningStrategy(const LearningStrategy& other);
    // The regressor of the state's key, evaluated into the key buffer; null when none.
    template <class State>
    T* regressorOfState(State& state);
    // Presets the weights, looks up and weighs: the weight sum.
    double weigh(T& regressor, CandidateMoves& candidates, bool deterministic);
};

extern template class LearningStrategy<CovarianceCloud>;
extern template class LearningStrategy<SplitCloud>;
extern template class LearningStrategy<LogisticRegressionCloud>;
extern template class LearningStrategy<NaiveCloud>;
extern template class LearningStrategy<kavlin::QLearning<kavlin::SimpleRegressor>>;
extern template class LearningStrategy<kavlin::QLearning<kavlin::RefinementTree>>;
extern template class LearningStrategy<kavlin::SimpleMLearning>;
extern template class LearningStrategy<kavlin::MLearning>;

}  // namespace learning
