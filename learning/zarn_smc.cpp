// The learning-query driver: reading the query from its job, making trainer and strategy,
// and the learning loop. An iteration is a batch of training runs (stopped once enough of
// them reached the goal, or simply ended for minPr and maxPr) and, when one was accepted, an
// evaluation of the learned strategy followed deterministically. The best strategy is the
// one with the most goal-reaching evaluation runs (the fewest for minPr), then the best mean
// run value; it is copied aside when found. A reset
// starts the learner afresh (or from the restart point made when the imitation phase
// ends) after a batch without accepted runs or after too many iterations without progress.
#include "learning/zarn_smc.h"

#include "base/options.h"
#include "learning/filter_trainer.h"
#include "learning/learning_strategy_factory.h"
#include "model/concrete_state.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/kind.h"
#include "pipeline/keys.h"
#include "query/property_type.h"
#include "smc/run_bounds.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace learning {

namespace {

constexpr const char* IMITATION_NOT_SUPPORTED = "Imitation strategy type not supported";
constexpr const char* UNKNOWN_LEARNING_METHOD = "Unknown learning method ";
constexpr const char* GOAL_NOT_KEPT =
    "Learning found no strategy that reaches the goal: training runs reached it, but the runs of every "
    "learned strategy missed it (a move the strategy prefers, such as a loop, keeps it from the goal)";

// The compiled pairs of a learning query: the goal, then (after the clock of a bound on a
// clock of its own) the objective, one more item, the two feature lists and their elements.
constexpr std::size_t GOAL_PAIR = 1;
constexpr std::size_t BOUND_CLOCK_PAIR = 2;
constexpr std::size_t OBJECTIVE_PAIR = 2;
constexpr std::size_t STATE_LIST_PAIR = 4;
constexpr std::size_t POINT_LIST_PAIR = 5;
constexpr std::size_t FIRST_FEATURE_PAIR = 6;

// The reference clock, which is 0 in every state: no feature.
constexpr const char* REFERENCE_CLOCK_NAME = "#t(0)";
// Names of the variables the system keeps for itself.
constexpr char HIDDEN_PREFIX = '#';
constexpr const char* LOCATION_SUFFIX = ".location";

bool isList(const QORL::expression_t& x)
{
    return x.getType().getKind() == QORL::LIST;
}

// x truncated towards zero, kept within the range of the result.
uint64_t truncated(double x)
{
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(x);
}

// The learning loop's progress since the last reset.
struct InReset
{
    // Whether a minPr evaluation was made since the reset (its first one is progress).
    bool evaluated = false;
    uint64_t bestAccepted = 0;
    double bestValue = std::numeric_limits<double>::infinity();
    uint64_t noBetter = 0;

    void restart() { *this = InReset{}; }
};

std::shared_ptr<AbstractLearningStrategy> sharedCopy(const AbstractLearningStrategy& strategy)
{
    return std::shared_ptr<AbstractLearningStrategy>(strategy.copy());
}

}  // namespace

ZarnSMC::~ZarnSMC() = default;

std::unique_ptr<ZarnSMC> ZarnSMC::create(const Options* learningOptions, const Options* runParameters,
                                         StrategySlot* slot, std::shared_ptr<pipeline::StrategyInterface> under)
{
    auto driver = std::make_unique<ZarnSMC>();
    driver->options = learningOptions;
    driver->runParameters = runParameters;
    driver->strategySlot = slot;
    driver->under = std::move(under);
    return driver;
}

void ZarnSMC::setProperty(const char* key, const void* value)
{
    using pipeline::received;
    namespace k = pipeline::key;
    // What configures the query must not change under a learning run; a stop may come any time.
    if (key == k::SYSTEM || key == k::SILENT || key == k::JOB || key == k::FEEDBACK || key == k::STRATEGY) {
        life.expectIdle();
    }
    pipeline::receive(pipeline::key::FEEDBACK, key, value, feedback);  // kept as given
    if (auto* given = received(pipeline::key::SYSTEM, key, value)) {
        system = given;
        BoundClock::system = system;
    } else if (const auto* quiet = received(pipeline::key::SILENT, key, value)) {
        silent = *quiet;
    } else if (auto* job = received(pipeline::key::JOB, key, value)) {
        readJob(*job);
    } else if (key == pipeline::key::STOP) {
        stopped = true;
        if (generator != nullptr) generator->stop();
    } else if (auto* given = received(pipeline::key::STRATEGY, key, value)) {
        imitation = std::dynamic_pointer_cast<AbstractLearningStrategy>(given->shared_from_this());
        if (imitation == nullptr) throw Bug(IMITATION_NOT_SUPPORTED);
    }
    CompoundFilter::setProperty(key, value);
}

