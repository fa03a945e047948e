// The shared part of the statistical checkers: keys, bound dispatch, runs and hand-over.
#include "smc/statistical_checker.h"

#include "model/evaluation_context.h"
#include "model/expression.h"
#include "model/extrapolation_info.h"
#include "model/system.h"
#include "pipeline/keys.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace smc {

const char* const negativeStepBoundText = "Step bounds cannot have negative numbers";

namespace {

std::string withValue(const char* format, double value)
{
    // `%g` prints at most 13 characters, as in -1.23457e-308, so the longest message here takes 22
    // + 13 characters plus the terminator, 36 of the 64.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string invalidUpperText(double value)
{
    return withValue("Invalid theta+delta = %g", value);
}
std::string invalidLowerText(double value)
{
    return withValue("Invalid theta-delta = %g", value);
}

std::string endlessOptionText(const char* name)
{
    return std::string("The option --") + name + " must be above 0 for this query: with 0 its runs would never end.";
}

uint32_t BoundClock::clockIndex() const
{
    if (clock == nullptr) {
        return static_cast<uint32_t>(system->layout().timeClock);
    }
    return static_cast<uint32_t>(clock->evaluate(globalEvaluationContext));
}

StatisticalChecker::~StatisticalChecker() = default;

void StatisticalChecker::init()
{
    // The reset needs the system, so SYSTEM has to be set before init; without it only the
    // forwarding happens.
    if (system != nullptr) {
        const_cast<System*>(system)->resetStatistics();
    }
    CompoundFilter::init();
}

void StatisticalChecker::setProperty(const char* key, const void* value)
{
    namespace key_ = pipeline::key;
    using pipeline::receive;
    using pipeline::received;
    // Kept as given.
    receive(key_::SYSTEM, key, value, system);
    receive(key_::FEEDBACK, key, value, feedback);
    receive(key_::SMCOPTIONS, key, value, options);
    // Points at the sender's shared pointer rather than at the expression. If it is still null
    // once the key has matched, the previous stop expression is dropped.
    const std::shared_ptr<Expression>* expression = nullptr;
    if (const auto* quiet = received(key_::SILENT, key, value)) {
        silent = *quiet;
    } else if (auto* given = received(key_::JOB, key, value)) {
        // The job is owned by a shared pointer; bad_weak_ptr when it no longer is.
        job = given->shared_from_this();
        // Copies the bound at this moment: a bound changed in the job afterwards is not seen until
        // the job is handed over again.
        readJob(*job);
    } else if (receive(key_::EXPRESSION, key, value, expression)) {
        // The sender's goal may be gone before the procedure runs: the checker shares it.
        stopExpression = expression != nullptr ? *expression : nullptr;
    } else if (auto* given = received(key_::STRATEGY, key, value)) {
        strategy = given->shared_from_this();
    } else if (const auto* mode = received(key_::OPTIONTRACE, key, value)) {
        traceMode = runTraceOf(*mode);
    } else if (key == key_::STOP) {
        stop = true;
        // Before the first procedure there is no generator to stop, and the flag alone carries the
        // request.
        if (generator != nullptr) {
            generator->stop();
        }
    }
    CompoundFilter::setProperty(key, value);
}

void StatisticalChecker::readJob(const AbstractJob& given)
{
    bound = given.boundValue;
    timeBound = !isStepBounded(given);
    // Only the last compiled expression can be the clock. A CLOCK bound with nothing compiled
    // leaves null, so clockIndex falls back to global time.
    clock = given.boundKind == RunBound::CLOCK && given.compiledCount() > 0 ? given.compiled.back().second : nullptr;
}

TraceGenerator& StatisticalChecker::newGenerator()
{
    // Deletes the old generator before the new one is built, so two never exist at once.
    // References from an earlier call dangle from here on.
    generator.reset();
    generator = std::make_unique<TraceGenerator>(*const_cast<System*>(system), options);
    generator->attachStrategy(strategy);
    // Clock differences in the job's compiled expressions are collected and watched only if the
    // system has neither of these two features.
    if (job != nullptr && !system->features().fpClocks && !system->features().fpClockRates) {
        ExtrapolationInfo compared;
        job->visitCompiled(compared);
        generator->watchDifferences(compared);
    }
    return *generator;
}

void StatisticalChecker::observe(RunController& controller) const
{
    // Job and silence are copied, so call this before the runs; a later change of either does not
    // reach the controller.
    controller.observer = job;
    controller.observerMuted = silent;
}

void StatisticalChecker::stepWithoutRun() const
{
    if (job != nullptr && !silent) {
        job->progress();
    }
}

void StatisticalChecker::ranOutOfMemory()
{
    stop = true;
    if (job != nullptr) {
        job->interrupted = true;
    }
}

std::optional<uint32_t> StatisticalChecker::selectionClock() const
{
    if (!timeBound) {
        return std::nullopt;
    }
    return clockIndex();
}

bool StatisticalChecker::deliver(bool verdict, TraceSelector& selector)
{
    // The trace goes first, so the job already holds it when the verdict reaches the next filter.
    handOver(selector.release());
    bool result = verdict;
    if (next != nullptr) {
        next->put(&result);
    }
    return verdict;
}

void StatisticalChecker::handOver(ConcreteTracePtr trace)
{
    // A null trace still replaces the job's old one. Without a job, the trace is deleted on
    // return.
    if (job != nullptr) {
        // What the job held before is deleted with trace.
        job->swapTrace(trace);
    }
}

}  // namespace smc
