// The learners of the learning library, as this stand-in provides them: RefinementTree (the
// point-space regressor of Q-learning) and MLearning / SimpleMLearning (the learners of
// learning method 5). All are default-constructible, copyable values that a strategy keeps in
// a vector, one per discrete state. Actions are unsigned 64-bit identities; action lists are
// ascending.
//
// RefinementTree keeps one online regression tree over the point space per action. A leaf
// holds the action's value there (a running mean at the Q-learning rate 1/min(k, alpha + 1),
// its spread and its number of updates) and its recent samples; once it has enough of them
// it splits at the dimension and bound that best separate their targets (partition.h).
//
// The M-learners are model-based over one such partition of the point space per discrete
// state, shared by its actions: a leaf keeps, per action, the mean value of a step and how
// often the step led to each (successor learner, successor leaf), and the action's value
// there is the mean step value plus the discounted value of where the steps led (the best
// value, in a successor leaf, of the actions that were available where the step led: a leaf
// spans points where different moves are available, and the value of a wait that is no
// move at the invariant's end would make a wait lead to itself at no cost; a successor leaf
// split since weighs its parts by their samples). addSample recomputes the value it touched; valueIteration sweeps every
// value of every learner until they settle. A point-less query gives the single-leaf
// SimpleMLearning.
//
// Lookups walk a tree and allocate nothing.
#pragma once

#include "learning/kavlin/partition.h"
#include "learning/kavlin/qvar.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

namespace kavlin {

class RefinementTree
{
public:
    // The value of the action at the point: mean, number of updates, spread; a NaN mean
    // when the action was never updated.
    qvar_t lookup(uint64_t action, const double* point, uint64_t n) const;
    // The best value over the listed actions at the point; not finite when there is none.
    double getBestQ(const double* point, bool minimise, const uint64_t* actions, uint64_t count) const;
    // Moves the action's value at the point toward target (delta is not used) and lets the
    // leaf split when its samples call for it.
    void update(uint64_t action, const double* point, uint64_t n, double target, double delta, const propts_t& options);
    // Per action its value: a number (or "inf") for an unsplit tree, otherwise the tree as
    // {"var":..,"bound":..,"low":..,"high":..} with values in the leaves.
    void print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions) const;

    // Leaves of all trees (for tests and benchmarks).
    uint64_t leafCount() const;

private:
    struct Node
    {
        int32_t var = -1;  // -1: a leaf
        double bound = 0.0;
        uint32_t low = 0;
        uint32_t high = 0;
        uint32_t depth = 0;
        qvar_t value{};
        uint64_t updates = 0;
        detail::SampleBuffer samples;
    };
    struct ActionTree
    {
        uint64_t action = 0;
        std::vector<Node> nodes;  // node 0 is the root
    };
    std::vector<ActionTree> trees;  // sorted by action

    const ActionTree* find(uint64_t action) const;
    static uint32_t leafOf(const ActionTree& tree, const double* point, uint64_t n);
    static void split(ActionTree& tree, uint32_t leaf, const detail::SplitChoice& choice);
    static void printNode(std::ostream& os, const ActionTree& tree, uint32_t node);
};

namespace detail {

// The M-learner over the strategy's vector of learners of type Self.
template <class Self>
class MLearner
{
public:
    // The action's value at the point: mean, number of steps seen, spread of their
    // values; a NaN mean when the action was never taken in the point's leaf.
    qvar_t lookup(uint64_t action, const double* point, uint64_t n) const;
    // Learns one step of a run taken by action from the point: its value and where it led
    // (toIndex 0: nowhere, the run ended). Returns the action's new value there.
    double addSample(uint64_t n, const double* fromPoint, const double* toPoint, const uint64_t* actions,
                     uint64_t count, uint64_t action, uint64_t toIndex, double value, std::vector<Self>& regressors,
                     bool minimise, double delta, const propts_t& options);
    // Per action its value at each leaf, in RefinementTree's form.
    void print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions,
               const std::vector<Self>& regressors) const;

    // Recomputes every value of every learner until no value moves by more than a
    // millionth of its size (at most 100 sweeps), with the discount last learned.
    static void valueIteration(std::vector<Self>& regressors, bool minimise);

    uint64_t leafCount() const;

private:
    struct Successor
    {
        uint64_t index = 0;
        uint32_t node = 0;
        uint64_t count = 0;
        // The actions available where the step led, in the successor's moveSets.
        uint32_t moves = 0;
    };
    struct ActionModel
    {
        uint64_t action = 0;
        Moments step;
        std::vector<Successor> next;
        double value = 0.0;
    };
    struct Node
    {
        int32_t var = -1;
        double bound = 0.0;
        uint32_t low = 0;
        uint32_t high = 0;
        uint32_t depth = 0;
        uint64_t samplesSeen = 0;
        std::vector<ActionModel> models;  // sorted by action
        SampleBuffer samples;
    };
    std::vector<Node> nodes{Node{}};
    double discount = 0.99;
    // The sets of actions (ascending) that steps reaching this learner found available; set 0
    // is the empty set, which stands for every action.
    std::vector<std::vector<uint64_t>> moveSets{{}};

    // The number of the set of actions, added when new.
    uint32_t moveSet(const uint64_t* actions, uint64_t count);

    uint32_t leafOf(const double* point, uint64_t n) const;
    const ActionModel* model(uint32_t leaf, uint64_t action) const;
    ActionModel& modelFor(uint32_t leaf, uint64_t action);
    // The value of the node to a step that reaches it where the actions of moveSets[moves]
    // are available: the best value of those (none: 0); a split node weighs its two parts by
    // the samples they saw.
    double nodeValue(uint32_t node, bool minimise, uint32_t moves) const;
    // The action model's value from its statistics and the successors' current values.
    double backup(const ActionModel& m, const std::vector<Self>& regressors, bool minimise) const;
    void split(uint32_t leaf, const SplitChoice& choice, const std::vector<Self>& regressors, bool minimise);
    void printNode(std::ostream& os, uint32_t node, uint64_t action) const;
};

}  // namespace detail

class MLearning : public detail::MLearner<MLearning>
{};

// MLearning without point variables.
class SimpleMLearning : public detail::MLearner<SimpleMLearning>
{};

}  // namespace kavlin