void ZarnSMC::readJob(AbstractJob& given)
{
    job = given.shared_from_this();
    goal = job->getCompiled(GOAL_PAIR);
    bound = job->boundValue;
    propertyType = job->query.type;
    timeBounded = !smc::isStepBounded(*job);
    const std::size_t s = job->boundKind == RunBound::CLOCK ? 1 : 0;
    if (s == 1) clock = job->getCompiled(BOUND_CLOCK_PAIR);

    // minPr and maxPr price a run by their goal: the same parsed node.
    probability =
        job->compiledCount() > OBJECTIVE_PAIR + s && job->getFormula(OBJECTIVE_PAIR + s) == job->getFormula(GOAL_PAIR);
    objective = job->getCompiled(OBJECTIVE_PAIR + s);
    if (objective->isConstant() && dynamic_cast<ClockVariable*>(objective.get()) == nullptr) {
        // Without an objective a run is valued by the time it ends at.
        objective = system->sharedVariableAt(
            system->layout().clocks.at(static_cast<std::size_t>(system->layout().timeClock))->index);
    }

    const std::size_t count = job->compiledCount();
    if (count > POINT_LIST_PAIR + s && isList(job->getFormula(STATE_LIST_PAIR + s)) &&
        isList(job->getFormula(POINT_LIST_PAIR + s))) {
        const std::size_t states = job->getFormula(STATE_LIST_PAIR + s).getSize();
        const std::size_t points = job->getFormula(POINT_LIST_PAIR + s).getSize();
        stateVariables.reserve(states);
        stateNames.reserve(states);
        pointVariables.reserve(points);
        pointNames.reserve(points);
        const std::size_t first = FIRST_FEATURE_PAIR + s;
        for (std::size_t i = first; i < first + states + points; ++i) {
            const bool state = i < first + states;
            (state ? stateVariables : pointVariables).push_back(job->getCompiled(i));
            (state ? stateNames : pointNames).push_back(job->getFormula(i).toString());
        }
    } else {
        addDefaultFeatures();
    }
}

void ZarnSMC::addDefaultFeatures()
{
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        stateVariables.push_back(process->locationExpression);
        stateNames.push_back(process->name + LOCATION_SUFFIX);
    }
    for (Variable* variable : system->layout().stateVariables) {
        const std::string& name = variable->getName();
        if (!name.empty() && name.front() == HIDDEN_PREFIX) continue;
        // The system lists its doubles among the state variables too; they are points.
        if (dynamic_cast<FPVariable*>(variable) != nullptr) continue;
        stateVariables.push_back(system->sharedVariableAt(variable->index));
        stateNames.push_back(name);
    }
    for (ClockVariable* time : system->layout().clocks) {
        if (time->getName() == REFERENCE_CLOCK_NAME) continue;
        pointVariables.push_back(system->sharedVariableAt(time->index));
        pointNames.push_back(time->getName());
    }
    for (Variable* variable : system->layout().fpVariables) {
        pointVariables.push_back(system->sharedVariableAt(variable->index));
        pointNames.push_back(variable->getName());
    }
}

void ZarnSMC::init()
{
    life.expectIdle();
    CompoundFilter::init();
    const bool minimize = propertyType == PT_MIN_EXP;
    trainer = makeTrainer(options, minimize);
    std::shared_ptr<AbstractLearningStrategy> strategy =
        makeLearningStrategy(system, under, options->learningMethod, minimize, pointVariables.empty());
    if (strategy == nullptr) throw Bug(UNKNOWN_LEARNING_METHOD + std::to_string(option_code(options->learningMethod)));
    trainer->setStrategy(std::move(strategy));
}

bool ZarnSMC::put(ConcreteState* start)
{
    const std::vector<ConcreteState> starts{*start};
    if (!timeBounded && bound < 0) throw std::logic_error(smc::negativeStepBoundText);
    const base::EngineLife::Run run = beginRun();
    if (timeBounded) return learn(starts, TimeBound{clockIndex(), bound});
    return learn(starts, StepBound{static_cast<uint64_t>(bound)});
}

