// zarn::POStrategy, the strategy of a partially observable game: the game checker makes one
// for the query (from the system and the job) before the solver runs, the solver shares its
// graph of observation sets with it, and afterwards the checker records the verdict and the
// kind of objective. It is read only as text (printResult, and write when a query names it
// and "saveStrategy" writes it): searches and simulations cannot follow it, and say so.
//
// The text is a graph of strategy nodes, one per observation set reached from the initial
// set along the moves the text is about (winning, safe, losing or not winning moves), built
// on the first print and kept. Per node: its actions and, per action, the observations that
// appear (++) and disappear (--) and the node that follows; a node without actions lists the
// observations that hold there. Observation i is bit i of a set's partition number and the
// text of the job's compiled formula i.
#pragma once

#include <cstdint>
#include <deque>
#include <forward_list>
#include <memory>
#include <ostream>
#include <vector>

#include "base/hash_table.h"
#include "pipeline/strategy_interface.h"

class AbstractJob;
class System;

namespace zarn {

class POZarnSetGraph;
struct POObservationSet;

class POStrategy : public pipeline::StrategyInterface
{
public:
    struct Node;

    struct Choice
    {
        int32_t action = 0;
        std::vector<Node*> successors;
    };

    struct Node : base::HashTable::Node
    {
        POObservationSet* set = nullptr;
        int32_t id = 0;
        // Newest first.
        std::forward_list<Choice> choices;
    };

    POStrategy(std::shared_ptr<System> system, std::shared_ptr<AbstractJob> job);
    ~POStrategy() override;
    POStrategy(const POStrategy&) = delete;
    POStrategy& operator=(const POStrategy&) = delete;

    // What a strategy that can be followed answers: a search refuses it as not zone stable,
    // the play operations throw pipeline::QueryError; write is printResult.
    void delay(SymbolicState& state) override;
    bool restrictTransition(SymbolicState& state, const Transition& transition) override;
    bool delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper) override;
    std::pair<Edge*, double> nextMove(const ConcreteState& state, double bound) override;
    double nextDelay(const ConcreteState& state) override;
    void reset() override {}
    bool isGoal(const ConcreteState& state) override;
    bool isZoneStable() const override { return false; }
    void write(std::ostream& os) override { printResult(os); }
    pipeline::ActionWindow actionInterval(const ConcreteState& state, const Transition& transition) override;

    // The line on the initial set when it is already decided against the text, else a heading
    // and every node of the strategy. Nothing when no initial set was made (no graph, or an
    // initial zone spanning several observations).
    void printResult(std::ostream& out);
    // One node as text.
    void print(std::ostream& out, const Node& node);
    // Every node built so far, in creation order.
    void printNodes(std::ostream& out);

    std::shared_ptr<POZarnSetGraph> setGraph;
    std::shared_ptr<System> system;
    std::shared_ptr<AbstractJob> job;
    int32_t nextNodeId = 0;
    std::deque<Node> nodes;
    // Per action + 1 (index 0 the waiting move), the choice of the node being built; null
    // between builds.
    std::vector<Choice*> actionSlots;
    Node* root = nullptr;
    // The objective is safety or weak until.
    bool safety = false;
    // The controller wins from the initial observation set.
    bool winning = false;
    base::HashTable nodesBySet;

private:
    enum class Build : uint8_t { WIN, NOT_LOSE, LOSE, CANNOT_WIN };

    // The node of the set and, depth first, of every set its moves of that kind reach.
    Node* build(Build kind, POObservationSet* set);
    Node* buildWin(POObservationSet* set) { return build(Build::WIN, set); }
    Node* buildNotLose(POObservationSet* set) { return build(Build::NOT_LOSE, set); }
    Node* buildLose(POObservationSet* set) { return build(Build::LOSE, set); }
    Node* buildCannotWin(POObservationSet* set) { return build(Build::CANNOT_WIN, set); }
    Node* findNode(const POObservationSet* set) const;

    struct Pending
    {
        POObservationSet* target;
        Choice* choice;
    };
    // A new node for the set, its choices of that kind made, and its successors to build,
    // newest first.
    Node* makeNode(Build kind, POObservationSet* set, std::vector<Pending>& pending);
    Choice* slot(Node& node, int32_t action);
    // The actions none of whose edges out of the set reach a losing set, in the order of
    // their first edges.
    std::vector<int32_t> safeActions(POObservationSet* set);
    // The texts of the observations of the bits, each followed by two blanks.
    void observations(std::ostream& out, uint32_t bits) const;
};

}  // namespace zarn
