// The probability checker: its configuration and its procedure, once per kind of bound.
#include "smc/proba_checker.h"

#include "base/file_output.h"
#include "base/sample_store.h"
#include "base/statistics.h"
#include "model/exceptions.h"
#include "modeldoc/kind.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "query/property_type.h"
#include "smc/bounded_run_controller.h"
#include "smc/goal_in_delay.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

namespace smc {

namespace {

// A run that reaches its goal at the bound's end counts as within, up to rounding.
constexpr double withinSlack = 2.220446049250313e-16;

// The outcomes of the runs, one character each, in the file --probability-log names. A file
// that cannot be opened or written fails the query with the system's error, as a strategy
// that cannot be saved does: the log is not lost silently. A named pipe without a reader is
// an error at once rather than a server blocked until someone reads it. The file is closed
// however the query ends; only a query that ends normally shows them on standard error,
// since standard output carries the protocol.
class ProbabilityLog
{
public:
    explicit ProbabilityLog(const std::string& path)
    {
        if (path.empty()) return;
        file = std::make_unique<base::OutputFile>(path, "Failed to write to file \"" + path + "\"");
    }

    void add(bool outcome)
    {
        if (file != nullptr) {
            const char c = outcome ? '1' : '0';
            text += c;
            file->put(c);
            // A write that failed ends the query now, with its error.
            if (!*file) file->close();
        }
    }

    void close()
    {
        if (file != nullptr) {
            const std::unique_ptr<base::OutputFile> closing = std::move(file);
            closing->close();
            std::cerr << "Simulations log: [" << text << "]\n";
        }
    }

private:
    std::unique_ptr<base::OutputFile> file;
    std::string text;
};

double clockValue(const ConcreteState& state, uint32_t clock)
{
    assert(clock < state.getClockValuesConst().second && "a clock of the run's state");
    return state.getClockValuesConst().first[clock];
}

}  // namespace

std::unique_ptr<checker::StatisticalEngine> ProbaChecker::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<ProbaChecker>();
}

void ProbaChecker::setProperty(const char* key, const void* value)
{
    if (const auto* bound = pipeline::received(pipeline::key::PROBABILITY_BOUND, key, value)) {
        theta = *bound;
        estimate = theta <= 0;
    } else if (const auto* given = pipeline::received(pipeline::key::SMCOPTIONS, key, value)) {
        expectedRuns = chernoffRunCount(given->epsilon, given->alpha);
    }
    StatisticalChecker::setProperty(key, value);
}

void ProbaChecker::readJob(const AbstractJob& given)
{
    StatisticalChecker::readJob(given);
    box = given.query.type == PT_PROBA_GE_BOX || given.query.type == PT_PROBA_ESTIMATE_BOX;
    const bool test = given.query.type == PT_PROBA_GE_BOX || given.query.type == PT_PROBA_GE_DIAMOND;
    const QORL::expression_t& formula = given.query.formula;
    thetaPlace =
        test && !formula.empty() && formula.getSize() > 4 ? formula[4].getPosition() : QORL::position_t::unknown();
}

void ProbaChecker::refuseTheta(const std::string& text) const
{
    // theta is the query's; the deltas are options, which the text names by their sum.
    if (thetaPlace != QORL::position_t::unknown()) {
        throw CompileError(text, thetaPlace);
    }
    throw pipeline::QueryError(text);
}

int64_t ProbaChecker::getTelemetry(int32_t id)
{
    if (id != EXPECTED_RUNS_LEFT || runs >= expectedRuns) {
        return 0;
    }
    return static_cast<int64_t>(std::min<uint64_t>(expectedRuns - runs, std::numeric_limits<int64_t>::max()));
}

bool ProbaChecker::put(ConcreteState* state)
{
    return underBound([this, state](auto runBound) { return check(*state, runBound); });
}

void ProbaChecker::refuseEndlessOptions() const
{
    // A test with alpha or beta 0 has a threshold at infinity; an estimate with alpha 0 keeps
    // the interval at [0, 1], with epsilon 0 it needs a width of 0: only a run count ends it.
    if (!(options->alpha > 0) && (!estimate || job->runs <= 0)) {
        throw LogicError(endlessOptionText("alpha"));
    }
    if (!estimate && !(options->beta > 0)) {
        throw LogicError(endlessOptionText("beta"));
    }
    if (estimate && job->runs <= 0 && !(options->epsilon > 0)) {
        throw LogicError(endlessOptionText("epsilon"));
    }
    // Without an indifference region both hypotheses are one: no run moves the test.
    if (!estimate && options->upperDelta + options->lowerDelta == 0) {
        throw LogicError(endlessOptionText("upper-delta or --lower-delta"));
    }
}

