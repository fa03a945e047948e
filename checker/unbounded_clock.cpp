// The explicit graph of extrapolated zones a sup search's clock is judged on: every zone
// reachable from the initial state under the model's steps and the silent progress step,
// stored once (discrete part equal, interned zone the same), with its edges; then the
// strongly connected parts among the zones where the clock is above its bound.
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

struct Step
{
    uint32_t target;
    bool progress;  // the silent step "time >= 1, reset time"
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
    Exploration(pipeline::FilterConfiguration& configuration, System& system, pipeline::StrategyInterface* strategy,
                const ExtrapolationInfo& bounds, uint32_t clock, int32_t bound)
        : clock(clock), bound(bound), timeClock(static_cast<uint32_t>(system.timeClock))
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

    size_t size() const { return nodes.size(); }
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
        SymbolicState* reset = nodes[k].state->clone();
        pipeline::StateHold hold(reset);
        if (!reset->zone.constrain(0, timeClock, dbm::boundLE(-1))) return;
        reset->zone.assignValue(timeClock, 0);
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
        for (const dbm::zone_t& zone : x->state->zone) {
            SymbolicState* one = x->state->cloneDiscrete();
            dbm::zone_t interned = zone;
            interned.intern();
            one->zone.setZone(interned);
            const uint32_t target = insert(one, interned);
            if (from != noNode) nodes[from].steps.push_back({target, progress});
        }
        return true;
    }

    // The node of the state (taken over), new or found.
    uint32_t insert(SymbolicState* state, const dbm::zone_t& zone)
    {
        const uint64_t key =
            (uint64_t{storage::nodeHash(storage::locationHash(*state), storage::integerHash(*state))} << 32) ^
            reinterpret_cast<uintptr_t>(zone.getData());
        const auto [first, last] = index.equal_range(key);
        for (auto found = first; found != last; ++found) {
            const SymbolicState& held = *nodes[found->second].state;
            if (held.zone.begin()->sameAs(zone) && held.discreteEquals(*state)) {
                state->release();
                return found->second;
            }
        }
        const auto k = static_cast<uint32_t>(nodes.size());
        // x_0 - x_c < -bound: the clock is above its bound everywhere in the zone.
        const bool beyond = zone(0, clock) <= dbm::boundLS(-int64_t{bound});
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
    uint32_t timeClock;
    uint32_t from = noNode;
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

// Whether time passes for ever from some valuation of the zone at which every clock is above
// every constant (bound is one of them, and the largest for the clock asked about) and the
// condition holds: the condition then holds all the way (its upper bounds would fail there
// already) while the clock grows. The quick way to an unbounded clock, before any cycle.
bool endless(const SymbolicState* state, const std::shared_ptr<Expression>& condition,
             const std::shared_ptr<Expression>& value, uint32_t clock, int32_t bound)
{
    if (state->hasUrgentOrCommitted() || state->urgentSyncEnabled()) return false;
    SymbolicState* probe = state->clone();
    const pipeline::StateHold hold(probe);
    const uint32_t dimension = probe->zone.getDimension();
    for (uint32_t k = 1; k < dimension; ++k) {
        // x_0 - x_k <= -(bound + 1)
        if (!probe->zone.constrain(0, k, dbm::boundLE(-(int64_t{bound} + 1)))) return false;
    }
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
      maxZones(maxZones)
{
}

UnboundedClockSearch::~UnboundedClockSearch() = default;

std::optional<bool> UnboundedClockSearch::unbounded(SymbolicState* initial,
                                                    const std::shared_ptr<Expression>& condition,
                                                    const std::shared_ptr<Expression>& value, uint32_t clock,
                                                    int32_t bound, const ExtrapolationInfo& bounds)
{
    pipeline::StateHold held(initial);
    // The progress step tests time >= 1 exactly.
    ExtrapolationInfo watched = bounds;
    const auto timeClock = static_cast<uint32_t>(system.timeClock);
    watched.lower[timeClock] = 1;
    watched.upper[timeClock] = 1;
    Exploration graph(configuration, system, strategy, watched, clock, bound);
    graph.start(held.handOver());
    for (uint32_t k = 0; k < graph.size(); ++k) {
        if (graph.size() > maxZones) return std::nullopt;
        job.progress();
        if (stopReason != nullptr) throw InterruptedException("%s", stopReason);
        if (endless(graph.node(k).state, condition, value, clock, bound)) return true;
        graph.expand(k);
    }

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
        if (!beyond[k]) continue;
        SymbolicState* probe = graph.node(k).state->clone();
        const pipeline::StateHold hold(probe);
        SymbolicEvalContext context(probe);
        if (static_cast<uint32_t>(value->evaluate(context)) == clock && condition->evaluate(context) != 0) {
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
