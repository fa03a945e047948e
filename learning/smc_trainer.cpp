// SMCTrainer: steps recorded at the decisions of the sampling strategy, fed to the learner
// last first when the run is accepted.
#include "learning/smc_trainer.h"

#include "base/options.h"
#include "learning/variable_value.h"
#include "model/edge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace learning {

namespace {

// Builds the learner's samples from one run at a time. A decision is held as pending until a
// transition, the next question or the run's end closes it; closing it appends it to the run's
// steps and sends the step before it to the learner online. Acceptance then replays the whole run
// backwards, so a step is learned after its successor, while rejection sends no such replay. The
// costs stored are running values of the objective, so a step's own cost is the difference between
// two neighbours.
constexpr uint64_t allGreedy = std::numeric_limits<uint64_t>::max();

}  // namespace

void SMCTrainer::sample(bool online, const TrainerStep& from, const StateKey& to, const StateKey& toPoint,
                        const std::vector<uint64_t>& actions, double value)
{
    AbstractLearningStrategy& s = *learnedStrategy;
    const LearningSample step{.from = from.state,
                              .to = to,
                              .fromPoint = from.point,
                              .toPoint = toPoint,
                              .actions = actions,
                              .ignored = 0.0,
                              .value = value,
                              .delta = indifference,
                              .action = actionOf(from.chosen),
                              .word = actionOf(from.taken)};
    if (online) {
        s.addOnlineSample(step, options);
    } else {
        s.addSample(step, options);
    }
}

void SMCTrainer::takePending(const ConcreteState& state)
{
    // Without a new decision nothing is touched, so hasPending keeps its value and a following
    // endPending may have nothing to do.
    Edge* chosen = nullptr;
    if (!takeDecision(chosen)) {
        return;
    }
    AbstractLearningStrategy& learned = *learnedStrategy;
    pending = TrainerStep{};
    pending.cost = concreteValue(*objective, state);
    pending.point = record(interned, learned.pointVariables, state);
    pending.state = record(interned, learned.stateVariables, state);
    pending.chosen = chosen;
    if (learned.learnsAvailableMoves()) {
        learned.candidateMoves(state, moves);
        pending.actions.reserve(moves.moves.size());
        for (const CandidateMove& c : moves.moves) {
            pending.actions.push_back(actionOf(Edge::actionRepresentative(c.edge)));
        }
        std::sort(pending.actions.begin(), pending.actions.end());
    }
    hasPending = true;
}

void SMCTrainer::endPending(Edge* taken)
{
    if (!hasPending) {
        return;
    }
    hasPending = false;
    TrainerStep& step = pending;
    step.taken = Edge::actionRepresentative(taken);
    // Edges sharing an action number count as the same action: taken becomes chosen, so the
    // sample's action and word are equal.
    if (step.chosen != nullptr && step.taken != nullptr && step.chosen->actionNumber == step.taken->actionNumber) {
        step.taken = step.chosen;
    }
    // The sample goes out before push_back, which may reallocate steps and leave prev dangling.
    // With costs 2 and then 5, the earlier step is given 3.
    if (!steps.empty()) {
        const TrainerStep& prev = steps.back();
        sample(true, prev, step.state, step.point, step.actions, step.cost - prev.cost);
    }
    steps.push_back(std::move(step));
}

void SMCTrainer::recordDecision(const ConcreteState& state)
{
    endPending(nullptr);
    takePending(state);
}

void SMCTrainer::recordTransition(const Edge* const* edges, const ConcreteState& state)
{
    if (!hasPending) {
        takePending(state);
    }
    // Only the first edge counts. If the strategy had no decision to take, this call records
    // nothing.
    endPending(const_cast<Edge*>(edges[0]));
}

