// The explicit graph of extrapolated zones a sup search's clock is judged on: every zone
// reachable from the initial state under the model's steps and the silent progress step
// (the clock, above its bound, set back by a unit), stored once (discrete part equal,
// interned zone the same), with its edges; then the strongly connected parts among the zones
// where the clock is above its bound.
#include "checker/unbounded_clock.h"

#include "base/exceptions.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "pipeline/copy_filters.h"
#include "pipeline/element_list.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"
#include "pipeline/successor.h"
#include "storage/state_hash.h"
#include "zones/bound.h"
#include "zones/internal/small_buffer.h"
#include "zones/touched_set.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace checker {

namespace {

using pipeline::Successor;
using SuccessorStage = pipeline::Filter<Successor, Successor>;

constexpr uint32_t noNode = UINT32_MAX;
// A bound below every clock value: each zone is one where the clock is above it.
constexpr int32_t noBound = -1;

// The progress step "clock >= from, clock = to": a unit of time passed.
struct Watch
{
    uint32_t clock;
    int32_t from;
    int32_t to;
};

struct Step
{
    uint32_t target;
    bool progress;  // the silent step: "c >= B + 2, c = B + 1", or "time >= 1, time = 0"
};

struct Node
{
    SymbolicState* state;  // one interned zone; owned
    std::vector<Step> steps;
    bool beyond;  // the clock is above its bound in the whole zone
};

// Adds the stage the registry makes under name to elements; null when it has none.
template <typename T>
T* addStage(pipeline::ElementList& elements, pipeline::FilterConfiguration& configuration, const char* name)
{
    std::unique_ptr<T> stage = pipeline::stageAs<T>(configuration.create(name));
    T* made = stage.get();
    if (made != nullptr) elements.push_back(std::move(stage));
    return made;
}

class Exploration
{
public:
    // escaping: a search of the zones where the clock stays above its bound, each kept only
    // when no zone held includes it, without progress steps.
    Exploration(pipeline::FilterConfiguration& configuration, System& system, pipeline::StrategyInterface* strategy,
                const ExtrapolationInfo& bounds, uint32_t clock, int32_t bound, const Watch& watch, bool escaping)
        : clock(clock), bound(bound), watch(watch), escaping(escaping)
    {
        transitions = addStage<pipeline::Filter<SymbolicState, Successor>>(elements, configuration,
                                                                           pipeline::name::TRANSITION_FILTER);
        copy = addStage<SuccessorStage>(elements, configuration, pipeline::name::COPY_FILTER);
        SuccessorStage* successor = addStage<SuccessorStage>(elements, configuration, pipeline::name::SUCCESSOR_FILTER);
        delay = addStage<SuccessorStage>(elements, configuration, pipeline::name::DELAY_FILTER);
        // Extrapolation with the bounds of this search, whatever kind the query's search used.
        SuccessorStage* extrapolation =
            addStage<SuccessorStage>(elements, configuration, pipeline::name::DIFFERENCE_EXTRAPOLATION_FILTER);
        if (transitions == nullptr || copy == nullptr || delay == nullptr || extrapolation == nullptr) {
            throw Bug("The search for an unbounded clock needs transition, copy, delay and extrapolation filters");
        }
        auto collect = [this](Successor* x) { return this->collect(x); };
        auto collector = std::make_unique<pipeline::FunctionToSinkAdapter<decltype(collect), Successor>>(collect);
        pipeline::Sink<Successor>* collecting = collector.get();
        elements.push_back(std::move(collector));
        transitions->connect(copy);
        if (successor != nullptr) {
            copy->connect(successor);
            successor->connect(delay);
        } else {
            copy->connect(delay);
        }
        delay->connect(extrapolation);
        extrapolation->connect(collecting);

        pipeline::forwardSetProperty(elements, pipeline::key::SYSTEM, &system);
        pipeline::forwardSetProperty(elements, pipeline::key::STRATEGY, strategy);
        pipeline::forwardSetProperty(elements, pipeline::key::EXPRESSION_INFO, &bounds);
        pipeline::forwardInit(elements);
    }

    ~Exploration()
    {
        pipeline::forwardFinish(elements);
        for (Node& node : nodes) node.state->release();
    }

    Exploration(const Exploration&) = delete;
    Exploration& operator=(const Exploration&) = delete;

