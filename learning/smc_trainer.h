// SMCTrainer: the trainer of the learners that learn step by step (Q-learning, M-learning,
// the external learner). It records every decision of the sampling strategy, a wait
// included, in the state it was taken in; when the run is accepted it feeds the steps to the learned strategy's
// addSample from the end of the run back to its start, each with the cost that accrued
// until the next decision (the last with the cost until the run's end), keeps a smoothed
// spread of step costs (the indifference) and sets how long the learned strategy chooses
// greedily before it explores.
#pragma once

#include "learning/trainer.h"

#include <vector>

struct Options;

namespace learning {

struct TrainerStep
{
    // The learned strategy's state and point values in the state of the step (interned).
    StateKey state;
    StateKey point;
    // The objective's value there.
    double cost = 0.0;
    // Q-learning only: the identities of the action representatives of the learned
    // strategy's candidate moves there, ascending (0: waiting).
    std::vector<uint64_t> actions;
    // The representative of the sampling strategy's choice; null for waiting.
    Edge* chosen = nullptr;
    // The representative of the first edge taken; the chosen one when both share their
    // action number.
    Edge* taken = nullptr;
};

class SMCTrainer : public Trainer
{
public:
    std::vector<TrainerStep> steps;
    ValueArrays interned;
    // Borrowed; handed to every sample call.
    const Options* options;
    double indifference = 0.0;
    double indifferenceRuns = 0.0;

    explicit SMCTrainer(const Options* options) : options(options) {}

    void recordDecision(const ConcreteState& state) override;
    // Ends the pending decision, the transition's first edge being what was taken; one the
    // run loop was not told of is recorded in state. The step before it is handed to the
    // learner online.
    void recordTransition(const Edge* const* edges, const ConcreteState& state) override;
    void flush() override;
    void reset() override;
    void beginRun(const ConcreteState& start, uint64_t first, uint64_t second) override;
    void acceptRun(const ConcreteState& finalState, uint64_t batchRuns, uint64_t acceptedRuns,
                   double finalValue) override;
    void rejectRun() override;

    // The learned strategy's exploration threshold after acceptedRuns of batchRuns runs with
    // the limits lo and hi (fractions of batchRuns) and the mean prediction count: 0 below
    // lo, all greedy (2^64 - 1) above hi, a ramp between them; 2^63 when lo = hi = the runs.
    static uint64_t threshold(double predictionMean, uint64_t batchRuns, uint64_t acceptedRuns, double lo, double hi);

private:
    // The learned strategy's candidate moves at a recorded step; reused.
    CandidateMoves moves;
    // The decision taken at the last question, until a transition or the next question ends
    // it.
    TrainerStep pending;
    bool hasPending = false;

    // Takes the sampling strategy's decision, if any, as the pending step, in state s.
    void takePending(const ConcreteState& s);
    // The pending step, ended by taken (null: by the next question or the run's end), joins
    // the run's steps after the online sample from the step before it.
    void endPending(Edge* taken);

    void sample(bool online, const TrainerStep& from, const StateKey& to, const StateKey& toPoint,
                const std::vector<uint64_t>& actions, double value);
};

}  // namespace learning
