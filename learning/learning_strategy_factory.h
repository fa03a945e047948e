// makeLearningStrategy: the empty learned strategy that a learning query trains, chosen by
// the learning method (--learning-method) and, for the Q- and M-learners, by whether the
// query has point variables.
#pragma once

#include "learning/abstract_learning_strategy.h"

#include <cstdint>
#include <memory>

namespace learning {

// Method -1: the external learner plug-in (its loading errors pass through); 0 covariance
// cloud; 1 split cloud; 2 logistic-regression cloud; 3 naive cloud; 4 Q-learning (over
// SimpleRegressor without point variables, RefinementTree with them); 5 M-learning
// (SimpleMLearning without point variables, MLearning with them). Null for any other
// method. No variable, flag or threshold is set.
std::shared_ptr<AbstractLearningStrategy> makeLearningStrategy(
    System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy, int32_t method, bool minimize,
    bool noPointVariables);

}  // namespace learning