    // The initial state (taken over): time passes, invariants, extrapolation.
    void start(SymbolicState* initial)
    {
        from = noNode;
        Successor first;
        first.state = initial;
        delay->put(&first);
    }

    // A state (taken over) to search from, kept as it is.
    void add(SymbolicState* state)
    {
        from = noNode;
        dbm::zone_t interned = *state->zone.begin();
        interned.intern();
        state->zone.setZone(interned);
        insert(state, interned);
    }

    size_t size() const { return nodes.size(); }
    // The successor zones reached so far, each weighted by the cells of its matrix.
    uint64_t work() const { return cells; }
    const Node& node(uint32_t k) const { return nodes[k]; }

    // The zones reached from node k by one step of the model, and by the progress step.
    void expand(uint32_t k)
    {
        from = k;
        progress = false;
        SymbolicState* expanded = nodes[k].state->clone();
        try {
            transitions->put(expanded);
        } catch (...) {
            // Until the copy stage hands its last successor on, the state put in is ours.
            if (auto* lazy = dynamic_cast<pipeline::LazyCopyFilter*>(copy)) {
                if (SymbolicState* source = lazy->abandonBatch()) source->release();
            }
            throw;
        }
        if (escaping) return;
        SymbolicState* back = nodes[k].state->clone();
        pipeline::StateHold hold(back);
        if (!back->zone.constrain(0, watch.clock, dbm::boundLE(-int64_t{watch.from}))) return;
        back->zone.assignValue(watch.clock, watch.to);
        progress = true;
        Successor passed;
        passed.state = hold.handOver();
        delay->put(&passed);
    }

private:
    // A successor of node `from` (none for the initial state): one node per zone.
    bool collect(Successor* x)
    {
        if (x == nullptr) return true;
        const pipeline::StateHold hold(x->state);
        const uint64_t dimension = x->state->zone.getDimension();
        for (const dbm::zone_t& zone : x->state->zone) {
            cells += dimension * dimension;
            SymbolicState* one = x->state->cloneDiscrete();
            dbm::zone_t interned = zone;
            interned.intern();
            one->zone.setZone(interned);
            const uint32_t target = insert(one, interned);
            if (from != noNode && target != noNode) nodes[from].steps.push_back({target, progress});
        }
        return true;
    }

    // The node of the state (taken over), new or found; noNode when an escaping search drops
    // it (the clock not above its bound, or a zone held includes it).
    uint32_t insert(SymbolicState* state, const dbm::zone_t& zone)
    {
        // x_0 - x_c < -bound: the clock is above its bound everywhere in the zone.
        const bool beyond = zone(0, clock) <= dbm::boundLS(-int64_t{bound});
        const uint64_t discrete = storage::nodeHash(storage::locationHash(*state), storage::integerHash(*state));
        const uint64_t key = escaping ? discrete : (discrete << 32) ^ reinterpret_cast<uintptr_t>(zone.getData());
        if (escaping && !beyond) {
            state->release();
            return noNode;
        }
        const auto [first, last] = index.equal_range(key);
        for (auto found = first; found != last; ++found) {
            const SymbolicState& held = *nodes[found->second].state;
            const bool kept = escaping ? (zone.relation(*held.zone.begin()) & dbm::relation_subset) != 0
                                       : held.zone.begin()->sameAs(zone);
            if (kept && held.discreteEquals(*state)) {
                state->release();
                return escaping ? noNode : found->second;
            }
        }
        const auto k = static_cast<uint32_t>(nodes.size());
        nodes.push_back({state, {}, beyond});
        index.emplace(key, k);
        return k;
    }

