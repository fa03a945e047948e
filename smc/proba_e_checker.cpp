// The expectation checker: its configuration and its procedure, once per kind of bound.
#include "smc/proba_e_checker.h"

#include "base/sample_store.h"
#include "base/statistics.h"
#include "smc/extremum_recorder.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace smc {

// Estimates the mean of a per-run extremum by simulation. put has underBound choose the bound type
// and passes it to check, which samples runs one after another into a local store, using the run
// count and direction that readJob took from the job. The store then moves into the job, and the
// interval, histogram and feedback are worked out from it there, so that move has to come first.
std::unique_ptr<checker::StatisticalEngine> ProbaEChecker::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<ProbaEChecker>();
}

void ProbaEChecker::readJob(const AbstractJob& given)
{
    StatisticalChecker::readJob(given);
    runsWanted = given.runs;
    maximize = given.maximize != 0;
}

bool ProbaEChecker::put(ConcreteState* state)
{
    return underBound([this, state](auto runBound) { return check(*state, runBound); });
}

void ProbaEChecker::setSamples(SampleStore&& samples) const
{
    job->samples = std::move(samples);
    if (!job->samples.empty()) {
        job->estimate = studentTInterval(job->samples, options->alpha);
    }
}

std::string ProbaEChecker::histogramLabel() const
{
    const QORL::expression_t& formula = job->query.formula;
    // With fewer than five parts there is no expression at index 4 to name, so the label is the
    // bare direction that readJob stored.
    if (formula.getSize() < 5) {
        return maximize ? "max: " : "min: ";
    }
    return (formula[3].getValue() != 0 ? "max: " : "min: ") + formula[4].toString();
}

template <typename Bound>
bool ProbaEChecker::check(ConcreteState& initial, Bound runBound)
{
    newGenerator();
    ExtremumRecorder<Bound> recorder(*system, stopExpression, runBound);
    observe(recorder);
    TraceSelector selector(traceMode);
    const std::optional<uint32_t> selectBy = selectionClock();
    // A negative run count becomes 0, which skips the loop and leaves complete false, so no
    // histogram is built.
    const auto wanted = static_cast<uint64_t>(std::max<int64_t>(runsWanted, 0));
    SampleStore samples;
    bool complete = false;
    try {
        while (wanted > 0 && !stop) {
            bool completed = true;
            std::unique_ptr<ConcreteTrace> trace = sample(initial, recorder, selector, completed);
            if (!completed) {
                break;
            }
            samples.add(maximize ? recorder.max : recorder.min);
            if (samples.size() == wanted) {
                // Only the last run competes for the kept trace.
                if (trace != nullptr) {
                    selector.offer(std::move(trace), selectBy);
                }
                complete = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // samples lives outside the try, so the runs finished so far survive; complete stays false
        // and they are treated as an interrupted series.
        ranOutOfMemory();
    }

    // The feedback below counts job->samples, so a partial series has to be stored too when
    // feedback is wanted.
    if (complete || feedback != nullptr) {
        setSamples(std::move(samples));
    }
    if (complete) {
        const QORL::expression_t& formula = job->query.formula;
        const bool continuous = formula.getSize() < 5 || !formula[4].getType().isIntegral();
        // A bar count below 0 asks for no count in particular.
        const auto bars = static_cast<uint64_t>(std::max(options->histogramBarCount, 0));
        job->frequencyData.build(continuous, bars, job->samples, job->samples.size(), histogramLabel(),
                                 options->histogramBarWidth);
    }
    if (feedback != nullptr) {
        *feedback = "(" + std::to_string(job->samples.size()) + " runs) ";
    }
    return deliver(true, selector);
}

}  // namespace smc
