// LearningStrategy<T>: the key-to-regressor container and the per-type learning slots. The
// eight instantiations are made here; the per-type differences are compile-time branches.
#include "learning/learning_strategy.h"

#include "base/options.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/transition.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <ostream>

namespace learning {

namespace {

// Keeps one regressor per discrete state, numbered by the state's key, and turns what it has
// learned into weights for the candidate moves. Training comes in through addSample or the filter
// form of updateDistribution, depending on T; index 0 is set aside for the empty key, which a
// sample reads as the end of the run. A query finds the state's regressor, evaluates the point
// variables and calls weigh, which looks up raw values and hands them to explorationWeights or
// cloudWeights. Queries share the key and point buffers, the edge list and the prediction count,
// so one query overwrites the scratch data of the one before.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Regressors that learn from one run filter per state in updateDistribution.
template <class T>
inline constexpr bool learnsFromFilter =
    std::is_same_v<T, CovarianceCloud> || std::is_same_v<T, LogisticRegressionCloud> || std::is_same_v<T, NaiveCloud>;

// The learners of the learning library, looked up one action at a time.
template <class T>
inline constexpr bool usesLibraryLookup =
    learnsBySample<T> && !std::is_same_v<T, kavlin::QLearning<kavlin::SimpleRegressor>>;

}  // namespace

template <class T>
LearningStrategy<T>::LearningStrategy(System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy,
                                      bool minimize)
    : AbstractLearningStrategy(system, std::move(underStrategy), minimize)
{
    // Registers the empty key at index 0 before a sample can claim that index for a real state.
    forget();
}

template <class T>
LearningStrategy<T>::LearningStrategy(const LearningStrategy& other)
    : AbstractLearningStrategy(other),
      keyIndex(other.keyIndex),
      regressors(other.regressors),
      predictions(other.predictions)
{
}

template <class T>
uint64_t LearningStrategy<T>::indexOf(const StateKey& key)
{
    // A new key takes the table's current size as its index, so indexes run without gaps in order
    // of arrival; a known key keeps the one it has.
    const uint64_t index = keyIndex.try_emplace(key, keyIndex.size()).first->second;
    // Growing the vector can move its elements, so references and pointers to regressors taken
    // before this call may no longer hold.
    while (index >= regressors.size()) {
        regressors.emplace_back();
    }
    return index;
}

// Unlike indexOf it adds nothing: a state never learned gives null, which the queries treat as no
// knowledge. The pointer leads into the vector and lasts until that grows or is cleared.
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
    LearningStrategy& same = strategyOfKind<LearningStrategy>(&other);
    AbstractLearningStrategy::swap(other);
    keyIndex.swap(same.keyIndex);
    regressors.swap(same.regressors);
}

template <class T>
void LearningStrategy<T>::forget()
{
    regressors.clear();
    keyIndex.clear();
    // The first regressor and the empty key must go in together, right after clearing: addSample
    // takes index 0 as nowhere, so a real state stored there would lose its future value.
    regressors.emplace_back();
    keyIndex.emplace(StateKey{}, 0);
}

template <class T>
std::unique_ptr<AbstractLearningStrategy> LearningStrategy<T>::copy() const
{
    return std::unique_ptr<AbstractLearningStrategy>(new LearningStrategy(*this));
}