    pipeline::ElementList elements;
    pipeline::Filter<SymbolicState, Successor>* transitions = nullptr;
    SuccessorStage* copy = nullptr;
    SuccessorStage* delay = nullptr;
    std::vector<Node> nodes;
    std::unordered_multimap<uint64_t, uint32_t> index;
    uint32_t clock;
    int32_t bound;
    Watch watch;
    bool escaping;
    uint32_t from = noNode;
    uint64_t cells = 0;
    bool progress = false;
};

// The strongly connected components of the graph restricted to the nodes in `inside`
// (Tarjan's algorithm without recursion); component[k] for k inside, noNode elsewhere.
std::vector<uint32_t> components(const Exploration& graph, const std::vector<bool>& inside)
{
    const auto n = static_cast<uint32_t>(graph.size());
    std::vector<uint32_t> component(n, noNode);
    std::vector<uint32_t> order(n, noNode);
    std::vector<uint32_t> low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<uint32_t> stack;
    std::vector<std::pair<uint32_t, size_t>> calls;  // node, next step to look at
    uint32_t counter = 0;
    uint32_t components = 0;
    for (uint32_t root = 0; root < n; ++root) {
        if (!inside[root] || order[root] != noNode) continue;
        calls.emplace_back(root, 0);
        order[root] = low[root] = counter++;
        stack.push_back(root);
        onStack[root] = true;
        while (!calls.empty()) {
            auto& [v, next] = calls.back();
            const std::vector<Step>& steps = graph.node(v).steps;
            if (next < steps.size()) {
                const uint32_t w = steps[next++].target;
                if (!inside[w]) continue;
                if (order[w] == noNode) {
                    order[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = true;
                    calls.emplace_back(w, 0);
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            const uint32_t done = v;
            calls.pop_back();
            if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            if (low[done] == order[done]) {
                uint32_t w = noNode;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    component[w] = components;
                } while (w != done);
                ++components;
            }
        }
    }
    return component;
}

// The valuations of the zone at which every clock is above every constant (bound is one of
// them, and the largest for the clock asked about), where time may pass: null when there are
// none. From such a valuation v, v + d for every d >= 0 is reached too, and does in the same
// way what v does, the clock being d larger on every step that leaves it alone (every
// constraint, differences too, holds at both or at neither: above every constant a clock meets
// only its lower bounds, and a difference with a clock reset since then is above every
// constant as well). So a state of the condition reached from there with the clock never
// reset on the way is one where the clock grows without end.
// Where clocks stop, v + d is reached with the stopped clocks left as they are: it does what v
// does as long as no constraint compares two clocks (a stopped and a running one drift apart)
// and the clock itself runs there, which the caller and `runsIn` ensure.
SymbolicState* aboveEveryConstant(const SymbolicState* state, int32_t bound)
{
    if (state->hasUrgentOrCommitted() || state->urgentSyncEnabled()) return nullptr;
    SymbolicState* probe = state->clone();
    pipeline::StateHold hold(probe);
    const uint32_t dimension = probe->zone.getDimension();
    for (uint32_t k = 1; k < dimension; ++k) {
        // x_0 - x_k <= -(bound + 1)
        if (!probe->zone.constrain(0, k, dbm::boundLE(-(int64_t{bound} + 1)))) return nullptr;
    }
    return hold.handOver();
}

// Whether the clock runs (is not stopped by a rate of 0) in the state's locations.
bool runsIn(const SymbolicState* state, uint32_t clock)
{
    System& system = *state->system;
    if (!system.hasClockRates) return true;
    // The stopped set, then the defined set, as SymbolicState::delay reads them.
    const uint32_t words = dbm::touchedWords(static_cast<uint32_t>(system.clocks.size()));
    dbm::internal::small_buffer<uint32_t, 16> bits(2 * size_t{words});
    SymbolicEvalContext context(const_cast<SymbolicState*>(state));
    return !system.computeStoppedClocks(context, bits.data()) || !dbm::isTouched(bits.data(), clock);
}

// Whether the condition holds in the node's zone with value naming the clock.
bool meets(const Node& node, const std::shared_ptr<Expression>& condition, const std::shared_ptr<Expression>& value,
           uint32_t clock)
{
    SymbolicState* probe = node.state->clone();
    const pipeline::StateHold hold(probe);
    SymbolicEvalContext context(probe);
    return static_cast<uint32_t>(value->evaluate(context)) == clock && condition->evaluate(context) != 0;
}

}  // namespace

UnboundedClockSearch::UnboundedClockSearch(pipeline::FilterConfiguration& configuration, System& system,
                                           AbstractJob& job, pipeline::StrategyInterface* strategy,
                                           const char* const& stopReason, size_t maxZones)
    : configuration(configuration),
      system(system),
      job(job),
      strategy(strategy),
      stopReason(stopReason),
      budget(std::min(maxZones, largestBudget))
{
}

UnboundedClockSearch::~UnboundedClockSearch() = default;

std::optional<bool> UnboundedClockSearch::unbounded(SymbolicState* initial,
                                                    const std::shared_ptr<Expression>& condition,
                                                    const std::shared_ptr<Expression>& value, uint32_t clock,
                                                    int32_t bound, const ExtrapolationInfo& bounds, bool differences,
                                                    bool timeAlone)
{
    pipeline::StateHold start(initial);
    // No trace is kept of this search: an error met in it points to no step of one.
    initial->traceIndex = -1;
    // The progress step tests its clock exactly: the clock asked about, set back by one above
    // its bound where nothing tells its values apart, or where a difference constraint tells
    // them apart, the global-time clock, which the model never reads, reset.
    ExtrapolationInfo watched = bounds;
    const Watch watch = differences || timeAlone ? Watch{static_cast<uint32_t>(system.timeClock), 1, 0}
                                                 : Watch{clock, bound + 2, bound + 1};
    watched.lower[watch.clock] = watch.from;
    watched.upper[watch.clock] = watch.from;
    if (timeAlone) {
        // Nothing reads the clock: without a bound it drops out of every zone, and every
        // zone counts as one where it has grown past any bound.
        watched.lower.erase(clock);
        watched.upper.erase(clock);
    }
    Exploration graph(configuration, system, strategy, watched, clock, timeAlone ? noBound : bound, watch, false);
    // Where the clock, above every constant with the others, escapes: the search from there,
    // shared by every zone of the graph that has such valuations. Where clocks stop and clocks
    // are compared with each other, time passing tells nothing of the clock.
    Exploration escape(configuration, system, strategy, watched, clock, bound, watch, true);
    uint32_t escaped = 0;
    graph.start(start.handOver());
    // Before each zone explored, of either search: false when the budget is spent.
    const auto step = [&] {
        held = graph.size() + escape.size();
        if (held > budget || graph.work() + escape.work() > budget * cellsPerZone) return false;
        job.progress();
        if (stopReason != nullptr) throw InterruptedException("%s", stopReason);
        return true;
    };
    for (uint32_t k = 0; k < graph.size(); ++k) {
        if (!step()) return std::nullopt;
        if (!timeAlone && (!differences || !system.usesStopwatches)) {
            if (runsIn(graph.node(k).state, clock)) {
                if (SymbolicState* top = aboveEveryConstant(graph.node(k).state, bound)) escape.add(top);
            }
            for (; escaped < escape.size(); ++escaped) {
                if (meets(escape.node(escaped), condition, value, clock)) return true;
                if (!step()) return std::nullopt;
                escape.expand(escaped);
            }
        }
        graph.expand(k);
    }

    held = graph.size() + escape.size();
    const auto n = static_cast<uint32_t>(graph.size());
    std::vector<bool> beyond(n);
    for (uint32_t k = 0; k < n; ++k) beyond[k] = graph.node(k).beyond;

    // The zones above the bound from which a state of the condition, with value naming the
    // clock, is reached without leaving them.
    std::vector<std::vector<uint32_t>> predecessors(n);
    for (uint32_t k = 0; k < n; ++k) {
        if (!beyond[k]) continue;
        for (const Step& step : graph.node(k).steps) {
            if (beyond[step.target]) predecessors[step.target].push_back(k);
        }
    }
    std::vector<bool> leadsToCondition(n, false);
    std::deque<uint32_t> pending;
    for (uint32_t k = 0; k < n; ++k) {
        if (beyond[k] && meets(graph.node(k), condition, value, clock)) {
            leadsToCondition[k] = true;
            pending.push_back(k);
        }
    }
    while (!pending.empty()) {
        const uint32_t k = pending.front();
        pending.pop_front();
        for (const uint32_t p : predecessors[k]) {
            if (!leadsToCondition[p]) {
                leadsToCondition[p] = true;
                pending.push_back(p);
            }
        }
    }

    // A progress step inside a strongly connected part: a cycle on which time passes a unit.
    const std::vector<uint32_t> component = components(graph, beyond);
    for (uint32_t k = 0; k < n; ++k) {
        if (!beyond[k] || !leadsToCondition[k]) continue;
        for (const Step& step : graph.node(k).steps) {
            if (step.progress && beyond[step.target] && component[step.target] == component[k]) return true;
        }
    }
    return false;
}

}  // namespace checker
