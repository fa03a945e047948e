// The explicit graph of extrapolated zones a sup search's clock is judged on: every zone
// reachable from the initial state under the model's steps and the silent progress step
// (the clock, above its bound, set back by a unit), stored once (discrete part equal,
// interned zone the same), with its edges; then the strongly connected parts among the zones
// where the clock is above its bound, through steps that do not set the clock to a value (a
// value above the bound is no sign of growth: a clock set to 30 at every round of a cycle,
// where no constant passes 2, stays below 32).
//
// Before that graph is built breadth first, a depth-first search of the same graph looks for
// a pump, within a quarter of the budget: a path of its search tree, through zones where the
// clock is above its bound, with a progress step and no step that changes the clock, from a
// zone Z to a zone Z' of the same discrete part that holds Z. The zone graph's steps are
// monotone (a larger zone leads to larger zones), so the path's steps from Z' lead to a zone
// holding Z' again, and so on: the zones after each round grow to a fixed zone Z* that the
// path leads back onto. Every valuation of an extrapolated zone stands for a reachable one
// (regions are a time-abstract bisimulation), and each valuation of Z* has a predecessor in
// Z* along the path, so among the finitely many regions of Z* some lie on a cycle of the
// path, and every region of Z* is reached from such a cycle. Each round takes a unit of time
// (the progress step) while the clock only grows, so from Z' on the clock has any value one
// likes; a state of the condition reached from Z' through such steps is one where the clock
// is as large as one likes. The condition is sought from each pump with the zones above the
// bound kept by inclusion, as the escape search does, through steps that leave the clock
// alone. A depth-first search meets such paths within a few hundred zones where the breadth-
// first graph needs millions to close its cycles (its tree paths are shortest paths, which
// repeat nothing). Where the search ends within its share, its graph is the whole graph and
// is judged as the breadth-first one would be.
#include "checker/unbounded_clock.h"

#include "base/exceptions.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/read_write_visitor.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "pipeline/copy_filters.h"
#include "pipeline/element_list.h"
#include "pipeline/extrapolation_filters.h"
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
    // The step sets the clock to a value of its own (not a copy of a clock), which may lie
    // above the bound: no constant compared with a clock need be as large. Such a step grows
    // nothing, so no cycle and no path to the condition that shows growth runs through it.
    bool sets = false;
};

// What a step does to the clock's value.
enum class Change : uint8_t {
    NONE,
    COPY,  // another clock's value, or anything else that depends on the valuation
    VALUE,
};

struct Node
{
    SymbolicState* state;  // one interned zone; owned
    std::vector<Step> steps;
    bool beyond;  // the clock is above its bound in the whole zone
    // The step that made the node (the search tree): its source (noNode for a root), whether
    // it was the progress step, and whether it changed the clock's value (known only where
    // the search looks for pumps).
    uint32_t parent = noNode;
    bool viaProgress = false;
    bool viaChange = false;
};

// What a search keeps.
enum class Kind : uint8_t {
    GRAPH,   // every zone apart, with the progress steps
    ESCAPE,  // zones where the clock is above its bound, each kept only when no zone held
             // includes it, without progress steps and steps that set the clock to a value
    PUMPED,  // as ESCAPE, through steps that leave the clock's value as it is
    // Every zone, each kept only when no zone held includes it, without progress steps:
    // what the model reaches.
    COVER,
    // Zones where the clock is above its bound, its values there made one, every zone apart,
    // through steps that leave the clock's value as it is, with the progress steps.
    RELAXED,
    // As RELAXED without the watch's clock and the progress steps; each step records what it
    // does to the other clocks (`Marks`).
    UNTIMED,
};

// What a step does to the clocks, one bit per clock number (models of at most 64 clocks): the
// clocks it sets to 0, those it sets otherwise, and those at least 1 wherever it is taken (in
// the zone it leaves, under its guards).
struct Marks
{
    uint64_t zeroed = 0;
    uint64_t written = 0;
    uint64_t atLeastOne = 0;
};

// The longest path of the search tree walked back from a step in search of a pump.
constexpr uint32_t longestPumpWalk = 1024;

// Adds the stage the registry makes under name to elements; null when it has none.
template <typename T>
T* addStage(pipeline::ElementList& elements, pipeline::FilterConfiguration& configuration, const char* name)
{
    std::unique_ptr<T> stage = pipeline::stageAs<T>(configuration.create(name));
    T* made = stage.get();
    if (made != nullptr) elements.push_back(std::move(stage));
    return made;
}