std::string ProbaChecker::durationLabel() const
{
    const QORL::expression_t& formula = job->query.formula;
    if (formula.getSize() < 2) {
        return timeBound ? "run duration in time" : "run length in steps";
    }
    const QORL::expression_t& operand = formula[1];
    if (operand.getKind() == QORL::CONSTANT) {
        switch (operand.getValue()) {
        case 0: return "run length in steps";
        case 1: return "run duration in time";
        default: break;
        }
    }
    return operand.toString();
}

template <typename Bound>
bool ProbaChecker::check(ConcreteState& initial, Bound runBound)
{
    constexpr bool stepBounded = std::is_same_v<Bound, StepBound>;
    runs = 0;
    accepted = 0;
    durationCount = 0;
    bool verdict = false;
    // The test met one of its thresholds (an estimate has none).
    bool decided = estimate;

    // The test's increments for an accepting and a rejecting run, and its thresholds.
    double accepting = 0;
    double rejecting = 0;
    double acceptBelow = 0;
    double rejectAbove = 0;
    if (!estimate) {
        const double p0 = theta + options->upperDelta;
        const double p1 = theta - options->lowerDelta;
        if (p0 <= 0 || p0 >= 1) {
            refuseTheta(invalidUpperText(p0));
        }
        if (p1 <= 0 || p1 >= 1) {
            refuseTheta(invalidLowerText(p1));
        }
        accepting = std::log(p1 / p0);
        rejecting = std::log((1 - p1) / (1 - p0));
        acceptBelow = std::log(options->beta / (1 - options->alpha));
        rejectAbove = std::log((1 - options->beta) / options->alpha);
    }
    refuseEndlessOptions();
    const int64_t runCount = job->runs;
    ProbabilityLog log(options->probabilityLog);
    const bool dumping = std::getenv("TOLMAR_DUMP_STATE") != nullptr;

    BoundedRunController<Bound> controller(*system, stopExpression, runBound);
    observe(controller);
    newGenerator();
    TraceSelector selector(traceMode);
    const std::optional<uint32_t> selectBy = selectionClock();
    SampleStore durations;
    double logLikelihoodRatio = 0;
    bool interrupted = false;
    try {
        while (!stop) {
            std::unique_ptr<ConcreteTrace> trace;
            const ConcreteState* final = &initial;
            // A goal that holds at the start needs no run: it is reached at once.
            const bool atStart = stopExpression != nullptr && goalHolds(*stopExpression, initial);
            bool reached = atStart;
            if (atStart) {
                stepWithoutRun();
                if (selector.wantsTrace()) {
                    trace = std::make_unique<ConcreteTrace>(initial);
                }
            } else {
                bool completed = true;
                trace = sample(initial, controller, selector, completed);
                if (!completed) {
                    interrupted = true;
                    break;
                }
                final = generator->latestRunState();
                reached = controller.satisfied;
            }
            bool within = reached;
            double duration = 0;
            if constexpr (stepBounded) {
                duration = atStart ? 0 : static_cast<double>(controller.bound.steps);
            } else {
                duration = clockValue(*final, runBound.clock);
                within = reached && duration <= static_cast<double>(runBound.limit) + withinSlack;
            }
            if (estimate && within) {
                // Before the run counts: memory that runs out here leaves them whole.
                durations.add(duration);
                ++durationCount;
            }
            if (within && trace != nullptr) {
                selector.offer(std::move(trace), selectBy);
            }
            const bool outcome = box ? !within : within;
            log.add(outcome);
            if (dumping) {
                std::cerr << (outcome ? '1' : '0') << ' ';
                final->printDiscrete(std::cerr) << '\n';
            }
            ++runs;
            accepted += outcome ? 1 : 0;

            if (!estimate) {
                logLikelihoodRatio += outcome ? accepting : rejecting;
                if (acceptBelow >= logLikelihoodRatio) {
                    verdict = true;
                    decided = true;
                    break;
                }
                if (logLikelihoodRatio >= rejectAbove) {
                    decided = true;
                    break;
                }
                continue;
            }
            if (runCount > 0) {
                if (runs < static_cast<uint64_t>(runCount)) {
                    continue;
                }
                stop = true;
            }
            if (clopperPearsonWithin(runs, accepted, options->alpha, options->epsilon)) {
                verdict = true;
                // A bar count below 0 asks for no count in particular.
                const auto bars = static_cast<uint64_t>(std::max(options->histogramBarCount, 0));
                job->frequencyData.build(!stepBounded, bars, durations, runs, durationLabel(),
                                         options->histogramBarWidth);
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        ranOutOfMemory();
    }

    job->undecided = !decided;
    if (!interrupted) {
        job->runCounts[0] = static_cast<int64_t>(accepted);
        job->runCounts[1] = static_cast<int64_t>(runs);
        job->estimate = ConfidenceInterval(runs, accepted, options->alpha);
    }
    if (feedback != nullptr) {
        *feedback = "(" + std::to_string(accepted) + "/" + std::to_string(runs) + " runs) ";
    }
    log.close();
    return deliver(verdict, selector);
}

}  // namespace smc
