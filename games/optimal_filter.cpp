// ZarnOptimalFilter: the solve under a shrinking time bound.
//
// Bounds are int32 and only decrease; a new bound is computed in 64 bits and saturated. A
// winning federation unbounded in the time clock means that the cut was beyond what a zone
// can bound (a bound near or past the zone library's infinity): it tells nothing about the
// time to spare, so the bound first drops to the largest value a zone can bound.
#include "games/optimal_filter.h"

#include <algorithm>
#include <limits>

#include "games/keys.h"
#include "games/serializer.h"
#include "games/state_set.h"
#include "games/strategy.h"
#include "games/upper_bound_filter.h"
#include "games/waiting_list.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "zones/bound.h"

namespace zarn {

namespace {

// Solves a reachability game under a limit on one clock that drops while the solve runs. put
// evaluates the limit in the initial state, stores that state as the root and works through the
// waiting list; when the root wins with all clocks at zero, the limit is lowered, the graph is cut
// to it and the same loop goes on. The limit lives in the upper-bound stage, where telemetry reads
// it too. The job must arrive before put, as it supplies the limit and cost expressions.
constexpr int32_t BOUND_STATISTIC = 1;
const char TELEMETRY_GROUP[] = "ZarnOptimalFilter";
const char TELEMETRY_NAME[] = "Known best";
const char TELEMETRY_UNIT[] = "time units";
constexpr uint16_t TELEMETRY_FLAGS = 0x100;

// Clamps instead of wrapping: 2147483647 - (-1) gives 2147483648, which is held at 2147483647, so
// tightenBound sees no improvement.
int32_t saturate(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

ZarnOptimalFilter::ZarnOptimalFilter(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph)
    : ZarnFilter(configuration, Objective::REACH, graph, false),
      upperBound(add(std::make_unique<ZarnUpperBoundFilter>()))
{
}

std::unique_ptr<ZarnOptimalFilter> ZarnOptimalFilter::create(pipeline::FilterConfiguration& configuration,
                                                             ZarnStateSet* graph)
{
    return std::make_unique<ZarnOptimalFilter>(configuration, graph);
}

void ZarnOptimalFilter::init()
{
    ZarnFilter::init();
    // Cut before the serializer: the stage may receive a union of zones, and each part that
    // survives must become a node of its own.
    serializerFeed()->connect(upperBound);
    upperBound->connect(serializer);
}

void ZarnOptimalFilter::setProperty(const char* key, const void* value)
{
    // The base goes first so that winExpression and loseExpression are current when the job branch
    // copies them to the upper-bound stage.
    ZarnFilter::setProperty(key, value);
    if (const auto* given = pipeline::received(key::ZARNFORCE_EXPLORE_ALL, key, value)) {
        exploreAll = *given;
    } else if (const auto* job = pipeline::received(pipeline::key::JOB, key, value)) {
        boundExpression = job->getCompiled(2);
        upperBound->costExpression = job->getCompiled(3);
        upperBound->winExpression = winExpression;
        upperBound->loseExpression = loseExpression;
    } else if (pipeline::TelemetryCollector* telemetry = nullptr;
               pipeline::receive(pipeline::key::TELEMETRY, key, value, telemetry)) {
        // A null collector is still handed on, but no statistic is registered with it.
        setCollector(telemetry);
        if (telemetry != nullptr) {
            telemetry->add({BOUND_STATISTIC, this, TELEMETRY_GROUP, TELEMETRY_NAME, TELEMETRY_UNIT, TELEMETRY_FLAGS});
        }
    }
}

int64_t ZarnOptimalFilter::getTelemetry(int32_t id)
{
    if (id != BOUND_STATISTIC) throw Bug("Unknown statistics ID");
    return upperBound->bound;
}

bool ZarnOptimalFilter::winsAtOrigin(GameNode* node)
{
    return graph->winning(node).hasZero();
}

void ZarnOptimalFilter::tightenBound()
{
    // A win with the time clock at 3 means that 3 units could already be gone: a bound of 10 drops
    // to 10 - 3 = 7. With 0 to spare the bound stays and nothing is touched.
    dbm::fed_t winning = graph->winning(graph->initialNode);
    const int32_t spare = winning.maxOnClockAxis(static_cast<uint32_t>(upperBound->clock));
    const int32_t bound = upperBound->bound;
    const int32_t tightened = spare == dbm::kConstantInfinity ? std::min(bound, dbm::kLargestClockValue)
                                                              : saturate(int64_t{bound} - int64_t{spare});
    if (tightened >= bound) return;

    // The strategy and the queued keys belong to the old bound, so both are dropped before the
    // graph is cut and the work that the cut yields is drained.
    if (strategy != nullptr) strategy->clear();
    upperBound->bound = tightened;
    waitingList->purge();
    drainTemporaryList(graph->restrictToBound(upperBound->clock, tightened, *upperBound->costExpression, *winExpression,
                                              *loseExpression));
}

int32_t ZarnOptimalFilter::tightenAndCheck(GameNode* node)
{
    tightenBound();
    return winsAtOrigin(node) ? -1 : upperBound->bound;
}

bool ZarnOptimalFilter::put(SymbolicState* initial)
{
    {
        SymbolicEvalContext context(initial);
        upperBound->bound = boundExpression->evaluate(context);
    }
    // The bound is evaluated once per job, so another put needs the job property again.
    boundExpression.reset();
    initial->zone.releaseClock(static_cast<uint32_t>(upperBound->clock));

    currentNode = nullptr;
    graph->initialNode = storeInitial(*initial);
    GameNode* const root = graph->initialNode;
    if (root == nullptr) return false;

    if (winsAtOrigin(root)) {
        if (strategy != nullptr) strategy->winning = true;
        tightenBound();
    }
    int32_t best = -1;
    if (stopped) return false;

    system->checkNoStopwatches();
    waitingkey_t key;
    while (waitingList->take(key)) {
        GameNode* node = key.node;
        // Open means stored and not yet decided; keys of other nodes are only released.
        const bool open = (node->flags & (NODE_STORED | NODE_DECIDED)) == NODE_STORED;
        if (key.kind == waitingkey_t::FORWARD) {
            if (open) {
                currentNode = node;
                forwardEntry->put(&key);
                system->checkNoStopwatches();
            }
            graph->releaseForward(node);
        } else if (open && propagate(key)) {
            // A key that propagate wants to see again returns to the list and keeps its hold on
            // the node, so there is no release here.
            waitingList->put(&key);
        } else {
            // A root that is already decided gets here without propagate, so its win is still
            // noticed.
            const bool improved = node == graph->initialNode && winsAtOrigin(node);
            graph->releaseBackward(node);
            if (improved) {
                if (strategy != nullptr) strategy->winning = true;
                best = tightenAndCheck(node);
            }
        }
        if (stopped) return false;
    }

    // Catches a root that wins with time to spare once the list has run dry; a maximum of 0 could
    // not lower the bound.
    dbm::fed_t winning = graph->winning(graph->initialNode);
    if (!winning.isEmpty() && winning.maxOnClockAxis(static_cast<uint32_t>(upperBound->clock)) != 0) {
        best = tightenAndCheck(graph->initialNode);
    }

    if (winsAtOrigin(graph->initialNode)) {
        if (exploreAll) {
            run(false);
        } else {
            drainBackward(*waitingList);
        }
        if (next != nullptr) next->put(&upperBound->bound);
        return true;
    }
    // best is -1 unless a tightening lost the win: if 10 wins with 3 to spare but 7 does not, the
    // sink gets 7 and the answer is false.
    if (best >= 0 && next != nullptr) next->put(&best);
    if (strategy != nullptr) {
        drainBackward(*waitingList);
        strategy->generate(StrategyPart::COUNTER, false);
    }
    return false;
}

}  // namespace zarn
