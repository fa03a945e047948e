// Symbolic trace replay through a pipeline assembled from the registry.
#include "pipeline/trace_replay.h"

#include "model/exceptions.h"
#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/successor.h"
#include "pipeline/successor_filter.h"

#include <cassert>
#include <functional>
#include <vector>

namespace pipeline {

Path::~Path()
{
    if (state != nullptr) state->release();
    // Frees the chain of predecessors this path alone holds in a loop: a long trace would
    // otherwise be freed one nested destructor per step and overflow the stack.
    std::shared_ptr<Path> older = std::move(predecessor);
    while (older != nullptr && older.use_count() == 1) {
        // The predecessor is taken out before older lets go of its path, so that path's destructor
        // finds nothing to walk. The loop stops at a path someone else still holds, whose last
        // holder frees the rest.
        std::shared_ptr<Path> elder = std::move(older->predecessor);
        older = std::move(elder);
    }
}

namespace {

using SuccessorStage = Filter<Successor, Successor>;
using TransitionStage = Filter<SymbolicState, Successor>;

// Where the replay pipeline's successors go: paths at the back of list, behind predecessor.
struct PathAppender
{
    PathList* list;
    std::shared_ptr<Path> predecessor;

    // Takes over the caller's reference to state; the path's destructor releases it.
    void append(SymbolicState* state, Transition transition)
    {
        auto path = std::make_shared<Path>();
        path->predecessor = predecessor;
        path->transition = transition;
        path->state = state;
        list->push_back(std::move(path));
    }

    // One path per zone of the successor's state; a single zone keeps the state itself.
    bool put(Successor* x)
    {
        SymbolicState* state = x->state;
        if (state->zone.size() == 1) {
            append(state, x->transition);
            return true;
        }
        // Three zones give three paths, each with its own discrete clone and the same transition
        // and predecessor. The original state ends up in none of them, so it is released
        // afterwards. A state with no zones adds no path and is just released.
        for (const dbm::zone_t& zone : state->zone) {
            SymbolicState* alone = state->cloneDiscrete();
            alone->zone.setZone(zone);
            append(alone, x->transition);
        }
        state->release();
        return true;
    }
};

// The replay pipeline: owned stages, wired in the plain or the full shape.
class ReplayPipeline
{
public:
    // The sink's lambda captures this, so the pipeline must stay at the address where it was
    // built. frontier is kept by pointer and has to outlive it.
    ReplayPipeline(FilterConfiguration& configuration, System& system, PathList& frontier)
        : appender{&frontier, nullptr}, sink([this](Successor* x) { return appender.put(x); })
    {
        delay = take<SuccessorStage>(configuration.create(name::DELAY_FILTER));
        successor = take<SuccessorStage>(configuration.create(name::SUCCESSOR_FILTER));
        full = system.features().hasPriorities || system.features().broadcastClockGuards;
        if (full) {
            copy = take<SuccessorStage>(configuration.create(name::COPY_FILTER));
            transition = take<TransitionStage>(configuration.create(name::TRANSITION_FILTER));
            auto made = std::make_unique<FilterSuccessorByTransition>();
            selector = made.get();
            owned.push_back(std::move(made));
        }
        // Every stage receives the system before the first init() runs, hence two loops.
        for (auto& stage : owned) send(*stage, key::SYSTEM, system);
        for (auto& stage : owned) stage->init();

        std::vector<SuccessorStage*> chain;
        if (full) {
            chain = {copy, successor, selector, delay};
        } else {
            chain = {successor, delay};
        }
        SuccessorStage* previous = nullptr;
        // Links the stages that exist and skips null ones: with no delay stage, the plain shape
        // becomes successor, then sink. The first stage found becomes head.
        for (SuccessorStage* stage : chain) {
            if (stage == nullptr) continue;
            if (previous != nullptr) {
                previous->connect(stage);
            } else {
                head = stage;
            }
            previous = stage;
        }
        if (previous != nullptr) {
            previous->connect(&sink);
        } else {
            head = &sink;
        }
        if (transition != nullptr) transition->connect(head);
        // The start state has no transition to take, so it enters at the delay stage and bypasses
        // the stages before it.
        delayHead = delay != nullptr ? static_cast<Sink<Successor>*>(delay) : &sink;
    }

    // Successors of a copy of from along step, appended as paths behind predecessor.
    void step(const SymbolicState& from, Transition step, std::shared_ptr<Path> predecessor)
    {
        // One field serves all successors of this call, so they must reach the appender before the
        // next step() or start() replaces it.
        appender.predecessor = std::move(predecessor);
        if (full && transition != nullptr) {
            // The wanted transition is set first because the put below already sends successors
            // towards the selector. In this shape the transition stage produces the successors,
            // whereas below the single record is built from step directly.
            selector->setWanted(step);
            transition->put(from.clone());
            return;
        }
        Successor x;
        x.state = from.clone();
        x.transition = step;
        head->put(&x);
        head->put(nullptr);
    }

    // The delayed start state, as paths without predecessor.
    void start(const SymbolicState& from)
    {
        appender.predecessor = nullptr;
        Successor x;
        x.state = from.clone();
        delayHead->put(&x);
    }

private:
    // Ownership goes to owned and the caller gets a plain pointer. When stageAs yields nothing,
    // the result is null and nothing is stored, which the wiring has to allow for.
    template <typename T>
    T* take(std::unique_ptr<Connectable> made)
    {
        std::unique_ptr<T> typed = stageAs<T>(std::move(made));
        T* stage = typed.get();
        if (stage != nullptr) owned.push_back(std::move(typed));
        return stage;
    }

