// makeLearningStrategy: the empty learned strategy that a learning query trains, chosen by
// the learning method (--learning-method) and, for the Q- and M-learners, by whether the
// query has point variables.
#pragma once

#include "base/option_codes.h"
#include "learning/abstract_learning_strategy.h"

#include <cstdint>
#include <memory>

namespace learning {

// EXTERNAL: the external learner plug-in (its loading errors pass through); COVARIANCE,
// SPLITTING, REGRESSION, NAIVE: the covariance, split, logistic-regression and naive clouds;
// Q_LEARNING over SimpleRegressor without point variables, RefinementTree with them;
// MODEL_LEARNING: SimpleMLearning without point variables, MLearning with them. Null for any
// other value. No variable, flag or threshold is set.
std::shared_ptr<AbstractLearningStrategy> makeLearningStrategy(
    System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy, LearningMethod method, bool minimize,
    bool noPointVariables);

}  // namespace learning
