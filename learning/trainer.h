// Trainer: what turns the simulated runs of a learning query into learning material for the
// learned strategy. The driver attaches a trainer as the recorder of every training run,
// then tells it whether the run is accepted (with the run's final value) or rejected, asks
// it to update the strategy after each batch (flush) and to start over at a reset. The
// runs are steered by the sampling strategy, the learned one or another; the trainer reads
// and clears that strategy's record of its last decision.
//
// Keys and points are recorded as value arrays (StateKey records) interned per trainer, so
// the many steps that meet one discrete state or point share one array; an array, once
// recorded, never changes.
#pragma once

#include "base/random_generator.h"
#include "concrete/abstract_trace_recorder.h"
#include "learning/abstract_learning_strategy.h"
#include "learning/state_key.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class ConcreteState;
class Edge;
class Expression;

namespace learning {

using ValueArrays = std::unordered_set<StateKey, StateKeyHash>;

class Trainer : public AbstractTraceRecorder
{
public:
    // The learned strategy (see strategy()).
    std::shared_ptr<AbstractLearningStrategy> learnedStrategy;
    // The strategy whose moves steer the current runs.
    std::shared_ptr<AbstractLearningStrategy> samplingStrategy;
    // The cost at a state.
    std::shared_ptr<Expression> objective;
    // The mean, over the accepted runs since the last flush, of the learned strategy's
    // prediction count at the run's end (SMCTrainer).
    double predictionMean = 0.0;
    double predictionRuns = 0.0;
    // Made with the trainer (advancing the global seed counter); never drawn from.
    base::RandomGenerator random;

    ~Trainer() override = default;

    void recordState(const ConcreteState& state, const std::vector<double>* rates, double delay) override;
    void recordDelay(const ConcreteState& state, uint64_t process, double delay) override;
    void recordEnd(const ConcreteState& state) override;

    // The sampling strategy was just asked for a move in state, by the run loop of learning.
    // A decision it took there is kept with that state and ends at the next transition or
    // question, whichever comes first: a wait is a decision like any move, though what ends
    // it is the opponent's transition or the strategy's next decision. A transition that
    // finds a decision not told of here records it in the state before the transition.
    virtual void recordDecision(const ConcreteState& state) = 0;
    // The end of a batch of runs.
    virtual void flush() = 0;
    // Forgets the learning and everything collected: here, the strategy's forget.
    virtual void reset();
    // A run is about to start from start; the counts are the driver's.
    virtual void beginRun(const ConcreteState& start, uint64_t first, uint64_t second) = 0;
    // The run that just ended is accepted: batchRuns accepted runs are planned in this phase,
    // acceptedRuns were accepted before this one, finalValue is the run's value.
    virtual void acceptRun(const ConcreteState& finalState, uint64_t batchRuns, uint64_t acceptedRuns,
                           double finalValue) = 0;
    virtual void rejectRun() = 0;

    void setStrategy(std::shared_ptr<AbstractLearningStrategy> s) { learnedStrategy = std::move(s); }
    void setSamplingStrategy(std::shared_ptr<AbstractLearningStrategy> s) { samplingStrategy = std::move(s); }
    void setObjective(std::shared_ptr<Expression> e) { objective = std::move(e); }
    // Writes the learned strategy's flag (when there is one) without asking it.
    void setDeterministic(bool value)
    {
        if (learnedStrategy) {
            learnedStrategy->deterministic = value;
        }
    }
    std::shared_ptr<AbstractLearningStrategy>& strategy() { return learnedStrategy; }

protected:
    Trainer() = default;

    // Consumes the sampling strategy's record of its last decision (its last choice's edge
    // and its wait flag): false when it took none since it was last read; otherwise chosen
    // gets the action representative of the move, null for waiting.
    bool takeDecision(Edge*& chosen);

    // The values of the expressions in s as the equal array in arrays, inserted when new;
    // an array is made only for values not met before. No array for no expressions.
    StateKey record(ValueArrays& arrays, const ExpressionList& expressions, const ConcreteState& s);

private:
    // The values being looked up.
    std::shared_ptr<double[]> scratch;
    uint64_t scratchSize = 0;
};

}  // namespace learning
