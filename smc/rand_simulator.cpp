// Randomized exploration: its configuration and the search.
#include "smc/rand_simulator.h"

#include "concrete/concrete_trace.h"
#include "concrete/errors.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "smc/goal_in_delay.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace smc {

namespace {

// The record of a walk. The walker reports a transition once it fired, with the state it
// reached, and no state before its next delay: each transition closes its step.
class WalkTrace : public ConcreteTrace
{
public:
    using ConcreteTrace::ConcreteTrace;

    void recordTransition(const Edge* const* edges, const ConcreteState& state) override
    {
        ConcreteTrace::recordTransition(edges, state);
        commitStep(state);
    }
};

}  // namespace

std::unique_ptr<checker::StatisticalEngine> RandSimulator::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<RandSimulator>();
}

void RandSimulator::setProperty(const char* key, const void* value)
{
    namespace key_ = pipeline::key;
    if (key == key_::STRATEGY || key == key_::SMCOPTIONS) {
        CompoundFilter::setProperty(key, value);
        return;
    }
    pipeline::receive(key_::RANDOPTIONS, key, value, randomizedOptions);
    if (const auto* wanted = pipeline::received(key_::LIVENESS, key, value)) {
        liveness = *wanted;
    } else if (const auto* criterion = pipeline::received(key_::OPTIMALITY, key, value)) {
        optimality = static_cast<unsigned char>(*criterion);
    } else if (key == key_::STOP && walker != nullptr) {
        walker->stop();
    }
    StatisticalChecker::setProperty(key, value);
}

void RandSimulator::readJob(const AbstractJob& given)
{
    bound = given.boundValue;
    hasFilter = given.simulation->hasPredicate;
    filter = given.simulation->predicate;
}

int64_t RandSimulator::getTelemetry(int32_t id)
{
    return id == WALKS_LEFT && walks < maxWalks ? static_cast<int64_t>(maxWalks - walks) : 0;
}

uint32_t RandSimulator::grownDepth(bool kept) const
{
    const uint32_t largest = randomizedOptions->rdepth;
    // In 64 bits: doubling 2^31 must not wrap to a depth of 0.
    uint64_t grown = depthBound;
    if (largest > depthBound && walks % 11 == 0 && (!kept || optimality == FASTEST)) {
        grown *= 2;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(grown, largest));
}

bool RandSimulator::walkOnce(WalkRunController& controller, std::unique_ptr<ConcreteTrace>& trace, bool& ok)
{
    controller.recorder = trace.get();
    try {
        ok = walker->walk(controller, depthBound);
    } catch (const InvalidStateReachedError&) {
        controller.recorder = nullptr;
        // The run ends where it could not go on.
        if (trace != nullptr && walker->current() != nullptr) {
            trace->recordEnd(*walker->current());
        }
        handOver(toTracePtr(std::move(trace)));
        throw;
    }
    // Closes the trace and forgets it.
    controller.finish(*walker->current());
    if (ok) {
        ++walks;
    }
    return walker->found();
}

bool RandSimulator::put(ConcreteState* state)
{
    ConcreteState& initial = *state;
    // bad_weak_ptr, before any walk, when no shared pointer owns the system.
    std::shared_ptr<System> shared = const_cast<System*>(system)->shared_from_this();
    walker.reset();
    walker = std::make_unique<RandomWalker>(std::move(shared), liveness, randomizedOptions->randHeur);
    walker->storeState(initial);
    WalkRunController controller(clockIndex(), stopExpression);
    observe(controller);

    walks = 0;
    bool found = false;
    const auto start = std::chrono::steady_clock::now();
    depthBound = randomizedOptions->rdepth < 16 ? 1 : 16;
    // Holds the kept run. The walk that decides the query is its witness, so it is kept even
    // when no diagnostic trace was asked for.
    const RunTrace mode = traceMode == RunTrace::NONE ? RunTrace::FIRST : traceMode;
    TraceSelector selector(mode);
    while (!stop) {
        std::unique_ptr<ConcreteTrace> trace;
        if (mode != RunTrace::NONE) {
            trace = std::make_unique<WalkTrace>(initial);
        }
        bool reached = false;
        if (hasFilter && filter != nullptr && goalHolds(*filter, initial)) {
            // Nothing to walk for.
            stepWithoutRun();
            ++walks;
            reached = true;
        } else {
            bool ok = true;
            reached = walkOnce(controller, trace, ok);
            if (!ok) {
                stop = true;
                break;
            }
        }
        if (!reached) {
            walker->nextDelayWeights();
        } else {
            if (trace != nullptr) {
                selector.kept = std::move(trace);
            }
            found = true;
            if (mode != RunTrace::BEST) {
                break;
            }
        }
        if (walks > maxWalks) {
            found = false;
            break;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        if (elapsed.count() >= randomizedOptions->rtimeout) {
            break;
        }
        depthBound = grownDepth(selector.kept != nullptr);
    }
    return deliver(found, selector);
}

}  // namespace smc