// Whether the clock runs (is not stopped by a rate of 0) in the state's locations.
bool runsIn(const SymbolicState* state, uint32_t clock)
{
    System& system = *state->system;
    if (!system.features().hasClockRates) return true;
    // The stopped set, then the defined set, as SymbolicState::delay reads them.
    const uint32_t words = dbm::touchedWords(static_cast<uint32_t>(system.layout().clocks.size()));
    dbm::internal::small_buffer<uint32_t, 16> bits(2 * size_t{words});
    SymbolicEvalContext context(const_cast<SymbolicState*>(state));
    return !system.computeStoppedClocks(context, bits.data()) || !dbm::isTouched(bits.data(), clock);
}

class Exploration
{
public:
    // watchPumps (GRAPH only): each step is checked for closing a pump (`pumps`).
    Exploration(pipeline::FilterConfiguration& configuration, System& system, pipeline::StrategyInterface* strategy,
                const ExtrapolationInfo& bounds, uint32_t clock, int32_t bound, const Watch& watch, Kind kind,
                bool watchPumps = false)
        : clock(clock),
          bound(bound),
          watch(watch),
          kind(kind),
          escaping(kind == Kind::ESCAPE || kind == Kind::PUMPED || kind == Kind::COVER),
          watchPumps(watchPumps)
    {
        transitions = addStage<pipeline::Filter<SymbolicState, Successor>>(elements, configuration,
                                                                           pipeline::name::TRANSITION_FILTER);
        copy = addStage<SuccessorStage>(elements, configuration, pipeline::name::COPY_FILTER);
        SuccessorStage* successor = addStage<SuccessorStage>(elements, configuration, pipeline::name::SUCCESSOR_FILTER);
        delay = addStage<SuccessorStage>(elements, configuration, pipeline::name::DELAY_FILTER);
        // Extrapolation with the bounds of this search, whatever kind the query's search used.
        SuccessorStage* extrapolation =
            addStage<SuccessorStage>(elements, configuration, pipeline::name::DIFFERENCE_EXTRAPOLATION_FILTER);
        widening = dynamic_cast<pipeline::ExtrapolationFilter*>(extrapolation);
        if (transitions == nullptr || copy == nullptr || delay == nullptr || widening == nullptr) {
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
    // The part of the zone (of the state's discrete part) where the clock is above its bound,
    // with all its values there made one, or null when there is none. A zone where the clock
    // is above every constant it is compared with cannot tell its values apart: every valuation
    // is one of the same region as a valuation of the zone. The watch's clock is left free
    // (release), or keeps only its upper bounds: only "time >= U" reads it, and a smaller value
    // never has more time behind it than the one it stands for.
    SymbolicState* relax(const SymbolicState& state, const dbm::zone_t& zone, bool release) const
    {
        const dbm::raw_bound_t above = dbm::boundLS(-int64_t{bound});
        dbm::zone_t beyond = zone;
        if (!beyond.constrain(0, clock, above)) return nullptr;
        beyond.releaseClock(clock);
        beyond.constrain(0, clock, above);
        if (release) {
            beyond.releaseClock(watch.clock);
        } else {
            // x_i - w <= x_i - 0 for every clock x_i: the lower bounds of w dropped; closed.
            const uint32_t n = beyond.getDimension();
            dbm::raw_bound_t* d = beyond.mutableRaws();
            for (uint32_t i = 0; i < n; ++i) {
                if (i != watch.clock) d[size_t{i} * n + watch.clock] = d[size_t{i} * n];
            }
        }
        beyond.intern();
        SymbolicState* part = state.cloneDiscrete();
        part->zone.setZone(beyond);
        return part;
    }

    // Whether the clock stops in a zone held where it is above its bound.
    bool stopsBeyond() const { return stopped; }
    // UNTIMED: what each step of node k does to the clocks, in the order of its steps.
    const std::vector<Marks>& marksOf(uint32_t k) const { return stepMarks[k]; }
    // The nodes that closed a pump, in the order found (watchPumps); the caller empties it.
    std::vector<uint32_t> pumps;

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
        if (escaping || kind == Kind::UNTIMED) return;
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
        const Change change = from != noNode && kind != Kind::COVER ? changesClock(x->transition) : Change::NONE;
        const bool changes = change != Change::NONE;
        if ((changes && kind == Kind::PUMPED) || (change == Change::VALUE && kind == Kind::ESCAPE)) return true;
        const bool relaxing = kind == Kind::RELAXED || kind == Kind::UNTIMED;
        if ((changes || from == noNode) && relaxing) return true;
        if (relaxing) x->state->zone.extrapolateDiagMax(widening->maximalBounds().data());
        const Marks done = kind == Kind::UNTIMED ? marks(x->transition) : Marks{};
        for (const dbm::zone_t& zone : x->state->zone) {
            cells += dimension * dimension;
            if (relaxing) {
                SymbolicState* part = relax(*x->state, zone, kind == Kind::UNTIMED);
                if (part == nullptr) continue;
                const uint32_t target = insert(part, *part->zone.begin());
                nodes[from].steps.push_back({target, progress});
                if (kind == Kind::UNTIMED) stepMarks[from].push_back(done);
                continue;
            }
            SymbolicState* one = x->state->cloneDiscrete();
            dbm::zone_t interned = zone;
            interned.intern();
            one->zone.setZone(interned);
            const size_t before = nodes.size();
            const uint32_t target = insert(one, interned);
            if (from == noNode || target == noNode) continue;
            nodes[from].steps.push_back({target, progress, change == Change::VALUE});
            if (nodes.size() > before) {
                nodes[target].parent = from;
                nodes[target].viaProgress = progress;
                nodes[target].viaChange = changes;
            }
            if (watchPumps && !changes && closesPump(from, target, progress)) pumps.push_back(target);
        }
        return true;
    }

    // What the transition, taken from node `from`, does to the clocks: its updates run on two
    // valuations of from's discrete part with every clock above the bound and no value shared
    // (as changesClock), and its guards on from's zone.
    Marks marks(const Transition& transition)
    {
        Marks found;
        const SymbolicState& source = *nodes[from].state;
        const uint32_t dimension = source.zone.getDimension();
        if (int64_t{bound} + 2 * int64_t{dimension} > dbm::kLargestClockValue) {
            found.written = ~uint64_t{0};
            return found;
        }
        uint64_t zeroedInBoth = ~uint64_t{0};
        for (const int64_t base : {int64_t{bound} + 1, int64_t{bound} + 1 + dimension}) {
            SymbolicState* probe = source.cloneDiscrete();
            const pipeline::StateHold hold(probe);
            dbm::zone_t point(dimension);
            point.setInit();
            for (uint32_t k = 1; k < dimension; ++k) point.constrainToValue(k, static_cast<int32_t>(base + k));
            probe->zone.setZone(point);
            SymbolicEvalContext context(probe);
            probe->system->applyUpdates(context, &transition);
            const dbm::zone_t& after = *probe->zone.begin();
            uint64_t zeroed = 0;
            for (uint32_t k = 1; k < dimension; ++k) {
                if (after(k, 0) == dbm::boundLE(0)) {
                    zeroed |= uint64_t{1} << k;
                } else if (after(k, 0) != dbm::boundLE(base + k) || after(0, k) != dbm::boundLE(-(base + k))) {
                    found.written |= uint64_t{1} << k;
                }
            }
            zeroedInBoth &= zeroed;
            found.written |= zeroed;
        }
        found.zeroed = zeroedInBoth;
        found.written &= ~zeroedInBoth;
        SymbolicState* guarded = source.clone();
        const pipeline::StateHold hold(guarded);
        SymbolicEvalContext context(guarded);
        // The clock constraints of the guards, as the successor stage applies them.
        for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
            const PlainConstraints& plain = (*edge)->plainGuard;
            if (!(plain.plain ? plain.apply(context) : (*edge)->evaluateConstraintGuard(context))) return found;
        }
        found.atLeastOne = ~uint64_t{0} << 1;
        for (const dbm::zone_t& zone : guarded->zone) {
            uint64_t atLeastOne = 0;
            for (uint32_t k = 1; k < dimension; ++k) {
                if (zone(0, k) <= dbm::boundLE(-1)) atLeastOne |= uint64_t{1} << k;
            }
            found.atLeastOne &= atLeastOne;
        }
        return found;
    }

