// FilterTrainer<F>: the trainer of the cloud learners (learning methods 0 to 3). During a
// run it records the decisions of the sampling strategy, each in the state it was taken in;
// when the run is accepted it values each decision by what the rest of the run cost (or the
// run's whole value under --filter 2); at the end of a batch it offers them, equal
// decisions at their mean value, to the run filters of their discrete states, and the
// strategy learns from the finished filters. With F a SplitFilter (method 1) each state keeps a
// filter tree that mirrors its SplitCloud tree, and the flush grows both where a leaf's
// samples separate the actions; those trees outlive the batch.
//
// makeTrainer chooses the trainer by learning method and --filter.
#pragma once

#include "learning/learning_strategy.h"
#include "learning/run_filters.h"
#include "learning/split_filter.h"
#include "learning/trainer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct Options;

namespace learning {

struct FilterRecord
{
    StateKey state;
    // Empty when point variables are not recorded.
    StateKey point;
    // The representative of the sampling strategy's choice; null for waiting.
    Edge* chosen = nullptr;
    // The objective at the decision; 0 under --filter 2.
    double cost = 0.0;
};

// An accepted decision with what it earned, waiting for the flush.
struct FilterOffer
{
    StateKey state;
    StateKey point;
    Edge* chosen = nullptr;
    double value = 0.0;
    // What accrued until the run's next decision (to its end for the last), and that
    // decision's offer (NO_NEXT for the last).
    double step = 0.0;
    size_t next = NO_NEXT;
    static constexpr size_t NO_NEXT = static_cast<size_t>(-1);
};

template <class F>
inline constexpr bool isSplitFilter =
    std::is_same_v<F, SplitFilter<HeapFilter>> || std::is_same_v<F, SplitFilter<SweepFilter>>;

template <class F>
class FilterTrainer : public Trainer
{
public:
    // Borrowed.
    const Options* options;
    bool minimize;
    std::unordered_map<StateKey, F, StateKeyHash> filters;
    ValueArrays interned;
    std::deque<FilterRecord> records;
    // The accepted decisions of the batch, in the order the runs offered them (each run's
    // last first).
    std::vector<FilterOffer> offers;
    // False for the naive clouds, which ignore points.
    bool recordPoints;

    FilterTrainer(const Options* options, bool minimize, bool recordPoints)
        : options(options), minimize(minimize), recordPoints(recordPoints)
    {
    }

    void recordDecision(const ConcreteState& state) override;
    // Ends the pending decision; one the run loop was not told of is recorded in state.
    void recordTransition(const Edge* const* edges, const ConcreteState& state) override;
    void flush() override;
    void reset() override;
    void beginRun(const ConcreteState&, uint64_t, uint64_t) override;
    void acceptRun(const ConcreteState& finalState, uint64_t batchRuns, uint64_t acceptedRuns,
                   double finalValue) override;
    void rejectRun() override;

private:
    // The decision taken at the last question, until a transition or the next question ends
    // it.
    FilterRecord pending;
    bool hasPending = false;

    // The strategy the split trees were built against (by its control block, which the weak
    // reference keeps from being reused).
    std::weak_ptr<AbstractLearningStrategy> treesOf;

    // Split filters: the learned strategy as a split-cloud strategy; the trees are emptied
    // when it is another one than they were built against.
    LearningStrategy<SplitCloud>& splitStrategy();
    // The batch's offers to the filters, each valued by the mean of its group (below); with
    // plain filters over points, those of decision points met more than once are settled
    // instead (settleMetPoints).
    void offerBatch();
    // Decisions taken with one action in one state at one point are one decision, whose
    // outcomes vary only by what followed it (branches, the opponent, later choices): each
    // offer's value becomes the mean of its group's. Ranked by single outcomes, a move that
    // gambles would win the better half of the samples exactly as often as it was tried,
    // whatever it earns on average. Where a run's next decision is at another decision
    // point (state and point), the offer is valued by what accrued until it and the best
    // group mean there, not by the move the exploring run took there: a wait for an edge
    // that opens later is worth what taking that edge earns, not the mean of every move
    // tried where it opened. (Once, from the groups' means as the runs earned them.) A
    // decision point met once in the batch (a clock among the points that differs from run
    // to run, where the opponent moved) says only what the one exploring run did there: a
    // decision of another state that led there is valued by the best mean that state's
    // moves earned over all its points, after the first valuation (a wait for the opponent
    // is worth what the best move after it earns, not what one tried move did).
    void averageEqualDecisions();
    // Per offer, its group and its decision point (state and point) in the order above;
    // reused.
    std::vector<size_t> groupOf;
    std::vector<size_t> pointOf;
    // Per group its mean value and its count, per decision point its best group mean;
    // reused.
    std::vector<double> sums;
    std::vector<double> counts;
    std::vector<double> best;
    // Per offer its state; per decision point its offers; per state the best mean of one of
    // its moves over all its points; the offers by state and move; reused.
    std::vector<size_t> stateOf;
    std::vector<size_t> pointOffers;
    std::vector<double> stateBest;
    std::vector<size_t> byMove;
    // Plain filters: where the batch met a decision point with point values more than once, the
    // group means there compare its moves, and the state learns the best of them there
    // (every one of equal mean) whatever the point's prospects, each such point as much as
    // the state's most met one (at most the filter's capacity); the other moves met there
    // are not offered. Ranked against the state's other decisions by value, the best move of
    // a point with poorer prospects (the cheapest edge left where the invariants end) fell
    // into the worse half beside the earlier, better placed decisions, and a worse move at a
    // well placed point was kept; counted as often as the runs met each point, a move that
    // pays at a late point (the dear edge where it opens) was outweighed there by a move
    // taken at the many earlier ones, whose cloud reaches it. Decision points met once (a
    // clock among the points that differs from run to run) still go through the filter.
    void settleMetPoints();
    // (offer, how often its move is taught): the best moves of the points met more than once,
    // one offer of each; the offers stay until the flush has kept them.
    std::vector<std::pair<size_t, uint64_t>> settled;
    // Per offer whether it was settled, per group whether its move was, per state how often
    // its settled moves are taught; reused.
    std::vector<char> settledOffer;
    std::vector<char> settledGroup;
    std::vector<uint64_t> stateTimes;
    void flushSplit();
    // The offers in group order; reused.
    std::vector<size_t> order;
    // Takes the sampling strategy's decision, if any, as the pending one, in state s.
    void takePending(const ConcreteState& s);
    // The pending decision joins the run's records (when its state has values).
    void endPending();
};

extern template class FilterTrainer<HeapFilter>;
extern template class FilterTrainer<SweepFilter>;
extern template class FilterTrainer<SplitFilter<HeapFilter>>;
extern template class FilterTrainer<SplitFilter<SweepFilter>>;

// FilterTrainer<SweepFilter> (--filter 1) or FilterTrainer<HeapFilter> for the learning
// methods 0, 2 and 3, their SplitFilter forms for method 1, SMCTrainer for the others. The
// options are borrowed; strategies and objective are set afterwards.
std::shared_ptr<Trainer> makeTrainer(const Options* options, bool minimize);

}  // namespace learning
