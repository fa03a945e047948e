// The MITL checker: its configuration and its run loop.
#include "smc/proba_mitl.h"

#include "base/exceptions.h"
#include "base/frequency_data.h"
#include "base/sample_store.h"
#include "base/statistics.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "smc/bounded_runs.h"
#include "smc/mitl_run_controller.h"
#include "smc/mitl_visitors.h"
#include "smc/statistical_checker.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace smc {

namespace {

// Estimates the probability that a run satisfies an MITL formula. setProperty gathers the system,
// formula, options and job; put refuses a formula or options it cannot work with, then simulates
// runs under one monitor, counting finished runs in runs and satisfied ones in accepted. These
// counters feed the Clopper-Pearson stopping test before each run and later the job's figures and
// the feedback, while getTelemetry compares runs with the Chernoff count set along with the
// options.
const char* const noFormulaText = "The MITL checker needs an MITL formula.";
const char* const durationLabel = "run duration in time";
// The shapes runs follow exactly are those of the Alterator (mitl_visitors.h).
const char* const undecidableNestingText = "Runs cannot decide this nesting of MITL time windows exactly: ";

}  // namespace

ProbaMitl::~ProbaMitl() = default;

std::unique_ptr<checker::StatisticalEngine> ProbaMitl::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<ProbaMitl>();
}

void ProbaMitl::setProperty(const char* key, const void* value)
{
    namespace key_ = pipeline::key;
    using pipeline::receive;
    using pipeline::received;
    receive(key_::FEEDBACK, key, value, feedback);  // kept as given
    const std::shared_ptr<Expression>* expression = nullptr;
    if (auto* given = received(key_::SYSTEM, key, value)) {
        system = given;
    } else if (const auto* quiet = received(key_::SILENT, key, value)) {
        silent = *quiet;
    } else if (const auto* mode = received(key_::OPTIONTRACE, key, value)) {
        traceMode = runTraceOf(*mode);
    } else if (auto* given = received(key_::JOB, key, value)) {
        // bad_weak_ptr when no shared pointer owns the job any more.
        job = given->shared_from_this();
    } else if (receive(key_::EXPRESSION, key, value, expression)) {
        // A failed cast leaves null, which put turns into a QueryError before any run.
        formula = expression != nullptr ? std::dynamic_pointer_cast<MitlExpr>(*expression) : nullptr;
    } else if (auto* given = received(key_::STRATEGY, key, value)) {
        strategy = given->shared_from_this();
    } else if (receive(key_::SMCOPTIONS, key, value, options)) {
        requiredRuns = chernoffRunCount(options->epsilon, options->alpha);
    } else if (key == key_::STOP) {
        stop = true;
        // The request can come before put has made a generator; then the flag alone keeps the loop
        // from starting a run.
        if (generator != nullptr) {
            generator->stop();
        }
    }
    CompoundFilter::setProperty(key, value);
}

int64_t ProbaMitl::getTelemetry(int32_t id)
{
    // The second test also keeps the unsigned subtraction below from wrapping: 120 runs made of
    // 100 required gives 0.
    if (id != REQUIRED_RUNS_LEFT || runs >= requiredRuns) {
        return 0;
    }
    return static_cast<int64_t>(std::min<uint64_t>(requiredRuns - runs, std::numeric_limits<int32_t>::max()));
}

bool ProbaMitl::put(ConcreteState* state)
{
    const ConcreteState& initial = *state;
    if (formula == nullptr) {
        throw pipeline::QueryError(noFormulaText);
    }
    // alpha 0 keeps the interval at [0, 1]; epsilon 0 asks for an interval of no width.
    if (!(options->alpha > 0)) {
        throw LogicError(endlessOptionText("alpha"));
    }
    // The negated comparison refuses NaN as well as 0 and negative values, as the one for alpha
    // does.
    if (!(options->epsilon > 0)) {
        throw LogicError(endlessOptionText("epsilon"));
    }
    if (const MitlExpr* nested = undecidableNesting(*formula)) {
        // Located at the part of the query.
        throw CannotEvaluateExpression(undecidableNestingText + queryText(*nested), nested->position);
    }

    // Frees the previous generator first; assignment alone would build the new one while the old
    // still existed.
    generator.reset();
    generator = std::make_unique<TraceGenerator>(*system, options);
    generator->attachStrategy(strategy);
    MitlRunController monitor(system->shared_from_this(), formula, false);
    monitor.observer = job;
    monitor.observerMuted = silent;

    runs = 0;
    accepted = 0;
    SampleStore durations;
    TraceSelector selector(traceMode);
    const auto timeClock = static_cast<uint32_t>(system->layout().timeClock);
    bool interrupted = false;
    while (!stop && !clopperPearsonWithin(runs, accepted, options->alpha, options->epsilon)) {
        // The monitor records nothing: a witness is the run's initial state.
        std::unique_ptr<ConcreteTrace> trace;
        // Created before the outcome is known; a run that is not satisfied drops it at the end of
        // the iteration.
        if (selector.wantsTrace()) {
            trace = std::make_unique<ConcreteTrace>(initial);
        }
        if (!smc::simulate(*generator, initial, monitor)) {
            // Stopped after a transition: the run is not counted, nor are the others.
            stop = true;
            interrupted = true;
            break;
        }
        ++runs;
        if (monitor.verdict) {
            ++accepted;
            const double duration = generator->latestRunState()->getClockValuesConst().first[timeClock];
            // An infinite duration is cut to the largest finite double before it reaches the
            // histogram. Only satisfying runs add one, so the store receives accepted entries, not
            // runs.
            durations.add(std::min(duration, std::numeric_limits<double>::max()));
            selector.offer(std::move(trace), timeClock);
        }
    }

    // A stop noticed between runs still reports: 20 runs with 8 satisfying give runCounts 8 and
    // 20, and a histogram built from 8 durations and the run count 20.
    if (!interrupted && job != nullptr) {
        job->runCounts[0] = static_cast<int64_t>(accepted);
        job->runCounts[1] = static_cast<int64_t>(runs);
        job->estimate = ConfidenceInterval(runs, accepted, options->alpha);
        // Also after a stop; no satisfying run leaves it empty. A bar count below 0 asks for
        // no count in particular.
        job->frequencyData = FrequencyData();
        const auto bars = static_cast<uint64_t>(std::max(options->histogramBarCount, 0));
        job->frequencyData.build(true, bars, durations, runs, durationLabel, options->histogramBarWidth);
    }
    // Reached after an interrupted run too; the counts then cover only the runs that finished
    // before it.
    if (feedback != nullptr) {
        *feedback = "(" + std::to_string(accepted) + "/" + std::to_string(runs) + " runs) ";
    }
    if (job != nullptr) {
        ConcreteTracePtr kept = selector.release();
        job->swapTrace(kept);
    }
    // The child gets the address of a local, valid only during this call.
    bool verdict = true;
    if (next != nullptr) {
        next->put(&verdict);
    }
    return true;
}

}  // namespace smc