    // What the transition, taken from node `from`, does to the clock's value: its updates run
    // on two valuations of from's discrete part where every clock has a value of its own above
    // the bound, no value shared between the two (a copy gives another clock's value, different
    // in each; a reset the same value in both, which cannot be the clock's in both). Symbolic
    // updates read no clock value but by copying it. Only transitions with an edge that may
    // write the clock are run.
    Change changesClock(const Transition& transition)
    {
        const System& system = *nodes[from].state->system;
        bool mayWrite = false;
        for (Edge* const* edge = transition.edges; *edge != nullptr && !mayWrite; ++edge) {
            const auto [known, fresh] = writers.try_emplace(*edge, false);
            if (fresh) {
                ReadWriteVisitor visitor(system);
                visitor.collectEdge(**edge, true);
                known->second = visitor.clocksWritten.contains(system.layout().clocks[clock]->index);
            }
            mayWrite = known->second;
        }
        if (!mayWrite) return Change::NONE;
        const uint32_t dimension = nodes[from].state->zone.getDimension();
        // Past the largest clock value no point tells; a value is assumed set.
        if (int64_t{bound} + 2 * int64_t{dimension} > dbm::kLargestClockValue) return Change::VALUE;
        bool changed = false;
        std::pair<dbm::raw_bound_t, dbm::raw_bound_t> set[2];
        for (const int64_t base : {int64_t{bound} + 1, int64_t{bound} + 1 + dimension}) {
            const auto valueOf = [&](uint32_t k) { return base + k; };
            SymbolicState* probe = nodes[from].state->cloneDiscrete();
            const pipeline::StateHold hold(probe);
            dbm::zone_t point(dimension);
            point.setInit();
            for (uint32_t k = 1; k < dimension; ++k) point.constrainToValue(k, static_cast<int32_t>(valueOf(k)));
            probe->zone.setZone(point);
            SymbolicEvalContext context(probe);
            probe->system->applyUpdates(context, &transition);
            const dbm::zone_t& after = *probe->zone.begin();
            set[base == int64_t{bound} + 1 ? 0 : 1] = {after(clock, 0), after(0, clock)};
            changed = changed || after(clock, 0) != dbm::boundLE(valueOf(clock)) ||
                      after(0, clock) != dbm::boundLE(-valueOf(clock));
        }
        if (!changed) return Change::NONE;
        return set[0] == set[1] ? Change::VALUE : Change::COPY;
    }