    // Keeps the stages alive for the plain stage pointers below.
    std::vector<std::unique_ptr<Connectable>> owned;
    SuccessorStage* delay = nullptr;
    SuccessorStage* successor = nullptr;
    SuccessorStage* copy = nullptr;
    TransitionStage* transition = nullptr;
    FilterSuccessorByTransition* selector = nullptr;
    PathAppender appender;
    FunctionToSinkAdapter<std::function<bool(Successor*)>, Successor> sink;
    Sink<Successor>* head = nullptr;
    Sink<Successor>* delayHead = nullptr;
    bool full = false;
};

// Each path's successors along the step are appended behind it; the path itself leaves
// the frontier (into saved when given).
void advance(ReplayPipeline& pipeline, PathList& frontier, Transition step, PathList* saved)
{
    // The count is fixed before the loop because step() appends to the same list. With two paths
    // that yield three successors, the loop runs twice and leaves just those three.
    for (size_t count = frontier.size(); count > 0; --count) {
        std::shared_ptr<Path> from = std::move(frontier.front());
        frontier.pop_front();
        // from is passed as a copy since it is still needed for saved. Without saved, a path that
        // gained no successor is freed at the end of this round.
        pipeline.step(*from->state, step, from);
        if (saved != nullptr) saved->push_back(std::move(from));
    }
}

// Drops every path whose state another path's state includes.
void prune(PathList& frontier)
{
    // Each path is compared only with those after it, as earlier ones have already been compared
    // with it. Erasing from a std::list leaves the other iterators valid.
    for (auto q = frontier.begin(); q != frontier.end();) {
        bool qRemoved = false;
        for (auto r = std::next(q); r != frontier.end();) {
            const dbm::relation_t relation = (*q)->state->relation(*(*r)->state);
            // Equal counts as included, so of two equal states the earlier path stays and the
            // later goes.
            if (relation == dbm::relation_superset || relation == dbm::relation_equal) {
                r = frontier.erase(r);
            } else if (relation == dbm::relation_subset) {
                // erase() already yields the following path, so qRemoved keeps the outer loop from
                // skipping it. The inner scan ends because its left side is gone.
                q = frontier.erase(q);
                qRemoved = true;
                break;
            } else {
                ++r;
            }
        }
        if (!qRemoved) ++q;
    }
}

}  // namespace

// The start paths are appended to frontier, and paths already in it would be replayed along with
// them, so callers pass an empty list.
void replayTrace(FilterConfiguration& configuration, const SymbolicState& start, Trace& trace, PathList& frontier,
                 PathList* saved, PathList* rescued)
{
    assert((saved == nullptr) == (rescued == nullptr));
    ReplayPipeline pipeline(configuration, *start.system, frontier);

    pipeline.start(start);

    if (rescued != nullptr) rescued->clear();
    bool rescuedOnce = false;
    trace.reset();
    while (!trace.atEnd()) {
        const Transition step(trace.current());
        // Until a rescue, saved holds only the paths from before the current step, which is what
        // the retry needs. Afterwards it is no longer cleared and gathers the paths of each later
        // step too.
        if (saved != nullptr && !rescuedOnce) saved->clear();
        advance(pipeline, frontier, step, saved);
        if (frontier.empty()) {
            if (saved == nullptr) throw Bug("Cannot generate the trace");
            // A second failing step ends the replay with both frontier and rescued empty, instead
            // of raising.
            if (rescuedOnce) return;
            for (const std::shared_ptr<Path>& from : *saved) {
                SymbolicState* relaxed = from->state->cloneDiscrete();
                // The zone is copied before setInit() so that the relaxed one starts from the
                // original's.
                relaxed->zone = from->state->zone;
                relaxed->zone.setInit();
                // step() clones relaxed, so it can be released right after. The new paths get the
                // unrelaxed path as predecessor, so the relaxed state never appears in the chain.
                pipeline.step(*relaxed, step, from);
                relaxed->release();
            }
            rescuedOnce = true;
            if (frontier.empty()) return;
        }
        prune(frontier);
        trace.next();
    }
    // splice() moves the paths and empties frontier, so after a rescue findSuccessor finds no path
    // and returns null; the results are then in rescued alone.
    if (rescuedOnce && !frontier.empty()) rescued->splice(rescued->begin(), frontier);
}

std::shared_ptr<Path> findSuccessor(FilterConfiguration& configuration, const SymbolicState& start,
                                    const std::shared_ptr<Trace>& trace, const std::shared_ptr<Expression>& goal,
                                    PathList* saved, PathList* rescued)
{
    PathList paths;
    replayTrace(configuration, start, *trace, paths, saved, rescued);
    if (goal == nullptr) return paths.empty() ? nullptr : paths.front();
    for (const std::shared_ptr<Path>& path : paths) {
        // The goal is evaluated on a clone, leaving the path's own state untouched. The clone is
        // released on both ways out, also when evaluate() throws.
        SymbolicState* copy = path->state->clone();
        int32_t value = 0;
        try {
            SymbolicEvalContext context(copy);
            value = goal->evaluate(context);
        } catch (...) {
            copy->release();
            throw;
        }
        copy->release();
        // The list dies on return, but the path keeps its predecessors alive through its own
        // pointers.
        if (value != 0) return path;
    }
    return nullptr;
}

}  // namespace pipeline
