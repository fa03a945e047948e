// The symbolic simulation back ends of the session: the initial symbolic state and the
// successors of a state, computed with the model checker's own stage registry.
//
// Every state here is pooled and held by a pooled_state or by a stage that owns it, so a
// failure at any point gives every state back and deletes every stage.
#include "server/symbolic_simulation.h"

#include "checker/deadlock.h"
#include "checker/model_checker.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/symbolic_eval_context.h"
#include "model/system.h"
#include "modeldoc/error.h"
#include "modeldoc/expression.h"
#include "modeldoc/kind.h"
#include "pipeline/element_list.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/strategy_interface.h"
#include "server/engine_session.h"

#include <string>
#include <string_view>

SourceFilter::SourceFilter(pooled_state record, successor_list& list) : record(std::move(record)), list(&list) {}

bool SourceFilter::put(pipeline::Successor* x)
{
    if (x == nullptr) {
        return next->put(nullptr);
    }
    taken = taken || x->state == watched;
    const pooled_state arrived(x->state);
    const Transition transition = Transition::intern(x->transition);
    bool accepted = false;
    for (const dbm::zone_t& zone : arrived->zone) {
        pooled_state one(arrived->cloneDiscrete());
        one->zone.setZone(zone);
        x->state = one.release();
        x->transition = transition;
        record->zone.setEmpty();
        if (next->put(x)) {
            accepted = true;
        } else if (!record->zone.isEmpty()) {
            list->push_back({pooled_state(record->clone()), transition, nullptr});
        }
    }
    return accepted;
}

bool PrintTransitionSink::put(pipeline::Successor* x)
{
    if (x == nullptr) {
        return true;
    }
    pooled_state arrived(x->state);
    SymbolicState& recorded = source->record_state();
    const Transition transition = Transition::intern(x->transition);
    if (recorded.zone.size() == 1 && arrived->zone.size() == 1) {
        list->push_back({pooled_state(recorded.clone()), transition, std::move(arrived)});
        return true;
    }
    // The order of the zones tells nothing about which source zone leads where: a federation
    // changed while it shares its body lists its zones in reverse. Each target zone goes with
    // the parts of the source from which the transition leads into it.
    for (const dbm::zone_t& to : arrived->zone) {
        dbm::fed_t from(to);
        recorded.stepBack(transition, from);
        from.intersectFed(recorded.zone);
        for (const dbm::zone_t& part : from) {
            pooled_state origin(recorded.cloneDiscrete());
            origin->zone.setZone(part);
            pooled_state target(arrived->cloneDiscrete());
            target->zone.setZone(to);
            list->push_back({std::move(origin), transition, std::move(target)});
        }
    }
    return true;
}

pooled_state engine_session::initial_symbolic_state() const
{
    System& system = *model_checker().getSystem();
    try {
        return pooled_state(system.createInitialState());
    } catch (const InitialStateUndefinedException& e) {
        throw initial_state_error(e);
    } catch (const CannotEvaluateExpression& e) {
        QORL::error_t error = located_error(e);
        error.message = initial_state_invalid_invariant_text;
        throw error;
    }
}

namespace {

// Adds the stage the registry makes under name, as a T, to elements; null when the registry
// has none.
template <typename T>
T* add_stage(pipeline::ElementList& elements, pipeline::FilterConfiguration& configuration, const char* name)
{
    std::unique_ptr<T> stage = pipeline::stageAs<T>(configuration.create(name));
    T* made = stage.get();
    if (made != nullptr) {
        elements.push_back(std::move(stage));
    }
    return made;
}

using successor_stage = pipeline::Filter<pipeline::Successor, pipeline::Successor>;

// Lets time pass on state unless it may not, then cuts it by the invariants of its
// locations; a location whose invariant leaves nothing is reported at that invariant. The
// invariants that must hold on entry cut it before the delay as well. Under a zone strategy
// time passes only as the strategy lets it, as in the delay stage behind: waiting on where
// the strategy would move (or has lost) would offer moves it never takes.
void delay_within_invariants(SymbolicState& state, pipeline::StrategyInterface* zone_strategy)
{
    SymbolicEvalContext context(&state);
    uint32_t failing = 0;
    const auto refuse = [&state, &failing] {
        const Location& location = *state.getLocation(failing);
        throw CannotEvaluateExpression(invalidInvariantMessage, location.invariant()->position,
                                       location.writtenInvariant());
    };
    if (!state.hasUrgentOrCommitted() && !state.urgentSyncEnabled()) {
        if (state.system->features().entryInvariants && !state.system->constrainToEntryInvariants(context, &failing)) {
            refuse();
        }
        if (zone_strategy != nullptr) {
            zone_strategy->delay(state);
        } else {
            state.delay();
        }
    }
    if (!state.system->checkInvariants(context, &failing)) {
        refuse();
    }
}

}  // namespace