template <class T>
void LearningStrategy<T>::addSample(const LearningSample& sample, const Options* options)
{
    if constexpr (learnsBySample<T>) {
        assert(options != nullptr);
        const auto& [from, to, fromPoint, toPoint, actions, ignored, value, delta, action, word] = sample;
        const kavlin::propts_t opts = learningOptions(*options);
        // Both indexes are fetched before the learner is referenced below, since either call may
        // add a regressor and move the others.
        const uint64_t fromIndex = indexOf(from);
        const uint64_t toIndex = indexOf(to);
        const double* const fromValues = fromPoint.values.get();
        const double* const toValues = toPoint.values.get();
        T& learner = regressors[fromIndex];
        if constexpr (std::is_same_v<T, kavlin::QLearning<kavlin::SimpleRegressor>>) {
            learner.update(fromPoint.length, fromValues, toValues, actions.data(), actions.size(), action, toIndex,
                           value, regressors, minimize, delta, opts);
        } else if constexpr (std::is_same_v<T, kavlin::QLearning<kavlin::RefinementTree>>) {
            // The tree only fits targets, so the Q-learning target is formed here: the step's
            // value plus the discounted best value where it led. With value 3, discount 0.99 and
            // best value 10 the target is 12.9.
            double target = value;
            if (toIndex != 0 && opts.discount != 0.0) {
                const double q = regressors[toIndex].getBestQ(toValues, minimize, actions.data(), actions.size());
                // No finite value is known where the step led, so the step's own value stands
                // alone as target; an infinite one would spoil the leaf's running mean.
                if (std::isfinite(q)) {
                    target = value + opts.discount * q;
                }
            }
            learner.update(action, fromValues, fromPoint.length, target, delta, opts);
        } else {
            // The M-learner gets the whole vector because its values depend on those of successor
            // learners, which it finds by toIndex.
            learner.addSample(fromPoint.length, fromValues, toValues, actions.data(), actions.size(), action, toIndex,
                              value, regressors, minimize, delta, opts);
        }
    }
}

template <class T>
void LearningStrategy<T>::addOnlineSample(const LearningSample&, const Options*)
{
}

