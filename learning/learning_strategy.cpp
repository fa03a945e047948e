// LearningStrategy<T>: the key-to-regressor container and the per-type learning slots. The
// eight instantiations are made here; the per-type differences are compile-time branches.
#include "learning/learning_strategy.h"

#include "base/options.h"
#include "model/exceptions.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace learning {

namespace {

// Regressors that learn from one run filter per state in updateDistribution.
template <class T>
inline constexpr bool learnsFromFilter = std::is_same_v<T, CovarianceCloud> ||
                                         std::is_same_v<T, LogisticRegressionCloud> ||
                                         std::is_same_v<T, NaiveCloud>;

}  // namespace

template <class T>
LearningStrategy<T>::LearningStrategy(System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy,
                                      bool minimize)
    : AbstractLearningStrategy(system, std::move(underStrategy), minimize)
{
    forget();
}

template <class T>
LearningStrategy<T>::LearningStrategy(const LearningStrategy& other)
    : AbstractLearningStrategy(other), keyIndex(other.keyIndex), regressors(other.regressors),
      predictions(other.predictions)
{
}

template <class T>
uint64_t LearningStrategy<T>::indexOf(const StateKey& key)
{
    const uint64_t index = keyIndex.try_emplace(key, keyIndex.size()).first->second;
    while (index >= regressors.size()) {
        regressors.emplace_back();
    }
    return index;
}

template <class T>
T* LearningStrategy<T>::findRegressor(const StateKey& key)
{
    const auto found = keyIndex.find(key);
    if (found == keyIndex.end() || found->second >= regressors.size()) {
        return nullptr;
    }
    return &regressors[found->second];
}

template <class T>
void LearningStrategy<T>::swap(AbstractLearningStrategy& other)
{
    auto* same = dynamic_cast<LearningStrategy<T>*>(&other);
    if (same == nullptr) {
        throw Bug("Invalid strategy type");
    }
    AbstractLearningStrategy::swap(other);
    keyIndex.swap(same->keyIndex);
    regressors.swap(same->regressors);
}

template <class T>
void LearningStrategy<T>::forget()
{
    regressors.clear();
    keyIndex.clear();
    regressors.emplace_back();
    keyIndex.emplace(StateKey{}, 0);
}

template <class T>
std::unique_ptr<AbstractLearningStrategy> LearningStrategy<T>::copy() const
{
    return std::unique_ptr<AbstractLearningStrategy>(new LearningStrategy(*this));
}

template <class T>
void LearningStrategy<T>::addSample(const StateKey& from, const StateKey& to, const StateKey& fromPoint,
                                    const StateKey& toPoint, const std::vector<uint64_t>& actions, double,
                                    double value, double delta, uint64_t action, uint64_t, const Options* options)
{
    if constexpr (learnsBySample<T>) {
        assert(options != nullptr);
        const kavlin::propts_t opts = learningOptions(*options);
        const uint64_t fromIndex = indexOf(from);
        const uint64_t toIndex = indexOf(to);
        const double* const fromValues = fromPoint.values.get();
        const double* const toValues = toPoint.values.get();
        T& learner = regressors[fromIndex];
        if constexpr (std::is_same_v<T, kavlin::QLearning<kavlin::SimpleRegressor>>) {
            learner.update(fromPoint.length, fromValues, toValues, actions.data(), actions.size(), action, toIndex,
                           value, regressors, minimize, delta, opts);
        } else if constexpr (std::is_same_v<T, kavlin::QLearning<kavlin::RefinementTree>>) {
            double target = value;
            if (toIndex != 0 && opts.discount != 0.0) {
                const double q = regressors[toIndex].getBestQ(toValues, minimize, actions.data(), actions.size());
                if (std::isfinite(q)) {
                    target = value + opts.discount * q;
                }
            }
            learner.update(action, fromValues, fromPoint.length, target, delta, opts);
        } else {
            learner.addSample(fromPoint.length, fromValues, toValues, actions.data(), actions.size(), action,
                              toIndex, value, regressors, minimize, delta, opts);
        }
    }
}

template <class T>
void LearningStrategy<T>::addOnlineSample(const StateKey&, const StateKey&, const StateKey&, const StateKey&,
                                          const std::vector<uint64_t>&, double, double, double, uint64_t, uint64_t,
                                          const Options*)
{
}

template <class T>
void LearningStrategy<T>::updateDistribution()
{
    if constexpr (learnsBySample<T>) {
        predictions = 0;
    }
}

template <class T>
void LearningStrategy<T>::updateDistribution(const StateKey& key, FilterBase& filter)
{
    if constexpr (learnsFromFilter<T>) {
        regressorOf(key).update(filter);
    }
}

template <class T>
Regressor* LearningStrategy<T>::operator[](const StateKey& key)
{
    return reinterpret_cast<Regressor*>(&regressorOf(key));
}

// Move choice and weighing come with the candidate moves; the strategy file with its writer.
template <class T>
bool LearningStrategy<T>::restrictTransition(SymbolicState&, const Transition&)
{
    return true;
}

template <class T>
std::pair<Edge*, double> LearningStrategy<T>::nextMove(const ConcreteState&, double)
{
    return {nullptr, 0.0};
}

template <class T>
void LearningStrategy<T>::write(std::ostream&)
{
}

template <class T>
pipeline::ActionWindow LearningStrategy<T>::actionInterval(const ConcreteState&, const Transition&)
{
    return {};
}

template <class T>
double LearningStrategy<T>::predict(CandidateMoves&, const ConcreteState&, double)
{
    return std::numeric_limits<double>::quiet_NaN();
}

template <class T>
void LearningStrategy<T>::writeRegressors(std::ostream&, const std::map<uint64_t, uint64_t>&)
{
}

template <class T>
std::pair<Edge*, double> LearningStrategy<T>::choose(const CandidateMoves&, double, double)
{
    return {nullptr, 0.0};
}

template class LearningStrategy<CovarianceCloud>;
template class LearningStrategy<SplitCloud>;
template class LearningStrategy<LogisticRegressionCloud>;
template class LearningStrategy<NaiveCloud>;
template class LearningStrategy<kavlin::QLearning<kavlin::SimpleRegressor>>;
template class LearningStrategy<kavlin::QLearning<kavlin::RefinementTree>>;
template class LearningStrategy<kavlin::SimpleMLearning>;
template class LearningStrategy<kavlin::MLearning>;

}  // namespace learning