successor_list engine_session::successors(SymbolicState& state,
                                          const std::shared_ptr<pipeline::StrategyInterface>& zone_strategy) const
{
    checker::ModelChecker& checker = model_checker();
    System& system = *checker.getSystem();
    // The simulator steps zones: it refuses what the symbolic queries refuse, rather than
    // fail inside a guard that no zone can read.
    checker.requireZoneSystem();
    pipeline::FilterConfiguration& configuration = checker.getFilterConfiguration();

    successor_list list;
    pipeline::ElementList elements;
    auto* transitions = add_stage<pipeline::Filter<SymbolicState, pipeline::Successor>>(
        elements, configuration, pipeline::name::TRANSITION_FILTER);
    auto* copy = add_stage<successor_stage>(elements, configuration, pipeline::name::COPY_FILTER);
    auto* successor = add_stage<successor_stage>(elements, configuration, pipeline::name::SUCCESSOR_FILTER);
    auto* delay = add_stage<successor_stage>(elements, configuration, pipeline::name::DELAY_FILTER);
    // The copy stage is what gives each successor a state of its own.
    if (transitions == nullptr || copy == nullptr) {
        throw Bug("The successors of a state need transition and copy filters");
    }
    auto source_stage = std::make_unique<SourceFilter>(pooled_state(SymbolicState::allocate(system)), list);
    SourceFilter* source = source_stage.get();
    elements.push_back(std::move(source_stage));
    auto sink_stage = std::make_unique<PrintTransitionSink>(list, *source);
    PrintTransitionSink* sink = sink_stage.get();
    elements.push_back(std::move(sink_stage));

    transitions->connect(copy);
    copy->connect(source);
    successor_stage* last = source;
    for (successor_stage* stage : {successor, delay}) {
        if (stage != nullptr) {
            last->connect(stage);
            last = stage;
        }
    }
    last->connect(sink);

    pipeline::forwardSetProperty(elements, pipeline::key::RECORD_SOURCE, &source->record_state());
    pipeline::forwardSetProperty(elements, pipeline::key::STRATEGY, zone_strategy.get());
    pipeline::forwardSetProperty(elements, pipeline::key::SYSTEM, &system);
    pipeline::forwardInit(elements);

    try {
        delay_within_invariants(state, zone_strategy.get());

        SymbolicState* expanded = state.clone();
        source->watch(expanded);
        try {
            transitions->put(expanded);
        } catch (...) {
            // Until the copy stage hands it on, the state put in is nobody else's.
            if (!source->watched_taken()) {
                expanded->release();
            }
            throw;
        }

        // A model with clock guards on a broadcast synchronisation that is not urgent gets no
        // deadlock entry.
        if (!system.features().broadcastClockGuards) {
            const auto deadlock = std::make_shared<DeadlockExpr>(&configuration, &system);
            SymbolicEvalContext context(&state);
            if (deadlock->evaluate(context) != 0) {
                list.push_back({pooled_state(state.clone()), Transition(pipeline::emptyTransition()), nullptr});
            }
        }
    } catch (const CannotEvaluateExpression& e) {
        pipeline::forwardFinish(elements);
        throw CannotEvaluateExpression(e.what(), e.getPosition(), e.getContext(), e.getIndex());
    }
    pipeline::forwardFinish(elements);
    return list;
}
