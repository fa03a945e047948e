// The learning strategy factory. The strategies over regressors live in one allocation with
// their shared pointer's control block; the external learner is made alone and handed over,
// as its constructor loads the plug-in and may throw.
#include "learning/learning_strategy_factory.h"

#include "learning/external_learning.h"
#include "learning/learning_strategy.h"

#include <utility>

namespace learning {

namespace {

// T has to be one of the types instantiated in learning_strategy.cpp: the constructor has no
// definition in the header, so any other T compiles here but fails to link.
template <class T>
std::shared_ptr<AbstractLearningStrategy> make(System* system,
                                               std::shared_ptr<pipeline::StrategyInterface> underStrategy,
                                               bool minimize)
{
    return std::make_shared<LearningStrategy<T>>(system, std::move(underStrategy), minimize);
}

}  // namespace

// One case at most runs per call, so underStrategy is moved from no more than once although each
// case moves it. The clouds and the external learner ignore noPointVariables.
std::shared_ptr<AbstractLearningStrategy> makeLearningStrategy(
    System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy, LearningMethod method, bool minimize,
    bool noPointVariables)
{
    switch (method) {
    case LearningMethod::EXTERNAL:
        // The object is complete before a shared pointer takes it over, so an exception from its
        // constructor reaches the caller with nothing left to release.
        return std::shared_ptr<ExternalLearning>(
            std::make_unique<ExternalLearning>(system, std::move(underStrategy), minimize));
    case LearningMethod::COVARIANCE: return make<CovarianceCloud>(system, std::move(underStrategy), minimize);
    case LearningMethod::SPLITTING: return make<SplitCloud>(system, std::move(underStrategy), minimize);
    case LearningMethod::REGRESSION: return make<LogisticRegressionCloud>(system, std::move(underStrategy), minimize);
    case LearningMethod::NAIVE: return make<NaiveCloud>(system, std::move(underStrategy), minimize);
    case LearningMethod::Q_LEARNING:
        // The choice fixes T for good, and swap accepts only the same T: strategies to be swapped
        // must be made with equal noPointVariables as well as the same method.
        if (noPointVariables) {
            return make<kavlin::QLearning<kavlin::SimpleRegressor>>(system, std::move(underStrategy), minimize);
        }
        return make<kavlin::QLearning<kavlin::RefinementTree>>(system, std::move(underStrategy), minimize);
    case LearningMethod::MODEL_LEARNING:
        if (noPointVariables) {
            return make<kavlin::SimpleMLearning>(system, std::move(underStrategy), minimize);
        }
        return make<kavlin::MLearning>(system, std::move(underStrategy), minimize);
    }
    // Reached only by a value that matches no case; callers must test for null before use.
    return nullptr;
}

}  // namespace learning
