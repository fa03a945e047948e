// SimpleTreeStrategy: a strategy read from a strategy file ("loadStrategy"), followed like a
// learned strategy with the file's values as the weights of its moves, and written back as
// it was read. It learns nothing: every learning operation throws Bug.
//
// Its moves are tied to the file's actions by text: each listed edge (controllable, not
// receiving) to the first action named as the edge prints, the wait move to the first
// "WAIT". Values are looked up, like a learned strategy's, by the representative of a move's
// action, which takes the number of the first listed edge it stands for unless it has one
// of its own. A move without a matching action has no value.
#pragma once

#include "learning/abstract_learning_strategy.h"
#include "learning/simple_tree.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace learning {

class SimpleTreeStrategy final : public AbstractLearningStrategy
{
public:
    SimpleTree tree;
    // Action identity (the edge's address; 0 for waiting) to its position among the tree's
    // action names; all bits set for an edge whose text names no action.
    std::unordered_map<uint64_t, uint64_t> actionIndex;
    // The texts of the listed edges whose text names no action, in the system's order.
    std::vector<std::string> unmatchedActions;

    // Minimises as the tree does; no under-strategy.
    SimpleTreeStrategy(System* system, SimpleTree tree);
    ~SimpleTreeStrategy() override;

    // With two or more candidates: whether the transition's action is a best move by the
    // file's values (never the delay transition then); with one, whether it is that one.
    bool restrictTransition(SymbolicState& z, const Transition& transition) override;
    // Imported strategies always follow their values.
    void setDeterministic(bool) override {}

    void forget() override;
    std::unique_ptr<AbstractLearningStrategy> copy() const override;
    void addSample(const LearningSample& sample, const Options* options) override;
    void addOnlineSample(const LearningSample& sample, const Options* options) override;
    void updateDistribution() override;
    void updateDistribution(const StateKey& key, FilterBase& filter) override;
    Regressor* operator[](const StateKey& key) override;

    // With two or more candidates (counted unless deterministic) weighs each by its value:
    // visits 1, or no value (visits 0, the worst weight: +infinity when minimising,
    // -infinity otherwise). Always NaN.
    double predict(CandidateMoves& candidates, const ConcreteState& state, double maxDelay) override;
    // The tree's regressors as read.
    void writeRegressors(std::ostream& os, const ActionNumbers& actions) override;
    // The best weight wins, ties drawn uniformly; when that is the wait move or nothing, the
    // greedy choice of the base in the tree's direction (an edge as good as waiting first).
    std::pair<Edge*, double> choose(const CandidateMoves& candidates, double maxDelay, double weightSum) override;
    // Always: an imported strategy never explores.
    bool choosesGreedily() const override { return true; }

private:
    // The candidates as the greedy selection ranks them; reused.
    std::vector<CandidateMove> ranked;

    // Weighs the candidates by the variables already evaluated into the buffers.
    void weigh(CandidateMoves& candidates) const;
};

// Ties the tree's action names to the system's listed edges and the wait move; an edge whose
// text names no action is reported on standard error ("Could not match \"<text>\"") and
// kept in unmatchedActions.
void matchStrategyActions(SimpleTreeStrategy& strategy);

// The strategy of the file open in `in` over the given variables (compiled, with their
// names, in the query's order). std::runtime_error for a file that is no strategy, or one
// whose variables are not as many as the query maps.
std::shared_ptr<SimpleTreeStrategy> loadSimpleTreeStrategy(System* system, std::istream& in,
                                                           const ExpressionList& stateExpressions,
                                                           const ExpressionList& pointExpressions,
                                                           const NameList& stateNames, const NameList& pointNames);

}  // namespace learning
