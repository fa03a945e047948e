// kavlin::QLearning<R>: the regressor type of Q-learning strategies over a per-state
// regressor R (kavlin::SimpleRegressor without point variables, kavlin::RefinementTree with
// them). It is R itself; the name marks the two Q-learning instantiations of
// LearningStrategy. learningOptions builds the library's options record from ours.
#pragma once

#include "learning/kavlin/learners.h"
#include "learning/kavlin/qvar.h"
#include "learning/simple_regressor.h"

struct Options;

namespace kavlin {

template <class R>
class QLearning : public R
{
};

}  // namespace kavlin

namespace learning {

// --qlearning-alpha, then the seven doubles from --split-upper-t to --indifference-scale.
kavlin::propts_t learningOptions(const Options& options);

}  // namespace learning