template <class T>
void LearningStrategy<T>::updateDistribution()
{
    if constexpr (learnsBySample<T>) {
        // Restarts the count that explorationWeights compares with explorationThreshold, so the
        // extra exploration term stays off again until enough new predictions have been made.
        predictions = 0;
    }
    if constexpr (isMLearningType<T>) {
        // The end of a batch: the learned model's values settle.
        T::valueIteration(regressors, minimize);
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

template <class T>
template <class State>
T* LearningStrategy<T>::regressorOfState(State& state)
{
    // The key is built over keyBuffer, which the next call overwrites, so it serves this one
    // search and must not be stored.
    evaluateVariables(state, stateVariables, keyBuffer.get());
    return findRegressor(StateKey{keyBuffer, stateVariables.size()});
}

namespace {

// While it lives, each candidate carries its action (the representative of its edge), as
// the regressors learned it; the edges to fire come back when it ends.
class ActionView
{
public:
    // Saves each edge at its candidate's position. The moves must not be reordered, added or
    // removed while the view lives, because the destructor puts the edges back by index.
    ActionView(CandidateMoves& candidates, std::vector<Edge*>& edges) : candidates(candidates), edges(edges)
    {
        edges.clear();
        for (CandidateMove& c : candidates.moves) {
            edges.push_back(c.edge);
            c.edge = Edge::actionRepresentative(c.edge);
        }
    }
    ~ActionView()
    {
        for (size_t i = 0; i < edges.size(); ++i) {
            candidates.moves[i].edge = edges[i];
        }
    }
    ActionView(const ActionView&) = delete;
    ActionView& operator=(const ActionView&) = delete;

private:
    CandidateMoves& candidates;
    std::vector<Edge*>& edges;
};

// The comparison is written so that NaN fails it and gives 0, as do zero and negative counts.
// Counts from 2^64 up are clamped, since converting them to uint64_t would be undefined.
uint64_t visitsOf(double count)
{
    if (!(count > 0.0)) {
        return 0;
    }
    return count < 18446744073709551616.0 ? static_cast<uint64_t>(count) : std::numeric_limits<uint64_t>::max();
}

}  // namespace

// Replaces each candidate's weight by its share in the choice and returns their sum. It needs
// pointBuffer filled for the same state beforehand.
template <class T>
double LearningStrategy<T>::weigh(T& regressor, CandidateMoves& candidates, bool deterministic)
{
    // The worst possible value marks a candidate as unknown until a lookup overwrites it;
    // cloudWeights recognises unknown actions by exactly this value.
    const double preset = minimize ? infinity : -infinity;
    for (CandidateMove& c : candidates.moves) {
        c.weight = preset;
    }
    const uint64_t n = pointVariables.size();
    const double* const point = pointBuffer.get();
    LookupResult range;
    {
        // The inner block ends the view right after the lookup, so the weighting and the callers
        // see the real edges again.
        const ActionView actions(candidates, edges);
        if constexpr (usesLibraryLookup<T>) {
            range = lookup(regressor, candidates, n, point);
        } else {
            range = regressor.lookup(candidates, n, point);
        }
    }
    if constexpr (learnsBySample<T>) {
        return explorationWeights(candidates, range, deterministic);
    } else {
        return cloudWeights(candidates, deterministic);
    }
}

template <class T>
double LearningStrategy<T>::predict(CandidateMoves& candidates, const ConcreteState& state, double)
{
    // NaN tells the caller that no weights were made: with fewer than two candidates there is
    // nothing to weigh, and below, a state without a regressor has nothing to weigh by.
    if (candidates.moves.size() < 2) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    T* const regressor = regressorOfState(state);
    if (regressor == nullptr) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (!deterministic) {
        // Counted before weighing, so the prediction that reaches the threshold already explores.
        // Deterministic queries leave the count alone.
        ++predictions;
    }
    evaluateVariables(state, pointVariables, pointBuffer.get());
    return weigh(*regressor, candidates, deterministic);
}

// Tells whether the strategy allows the transition from the symbolic state, by weighing the
// candidates as a deterministic run would and comparing the taken one with the best.
template <class T>
bool LearningStrategy<T>::restrictTransition(SymbolicState& z, const Transition& transition)
{
    symbolicCandidateMoves(z, moves);
    if (moves.moves.empty()) {
        return false;
    }
    Edge* const action = Edge::actionRepresentative(transition.edges[0]);
    const auto isAction = [&](const CandidateMove& c) { return sameMove(c.edge, transition.edges[0]); };
    if (moves.moves.size() == 1) {
        return isAction(moves.moves[0]);
    }
    T* const regressor = regressorOfState(z);
    if (regressor == nullptr) {
        // Every edge is a best move; a run waits only where they loop without time.
        return action != nullptr ? std::any_of(moves.moves.begin(), moves.moves.end(), isAction)
                                 : waitsAfterLoop(moves, 1.0);
    }
    evaluateVariables(z, pointVariables, pointBuffer.get());
    weigh(*regressor, moves, true);
    double top = 0.0;
    const Edge* winner = nullptr;
    // Finds the top weight and whether an edge holds it. A higher weight clears winner, so a wait
    // on top leaves it null; an edge that ties with the wait sets it, whichever comes first. With
    // wait and edge both at 1, the edge counts as the winner.
    for (const CandidateMove& c : moves.moves) {
        if (c.weight > top) {
            top = c.weight;
            winner = nullptr;
        }
        if (c.weight == top && c.edge != nullptr) {
            winner = c.edge;
        }
    }
    const auto taken = std::find_if(moves.moves.begin(), moves.moves.end(), isAction);
    if (taken == moves.moves.end()) {
        return false;
    }
    if (action != nullptr) {
        // The best move, or what runs do where their best edges loop without time.
        return taken->weight == top || movesOnAfterLoop(moves, top, transition.edges[0]);
    }
    // Waiting: the best move, or what runs do where their best edges loop without time.
    return (taken->weight == top && winner == nullptr) || waitsAfterLoop(moves, top);
}

template <class T>
std::pair<Edge*, double> LearningStrategy<T>::choose(const CandidateMoves& candidates, double maxDelay,
                                                     double weightSum)
{
    return chooseMove(candidates, maxDelay, weightSum, predictions, true);
}

template <class T>
LookupResult LearningStrategy<T>::lookup(const T& regressor, CandidateMoves& candidates, uint64_t n,
                                         const double* point) const
{
    LookupResult result = noWeights();
    if constexpr (usesLibraryLookup<T>) {
        for (CandidateMove& c : candidates.moves) {
            const kavlin::qvar_t q = regressor.lookup(actionOf(c.edge), point, n);
            // NaN marks an action never updated here. It stays out of the range, and
            // explorationWeights later treats it as unknown.
            if (std::isnan(q.mean)) {
                c.weight = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            c.weight = q.mean;
            c.visits = visitsOf(q.count);
            c.variance = q.variance;
            noteWeight(result, q.mean);
        }
    }
    return result;
}

// Turns raw values into choice weights, better values weighing more. Deterministic weights depend
// on the value's place in the range alone; otherwise visits and variance also count, so that
// poorly known moves keep a chance.
template <class T>
double LearningStrategy<T>::explorationWeights(CandidateMoves& candidates, LookupResult range, bool deterministic) const
{
    std::vector<CandidateMove>& moves = candidates.moves;
    const double lo = range.first;
    const double hi = range.second;
    // Equal ends would make position divide by zero, hence a width of 1.
    const double width = lo == hi ? 1.0 : hi - lo;
    const uint64_t k = moves.size();
    // Without a finite range, or with a single move, there is nothing to compare: each move weighs
    // 1, so three moves sum to 3.
    if (std::isinf(lo) || std::isinf(hi) || k <= 1) {
        for (CandidateMove& a : moves) {
            a.weight = 1.0;
        }
        return static_cast<double>(k);
    }
    const bool m = minimize;
    const double worst = m ? infinity : -infinity;
    double best = worst;
    double bestVariance = 0.0;
    uint64_t bestVisits = 0;
    uint64_t total = 0;
    for (CandidateMove& a : moves) {
        if (std::isnan(a.weight)) {
            a.weight = worst;
            continue;
        }
        total += a.visits;
        const bool better = m ? a.weight < best : a.weight > best;
        // Among equal values the one with the larger variance becomes the reference, which makes
        // the comparison below more lenient; an infinite variance is given up for the next known
        // candidate.
        if (better || (a.weight == best && a.variance > bestVariance) || std::isinf(bestVariance)) {
            best = a.weight;
            bestVariance = a.variance;
            bestVisits = a.visits;
        }
    }
    // The early return guarantees k of at least 2, so the division is sound; three moves give 0.5.
    const double lambda =
        !deterministic && predictions >= explorationThreshold ? 1.0 / static_cast<double>(k - 1) : 0.0;
    const double fill = std::isfinite(best) ? best : 0.0;
    const bool exploring = !deterministic && total > 0;
    // Where v lies between the worst and the best value looked up, 0 to 1.
    const auto position = [&](double v) { return m ? (hi - v) / width : (v - lo) / width; };
    // position maps the range to 0 for the worst value and 1 for the best: over 2 to 10, the value
    // 4 gives 0.75 when minimising and 0.25 when maximising.
    double sum = 0.0;
    for (CandidateMove& a : moves) {
        if (std::isinf(a.weight)) {
            // A deterministic choice does not gamble on an unknown move; a sampling one pretends
            // below that it has the best value and no visits.
            if (deterministic) {
                a.weight = 0.0;
                continue;
            }
            a.weight = fill;
            a.visits = 0;
            a.variance = 0.0;
        }
        const double v = a.weight;
        const uint64_t most = std::max(a.visits, bestVisits);
        double w = 0.0;
        if (exploring && most > 0) {
            double e = 0.0;
            if (a.variance == 0.0 && bestVariance == 0.0) {
                // More visits sharpen the preference: position 0.75 weighs 0.75^4, about 0.32, at
                // 16 visits. The exponent is capped at 1000.
                e = std::pow(position(v), std::min(std::sqrt(static_cast<double>(most)), 1000.0));
            } else if (v == best) {
                e = 1.0;
            } else {
                // The weight falls as the gap to the best outgrows the spread. Variances 3 and 1,
                // 20 visits and a gap of 4 give 2 / 3.0 / 4, about 0.17. The best itself is
                // handled above because its gap of 0 would be a divisor.
                e = std::min(1.0, std::sqrt(a.variance + bestVariance) / std::log(static_cast<double>(most)) /
                                      std::fabs(best - v));
            }
            // The exploration bonus grows for rarely visited moves: with lambda 0.5, 20 visits in
            // total and 5 here it is about 0.36. Unvisited moves take the flat term, which avoids
            // dividing by 0.
            const double x =
                a.visits == 0 || a.visits == total
                    ? lambda / (1.0 + lambda)
                    : lambda * std::sqrt(2.0 * std::log(static_cast<double>(total)) / static_cast<double>(a.visits)) /
                          (1.0 + lambda);
            w = e + x;
        } else if (lo != hi) {
            // Without exploration the weight is linear in the value, so the best move gets 1 and
            // the worst 0.
            w = position(v);
        } else {
            w = v == lo ? 1.0 : 0.0;
        }
        a.weight = w;
        sum += w;
    }
    return sum;
}

template <class T>
double LearningStrategy<T>::cloudWeights(CandidateMoves& candidates, bool deterministic) const
{
    // The weight predict preset: the cloud does not know the candidate's action.
    const double unknown = minimize ? infinity : -infinity;
    double fill = 0.0;
    if (!deterministic) {
        // Finds the largest known weight for unknown actions to borrow when sampling: 0.2, 0.7 and
        // one unknown become 0.2, 0.7 and 0.7, sum 1.6. In a deterministic choice unknown actions
        // get 0.
        for (const CandidateMove& c : candidates.moves) {
            if (c.weight != unknown && c.weight > fill) {
                fill = c.weight;
            }
        }
    }
    double sum = 0.0;
    for (CandidateMove& c : candidates.moves) {
        if (c.weight == unknown) {
            c.weight = fill;
        }
        sum += c.weight;
    }
    return sum;
}

namespace {

const char* const noPrinting = "{\"error\":\"Strategy does not support printing\"}";

// The opening of a regressor object of type T in the strategy file, up to the regressor.
// Only the Q- and M-learners write the strategy's minimise flag.
template <class T>
void writeRegressorHeader(std::ostream& os, bool minimize)
{
    if constexpr (learnsBySample<T>) {
        // The object opened here stays open; writeRegressors adds its closing brace after the
        // regressor.
        os << "{\"type\":\"act->point->val\",\"representation\":\"simpletree\",\"minimize\":" << (minimize ? 1 : 0)
           << ",\"regressor\":\n";
    } else {
        const char* representation = "simpletree";
        if constexpr (std::is_same_v<T, CovarianceCloud>) {
            representation = "covariance";
        } else if constexpr (std::is_same_v<T, LogisticRegressionCloud>) {
            representation = "logistic";
        }
        os << "{\"type\":\"point->act->val\",\"representation\":\"" << representation
           << "\",\"minimize\":0,\"regressor\":\n";
    }
}

}  // namespace

template <class T>
void LearningStrategy<T>::writeRegressors(std::ostream& os, const ActionNumbers& actions)
{
    // The library's printers number an action they do not find as 0 and add it to their
    // map; a map that grew means a wrong number was written.
    ActionNumbers libraryActions;
    if constexpr (usesLibraryLookup<T>) {
        // A copy, so that entries added by the printers leave the caller's numbering untouched and
        // show up as a difference in size.
        libraryActions = actions;
    }
    constexpr int depth = 4;
    bool first = true;
    for (const auto& [key, index] : keyIndex) {
        // The empty key stands for the end of a run, not a state, so it is not written. This is
        // also why commas follow the first flag and not the position in the table.
        if (key.length == 0) {
            continue;
        }
        os << (first ? "\n\t\t\"(" : ",\n\t\t\"(");
        first = false;
        for (uint64_t i = 0; i < key.length; ++i) {
            if (i != 0) {
                os << ',';
            }
            os << key.values[i];
        }
        os << ")\":\n\t\t\t";
        writeRegressorHeader<T>(os, minimize);
        const T& regressor = regressors[index];
        if constexpr (std::is_same_v<T, CovarianceCloud> || std::is_same_v<T, LogisticRegressionCloud>) {
            writeTabs(os, depth);
            os << noPrinting;
        } else if constexpr (usesLibraryLookup<T>) {
            if constexpr (isMLearningType<T>) {
                regressor.print(os, depth, libraryActions, regressors);
            } else {
                regressor.print(os, depth, libraryActions);
            }
            // Checked after each regressor, when its text is already in the stream, so output cut
            // short by the exception is incomplete.
            if (libraryActions.size() != actions.size()) {
                throwUnknownFileAction();
            }
        } else {
            regressor.print(os, depth, actions);
        }
        os << "\n\t\t\t}";
    }
}

// The member templates are defined in this source file, so a regressor type used elsewhere needs
// its instantiation here to link.
template class LearningStrategy<CovarianceCloud>;
template class LearningStrategy<SplitCloud>;
template class LearningStrategy<LogisticRegressionCloud>;
template class LearningStrategy<NaiveCloud>;
template class LearningStrategy<kavlin::QLearning<kavlin::SimpleRegressor>>;
template class LearningStrategy<kavlin::QLearning<kavlin::RefinementTree>>;
template class LearningStrategy<kavlin::SimpleMLearning>;
template class LearningStrategy<kavlin::MLearning>;

}  // namespace learning