base::EngineLife::Run ZarnSMC::beginRun()
{
    base::EngineLife::Run run = life.begin();
    assert(system != nullptr && runParameters != nullptr);
    generator = std::make_unique<TraceGenerator>(*system, runParameters);
    return run;
}

int32_t ZarnSMC::getStatistic(int32_t id) const
{
    uint64_t value = 0;
    switch (id) {
    case ITERATIONS_LEFT: value = options->maxIterations - iteration; break;
    case RESETS_LEFT: value = options->maxResetLearning - resets; break;
    case ITERATIONS_IN_RESET: value = iterationsInReset; break;
    case RUNS_IN_BATCH: value = options->totalRuns - static_cast<uint64_t>(runsLeft); break;
    default: break;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

const ConcreteState& ZarnSMC::drawStart(const std::vector<ConcreteState>& starts)
{
    return starts[random.uniformUpTo(static_cast<uint32_t>(starts.size() - 1))];
}

std::string ZarnSMC::report(uint64_t runs, const Snapshot& best)
{
    std::ostringstream text;
    text << "(" << runs << " runs)\n"
         << "Learning statistics for best strategy: \n"
         << "\tNumber of resets: " << best.resets << "\n"
         << "\tNumber of iterations in last reset: " << best.iterationsInReset << "\n"
         << "\tNumber of iterations in total: " << best.iteration + 1 << "\n\n";
    return text.str();
}

template <typename Bound>
bool ZarnSMC::learn(const std::vector<ConcreteState>& starts, Bound runBound)
{
    life.expectRunning();
    bestValue = 0.0;
    bestAccepted = 0;
    resets = 0;
    iterationsInReset = 0;
    trainer->setObjective(objective);
    LearningRunController<Bound> controller(*system, goal, runBound, objective, job, silent);

    std::shared_ptr<AbstractLearningStrategy> best;
    // A training run reached the goal: the goal is reachable, so where every evaluated
    // strategy missed it, "no strategy" is not the answer, nor is any of them.
    bool acceptedAny = false;
    Snapshot snapshot;
    InReset inReset;
    const auto startOver = [&] {
        if (restartPoint != nullptr) {
            trainer->setStrategy(sharedCopy(*restartPoint));
        } else {
            trainer->reset();
        }
        ++resets;
        inReset.restart();
        acceptedSinceReset = 0;
        iterationsInReset = 0;
    };

    iteration = 0;
    while (!stopped && iteration < options->maxIterations) {
        // A reset may have replaced the strategy object.
        AbstractLearningStrategy& learned = *trainer->strategy();
        learned.setStateVariables(stateVariables, stateNames);
        learned.setPointVariables(pointVariables, pointNames);
        ++iterationsInReset;

        const uint64_t accepted = runBatch(starts, controller);
        acceptedAny = acceptedAny || accepted > 0;
        if (accepted == 0) {
            startOver();
        } else {
            trainer->flush();
            trainer->setDeterministic(true);
            generator->attachStrategy(trainer->strategy());
            controller.recorder = nullptr;
            double sum = 0.0;
            uint64_t good = 0;
            uint64_t runs = 0;
            for (; !stopped && runs < options->evalRuns; ++runs) {
                const ConcreteState& start = drawStart(starts);
                ++totalRuns;
                simulateRun(start, controller);
                if (controller.satisfied) {
                    ++good;
                    sum += probability ? 1.0 : controller.value;
                }
            }
            double mean = good > 0 ? sum / static_cast<double>(good) : 0.0;
            if (propertyType == PT_MAX_EXP) mean = -mean;

            if (probability && propertyType == PT_MIN_EXP) {
                // minPr: fewer goal-reaching runs is better, none at all the best; an
                // evaluation cut short by a stop measures nothing.
                const bool measured = runs > 0 && runs == options->evalRuns;
                if (measured && (best == nullptr || good < bestAccepted)) {
                    bestAccepted = good;
                    bestValue = mean;
                    best = sharedCopy(*trainer->strategy());
                    snapshot = Snapshot{resets, iteration, iterationsInReset};
                }
                if (measured && (!inReset.evaluated || good < inReset.bestAccepted)) {
                    inReset.evaluated = true;
                    inReset.bestAccepted = good;
                    inReset.bestValue = mean;
                    inReset.noBetter = 0;
                } else {
                    ++inReset.noBetter;
                }
            } else {
                if (good > bestAccepted || (good == bestAccepted && bestValue > mean)) {
                    bestAccepted = good;
                    bestValue = mean;
                    best = sharedCopy(*trainer->strategy());
                    snapshot = Snapshot{resets, iteration, iterationsInReset};
                }
                if (good > 0 && good > inReset.bestAccepted) {
                    inReset.bestAccepted = good;
                    inReset.bestValue = mean;
                    inReset.noBetter = 0;
                } else if (good > 0 && good == inReset.bestAccepted && inReset.bestValue > mean) {
                    inReset.bestValue = mean;
                    inReset.noBetter = 0;
                } else {
                    ++inReset.noBetter;
                }
            }
        }

        // No resets while imitating: the phase ends with a restart point of its own.
        const bool imitating = imitation != nullptr && iteration + 1 <= options->maxImitation;
        if (inReset.noBetter >= options->resetNoBetter && !imitating) startOver();
        if (imitation != nullptr && iteration + 1 == options->maxImitation) {
            acceptedSinceReset = 0;
            iterationsInReset = 0;
            // Without an evaluated strategy yet there is nothing to restart from: the
            // learner goes on with what it has.
            if (best != nullptr) {
                restartPoint = sharedCopy(*best);
                trainer->setStrategy(sharedCopy(*restartPoint));
            }
            inReset.restart();
        }

        if (resets >= options->maxResetLearning) break;
        ++iteration;
    }

    if (best == nullptr && acceptedAny && options->evalRuns > 0 && !stopped && !probability) {
        throw std::runtime_error(GOAL_NOT_KEPT);
    }
    if (feedback != nullptr) *feedback = report(totalRuns, snapshot);
    bool result = false;
    if (best != nullptr) {
        trainer->setStrategy(best);
        trainer->setDeterministic(true);
        if (strategySlot != nullptr) *strategySlot = best;
        result = true;
    }
    imitation.reset();
    restartPoint.reset();
    if (next != nullptr) next->put(&result);
    return result;
}

template <typename Bound>
uint64_t ZarnSMC::runBatch(const std::vector<ConcreteState>& starts, LearningRunController<Bound>& controller)
{
    life.expectRunning();
    trainer->setDeterministic(false);
    if (imitation != nullptr) imitation->setDeterministic(true);
    runsLeft = static_cast<int64_t>(options->totalRuns);
    uint64_t accepted = 0;
    if (stopped) return 0;

    while (runsLeft > 0) {
        // With an even number of runs the batch starts with an imitation run and alternates.
        const bool imitate = imitation != nullptr && iteration < options->maxImitation && runsLeft % 2 == 0;
        const std::shared_ptr<AbstractLearningStrategy>& sampling = imitate ? imitation : trainer->strategy();
        trainer->setSamplingStrategy(sampling);
        generator->attachStrategy(sampling);

        const ConcreteState& start = drawStart(starts);
        ++totalRuns;
        trainer->beginRun(start, accepted, options->totalRuns);
        controller.recorder = trainer.get();
        simulateRun(start, controller);

        if (controller.satisfied || probability) {
            ++accepted;
            // The accepted runs planned for the current learning phase.
            const double phase = std::min(static_cast<double>(options->maxIterations - iteration),
                                          static_cast<double>(options->resetNoBetter) + 1.0);
            const uint64_t batchRuns = truncated(static_cast<double>(options->goodRuns) * phase);
            const double value = probability ? (controller.satisfied ? 1.0 : 0.0) : controller.value;
            trainer->acceptRun(*generator->latestRunState(), batchRuns, acceptedSinceReset, value);
            ++acceptedSinceReset;
            if (accepted >= options->goodRuns) return accepted;
        } else {
            trainer->rejectRun();
        }
        --runsLeft;
        if (stopped) return accepted;
    }
    return accepted;
}

template bool ZarnSMC::learn(const std::vector<ConcreteState>&, TimeBound);
template bool ZarnSMC::learn(const std::vector<ConcreteState>&, StepBound);
template uint64_t ZarnSMC::runBatch(const std::vector<ConcreteState>&, LearningRunController<TimeBound>&);
template uint64_t ZarnSMC::runBatch(const std::vector<ConcreteState>&, LearningRunController<StepBound>&);

}  // namespace learning