    // Whether the step from node `from` into `target` (the progress step or not, leaving the
    // clock as it is) ends a path of the search tree that starts at a zone of target's
    // discrete part inside target's, runs through zones above the bound only and has a
    // progress step and no step that changes the clock.
    bool closesPump(uint32_t source, uint32_t target, bool progressStep) const
    {
        const Node& end = nodes[target];
        if (!end.beyond || !nodes[source].beyond) return false;
        const dbm::zone_t& zone = *end.state->zone.begin();
        bool progressed = progressStep;
        uint32_t at = source;
        for (uint32_t walked = 0; walked < longestPumpWalk; ++walked) {
            const Node& node = nodes[at];
            if (progressed && (node.state->zone.begin()->relation(zone) & dbm::relation_subset) != 0 &&
                node.state->discreteEquals(*end.state)) {
                return true;
            }
            if (node.parent == noNode || node.viaChange) return false;
            progressed = progressed || node.viaProgress;
            at = node.parent;
            if (!nodes[at].beyond) return false;
        }
        return false;
    }

    // The node of the state (taken over), new or found; noNode when an escaping search drops
    // it (the clock not above its bound, or a zone held includes it).
    uint32_t insert(SymbolicState* state, const dbm::zone_t& zone)
    {
        // x_0 - x_c < -bound: the clock is above its bound everywhere in the zone.
        bool beyond = zone(0, clock) <= dbm::boundLS(-int64_t{bound});
        if (beyond && (kind == Kind::RELAXED || kind == Kind::UNTIMED) && !runsIn(state, clock)) {
            // Time passing here does not grow the clock: no pump runs through the zone.
            beyond = false;
            stopped = true;
        }
        const uint64_t discrete = storage::nodeHash(storage::locationHash(*state), storage::integerHash(*state));
        const uint64_t key = escaping ? discrete : (discrete << 32) ^ reinterpret_cast<uintptr_t>(zone.getData());
        if ((kind == Kind::ESCAPE || kind == Kind::PUMPED) && !beyond) {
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
        if (kind == Kind::UNTIMED) stepMarks.emplace_back();
        index.emplace(key, k);
        return k;
    }

    pipeline::ElementList elements;
    pipeline::Filter<SymbolicState, Successor>* transitions = nullptr;
    SuccessorStage* copy = nullptr;
    SuccessorStage* delay = nullptr;
    pipeline::ExtrapolationFilter* widening = nullptr;
    std::vector<Node> nodes;
    std::unordered_multimap<uint64_t, uint32_t> index;
    uint32_t clock;
    int32_t bound;
    Watch watch;
    Kind kind;
    bool escaping;
    bool watchPumps;
    // Per edge: whether its update may write the clock.
    std::unordered_map<const Edge*, bool> writers;
    uint32_t from = noNode;
    uint64_t cells = 0;
    bool progress = false;
    // A zone above the bound where the clock stops was seen.
    bool stopped = false;
    // UNTIMED: per node, the marks of its steps.
    std::vector<std::vector<Marks>> stepMarks;
};

// The strongly connected components of the graph restricted to the nodes in `inside` and to
// steps that set no value (Tarjan's algorithm without recursion); component[k] for k inside,
// noNode elsewhere.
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
                const Step& step = steps[next++];
                const uint32_t w = step.target;
                if (!inside[w] || step.sets) continue;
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

// Whether the condition holds in the node's zone with value naming the clock.
bool meets(const Node& node, const std::shared_ptr<Expression>& condition, const std::shared_ptr<Expression>& value,
           uint32_t clock)
{
    SymbolicState* probe = node.state->clone();
    const pipeline::StateHold hold(probe);
    SymbolicEvalContext context(probe);
    return static_cast<uint32_t>(value->evaluate(context)) == clock && condition->evaluate(context) != 0;
}

// Whether, in the whole graph, a zone above the bound lies on a cycle with a progress step and
// reaches a state of the condition (value naming the clock) through zones above the bound, the
// cycle and the path through steps that set the clock to no value.
// The zones above the bound (beyond) from which a state of the condition, with value naming
// the clock, is reached without leaving them, through steps that set the clock to no value.
std::vector<bool> leadingToCondition(const Exploration& graph, const std::vector<bool>& beyond,
                                     const std::shared_ptr<Expression>& condition,
                                     const std::shared_ptr<Expression>& value, uint32_t clock)
{
    const auto n = static_cast<uint32_t>(graph.size());
    std::vector<std::vector<uint32_t>> predecessors(n);
    for (uint32_t k = 0; k < n; ++k) {
        if (!beyond[k]) continue;
        for (const Step& step : graph.node(k).steps) {
            if (beyond[step.target] && !step.sets) predecessors[step.target].push_back(k);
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
    return leadsToCondition;
}

// Per node of the graph: whether it is above the bound, whether it leads to a state of the
// condition (leadingToCondition), and its strongly connected part among those above the bound.
struct Parts
{
    std::vector<bool> beyond;
    std::vector<bool> leadsToCondition;
    std::vector<uint32_t> component;
};

Parts partsOf(const Exploration& graph, const std::shared_ptr<Expression>& condition,
              const std::shared_ptr<Expression>& value, uint32_t clock)
{
    Parts parts;
    parts.beyond.resize(graph.size());
    for (uint32_t k = 0; k < graph.size(); ++k) parts.beyond[k] = graph.node(k).beyond;
    parts.leadsToCondition = leadingToCondition(graph, parts.beyond, condition, value, clock);
    parts.component = components(graph, parts.beyond);
    return parts;
}

bool pumpsToCondition(const Exploration& graph, const std::shared_ptr<Expression>& condition,
                      const std::shared_ptr<Expression>& value, uint32_t clock)
{
    const auto n = static_cast<uint32_t>(graph.size());
    const auto [beyond, leadsToCondition, component] = partsOf(graph, condition, value, clock);
    // A progress step inside a strongly connected part: a cycle on which time passes a unit.
    for (uint32_t k = 0; k < n; ++k) {
        if (!beyond[k] || !leadsToCondition[k]) continue;
        for (const Step& step : graph.node(k).steps) {
            if (step.progress && !step.sets && beyond[step.target] && component[step.target] == component[k]) {
                return true;
            }
        }
    }
    return false;
}

// Whether, in the untimed graph, a strongly connected part of zones above the bound (through
// steps that set the clock to no value) holds a clock x that its steps set to 0 and to nothing
// else, one of them setting it, and that is at least 1 where one of its steps is taken, and a
// zone of it reaches a state of the condition. A round of the part through both steps then
// lets at least a unit of time pass while the clock runs, so the clock grows without bound.
bool resetCycleToCondition(const Exploration& graph, const std::shared_ptr<Expression>& condition,
                           const std::shared_ptr<Expression>& value, uint32_t clock)
{
    const auto n = static_cast<uint32_t>(graph.size());
    const auto [beyond, leadsToCondition, component] = partsOf(graph, condition, value, clock);
    std::unordered_map<uint32_t, Marks> inside;
    std::unordered_map<uint32_t, bool> reaches;
    for (uint32_t k = 0; k < n; ++k) {
        if (!beyond[k]) continue;
        if (leadsToCondition[k]) reaches[component[k]] = true;
        const std::vector<Step>& steps = graph.node(k).steps;
        const std::vector<Marks>& marks = graph.marksOf(k);
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            if (step.sets || !beyond[step.target] || component[step.target] != component[k]) continue;
            Marks& part = inside[component[k]];
            part.zeroed |= marks[i].zeroed;
            part.written |= marks[i].written;
            part.atLeastOne |= marks[i].atLeastOne;
        }
    }
    return std::any_of(inside.begin(), inside.end(), [&](const auto& entry) {
        const Marks& part = entry.second;
        return (part.zeroed & part.atLeastOne & ~part.written) != 0 && reaches[entry.first];
    });
}

// The depth-first search of the graph (tree: watching pumps, its initial state given) and the
// search from its pumps (pumped); within() before each zone explored, false when the share is
// spent. True when a pump leads to a state of the condition; when the graph is whole before
// that, its judgement; nothing when the share is spent first.
template <typename Within>
std::optional<bool> depthFirst(Exploration& tree, Exploration& pumped, Within within,
                               const std::shared_ptr<Expression>& condition, const std::shared_ptr<Expression>& value,
                               uint32_t clock)
{
    uint32_t searched = 0;
    // The search from the pumps found so far: true when it meets a state of the condition,
    // nothing when the share is spent, false otherwise.
    const auto fromPumps = [&]() -> std::optional<bool> {
        for (const uint32_t p : tree.pumps) pumped.add(tree.node(p).state->clone());
        tree.pumps.clear();
        for (; searched < pumped.size(); ++searched) {
            if (meets(pumped.node(searched), condition, value, clock)) return true;
            if (!within()) return std::nullopt;
            pumped.expand(searched);
        }
        return false;
    };
    std::vector<bool> expanded;
    std::vector<std::pair<uint32_t, size_t>> path;  // node, next step to follow
    if (tree.size() > 0) path.emplace_back(0, 0);
    while (!path.empty()) {
        const uint32_t k = path.back().first;
        if (k >= expanded.size()) expanded.resize(tree.size(), false);
        if (!expanded[k]) {
            if (!within()) return std::nullopt;
            expanded[k] = true;
            tree.expand(k);
            const std::optional<bool> met = fromPumps();
            if (met != false) return met;
        }
        const std::vector<Step>& steps = tree.node(k).steps;
        size_t& next = path.back().second;
        if (next == steps.size()) {
            path.pop_back();
            continue;
        }
        const uint32_t target = steps[next++].target;
        if (target >= expanded.size() || !expanded[target]) path.emplace_back(target, 0);
    }
    return pumpsToCondition(tree, condition, value, clock);
}

}  // namespace

std::optional<bool> UnboundedClockSearch::relaxedSearch(SymbolicState* initial,
                                                        const std::shared_ptr<Expression>& condition,
                                                        const std::shared_ptr<Expression>& value, uint32_t clock,
                                                        int32_t bound, const ExtrapolationInfo& bounds)
{
    pipeline::StateHold start(initial);
    ExtrapolationInfo reach = bounds;
    reach.lower[clock] = bound;
    reach.upper[clock] = bound;
    const int32_t unit = std::max(1, bound - 1);
    const Watch time{static_cast<uint32_t>(system.layout().timeClock), unit, 0};
    ExtrapolationInfo relaxed = reach;
    relaxed.lower[time.clock] = unit;
    relaxed.upper[time.clock] = unit;
    Exploration cover(configuration, system, strategy, reach, clock, bound, time, Kind::COVER);
    Exploration untimed(configuration, system, strategy, reach, clock, bound, time, Kind::UNTIMED);
    Exploration graph(configuration, system, strategy, relaxed, clock, bound, time, Kind::RELAXED);
    const auto within = [&] {
        return this->within(budget, cover.size() + untimed.size() + graph.size(),
                            cover.work() + untimed.work() + graph.work());
    };
    cover.start(start.handOver());
    for (uint32_t k = 0; k < cover.size(); ++k) {
        if (!within()) return std::nullopt;
        const Node& node = cover.node(k);
        if (SymbolicState* entry = cover.relax(*node.state, *node.state->zone.begin(), true)) {
            untimed.add(entry->clone());
            graph.add(entry);
        }
        cover.expand(k);
    }
    // First the graph without the watch, whose cycles that reset a clock after it passed a unit
    // need no progress step to show time passing.
    if (system.layout().clocks.size() <= 64) {
        for (uint32_t k = 0; k < untimed.size(); ++k) {
            if (!within()) return std::nullopt;
            untimed.expand(k);
        }
        if (resetCycleToCondition(untimed, condition, value, clock)) return true;
    }
    for (uint32_t k = 0; k < graph.size(); ++k) {
        if (!within()) return std::nullopt;
        graph.expand(k);
    }
    held = cover.size() + graph.size();
    if (pumpsToCondition(graph, condition, value, clock)) return true;
    if (!system.features().copiesClocks && !graph.stopsBeyond()) return false;
    return std::nullopt;
}

bool UnboundedClockSearch::within(size_t limit, size_t zones, uint64_t work)
{
    held = zones;
    if (held > limit || work > limit * cellsPerZone) return false;
    job.progress();
    if (stopReason != nullptr) throw InterruptedException("%s", stopReason);
    return true;
}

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
    const Watch watch = differences || timeAlone ? Watch{static_cast<uint32_t>(system.layout().timeClock), 1, 0}
                                                 : Watch{clock, bound + 2, bound + 1};
    watched.lower[watch.clock] = watch.from;
    watched.upper[watch.clock] = watch.from;
    if (timeAlone) {
        // Nothing reads the clock: without a bound it drops out of every zone, and every
        // zone counts as one where it has grown past any bound.
        watched.lower.erase(clock);
        watched.upper.erase(clock);
    }
    const int32_t graphBound = timeAlone ? noBound : bound;
    // Before each zone explored by two searches: false when together they hold more than
    // `limit` zones, or have reached more cells.
    const auto within = [&](size_t limit, const Exploration& one, const Exploration& other) {
        return this->within(limit, one.size() + other.size(), one.work() + other.work());
    };
    // Where the progress step watches time rather than the clock, time passing grows the clock
    // only while it runs: with stop-watches the breadth-first graph alone judges.
    if (watch.clock == clock || !system.features().usesStopwatches) {
        Exploration tree(configuration, system, strategy, watched, clock, graphBound, watch, Kind::GRAPH, true);
        Exploration pumped(configuration, system, strategy, watched, clock, graphBound, watch, Kind::PUMPED);
        tree.start(start.get()->clone());
        const auto share = [&] { return within(budget / 4, tree, pumped); };
        const std::optional<bool> decided = depthFirst(tree, pumped, share, condition, value, clock);
        // A clock seen stopping only now (the flag is set as time passes) may not have grown.
        if (decided && (watch.clock == clock || !system.features().usesStopwatches)) return decided;
    }
    // Where no constraint compares two clocks, the graph of the other clocks decides, whatever
    // the size of the constants; a clock that only time moves is one such clock.
    if (!differences && strategy == nullptr) {
        const std::optional<bool> decided = relaxedSearch(start.get()->clone(), condition, value, clock, bound, bounds);
        if (decided) return decided;
    }
    Exploration graph(configuration, system, strategy, watched, clock, graphBound, watch, Kind::GRAPH);
    // Where the clock, above every constant with the others, escapes: the search from there,
    // shared by every zone of the graph that has such valuations. Where clocks stop and clocks
    // are compared with each other, time passing tells nothing of the clock.
    Exploration escape(configuration, system, strategy, watched, clock, bound, watch, Kind::ESCAPE);
    uint32_t escaped = 0;
    graph.start(start.handOver());
    // Before each zone explored, of either search: false when the budget is spent.
    const auto step = [&] { return within(budget, graph, escape); };
    for (uint32_t k = 0; k < graph.size(); ++k) {
        if (!step()) return std::nullopt;
        if (!timeAlone && (!differences || !system.features().usesStopwatches)) {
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
    return pumpsToCondition(graph, condition, value, clock);
}

}  // namespace checker