void SMCTrainer::acceptRun(const ConcreteState&, uint64_t batchRuns, uint64_t acceptedRuns, double finalValue)
{
    // A decision that the run's end cut short counts with it.
    endPending(nullptr);
    if (steps.empty()) {
        return;
    }
    const StateKey none;
    const TrainerStep& last = steps.back();
    sample(true, last, none, none, last.actions, finalValue - last.cost);

    // The spread of what accrued after each step, per step.
    double low = finalValue - last.cost;
    // Steps costing 0 and 4 with a final value of 10 start at 6, then see 4 and 0: the spread is
    // (6 - 0) / 2 = 3.
    double high = low;
    for (const TrainerStep& x : steps) {
        low = std::min(low, last.cost - x.cost);
        high = std::max(high, last.cost - x.cost);
    }
    const double spread = (high - low) / static_cast<double>(steps.size());
    // A plain mean until m reaches the smoothing limit, after which each new spread keeps the
    // weight 1 / (limit + 1). The update precedes the replay, whose samples carry the new
    // indifference as their delta.
    const double m = std::min(indifferenceRuns, static_cast<double>(options->indifferenceSmoothing));
    if (m == 0.0) {
        indifference = spread;
        indifferenceRuns = 1.0;
    } else {
        indifference += (spread - indifference) / (m + 1.0);
        indifferenceRuns = m + 1.0;
    }

    // The last step has no successor, so its keys are empty and its cost runs to the final value.
    // Costs 0 and 4 with final value 10 replay as 6, then 4.
    TrainerStep next = std::move(steps.back());
    steps.pop_back();
    sample(false, next, none, none, {}, finalValue - next.cost);
    while (!steps.empty()) {
        TrainerStep cur = std::move(steps.back());
        steps.pop_back();
        sample(false, cur, next.state, next.point, next.actions, next.cost - cur.cost);
        next = std::move(cur);
    }

    // The count the strategy's own choose compares with its threshold.
    const double c = static_cast<double>(learnedStrategy->predictionsMade());
    if (predictionRuns == 0.0) {
        predictionMean = c;
        predictionRuns = 1.0;
    } else {
        predictionMean += (c - predictionMean) / (predictionRuns + 1.0);
        predictionRuns += 1.0;
    }

    learnedStrategy->explorationThreshold =
        samplingStrategy != learnedStrategy ? allGreedy
                                            : threshold(predictionMean, batchRuns, acceptedRuns,
                                                        options->randomSearchLimit, options->deterministicSearchLimit);
}

uint64_t SMCTrainer::threshold(double predictionMean, uint64_t batchRuns, uint64_t acceptedRuns, double lo, double hi)
{
    const double runs = static_cast<double>(batchRuns);
    lo *= runs;
    hi *= runs;
    const double r = static_cast<double>(acceptedRuns);
    // With 100 runs, limits 0.2 and 0.8, 50 accepted and a mean of 40, the ramp gives 40 * 30 / 60
    // = 20.
    if (r < lo) {
        return 0;
    }
    if (r > hi) {
        return allGreedy;
    }
    // Reached only when r equals both limits, where the ramp would divide zero by zero.
    if (lo == hi) {
        return uint64_t{1} << 63;
    }
    // Converting NaN or anything beyond the unsigned range is undefined: clamp first.
    const double t = predictionMean * (r - lo) / (hi - lo);
    // Negated so that NaN, which fails every comparison, also yields 0.
    if (!(t > 0.0)) {
        return 0;
    }
    if (t >= 18446744073709551616.0) {
        return allGreedy;
    }
    return static_cast<uint64_t>(t);
}

void SMCTrainer::rejectRun()
{
    endPending(nullptr);
    if (!steps.empty()) {
        const StateKey none;
        const TrainerStep& last = steps.back();
        // NaN in place of a cost tells the online learner that the run has no final value.
        sample(true, last, none, none, last.actions, std::numeric_limits<double>::quiet_NaN());
    }
    steps.clear();
}

void SMCTrainer::beginRun(const ConcreteState&, uint64_t, uint64_t)
{
    steps.clear();
    hasPending = false;
}

void SMCTrainer::flush()
{
    interned.clear();
    learnedStrategy->updateDistribution();
    predictionMean = 0.0;
    predictionRuns = 0.0;
}

void SMCTrainer::reset()
{
    Trainer::reset();
    interned.clear();
    steps.clear();
    hasPending = false;
    // Zero makes the next accepted run's spread replace indifference instead of being averaged
    // into it.
    indifferenceRuns = 0.0;
}

}  // namespace learning
