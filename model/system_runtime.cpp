// What the engines ask of a compiled system while it runs: the model's hooks, the query
// preparations (update hooks, "#depth" and "#dist"), the initial symbolic state,
// invariants, stopped clocks, the updates of a transition, the state pool and the
// dynamic parts.
#include "model/basic_expressions.h"
#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/increment_variable.h"
#include "model/int_arithmetic.h"
#include "model/modest_context.h"
#include "model/plain_constraints.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"

#include "zones/touched_set.h"

#include <algorithm>
#include <typeinfo>

void System::initialise()
{
    for (const std::shared_ptr<Process>& process : layout_.processes) {
        process->analyseReadWrite(*this, false);
    }
    for (const std::shared_ptr<Expression>& constructor : hooks_.constructors) {
        constructor->evaluate(globalEvaluationContext);
    }
    initialised_ = true;
}

void System::destruct()
{
    if (!initialised_) {
        return;
    }
    // Cleared first, so that a destructor that fails is not run again.
    initialised_ = false;
    for (const std::shared_ptr<Expression>& destructor : hooks_.destructors) {
        destructor->evaluate(globalEvaluationContext);
    }
}

void System::onBegin(EvaluationContext& ctx)
{
    for (const std::shared_ptr<Expression>& hook : hooks_.beginHooks) {
        hook->evaluate(ctx);
    }
}

void System::onEnd(EvaluationContext& ctx)
{
    for (const std::shared_ptr<Expression>& hook : hooks_.endHooks) {
        hook->evaluate(ctx);
    }
}

namespace {

void appendUpdate(std::shared_ptr<Expression>& update, std::shared_ptr<Expression> e)
{
    update = update ? std::make_shared<CommaExpression>(std::move(update), std::move(e)) : std::move(e);
}

}  // namespace

void System::addBeforeUpdate(std::shared_ptr<Expression> e)
{
    appendUpdate(hooks_.beforeUpdate, std::move(e));
}

void System::addAfterUpdate(std::shared_ptr<Expression> e)
{
    appendUpdate(hooks_.afterUpdate, std::move(e));
    clearStatePool();
}

void System::addDepthCounter()
{
    if (depth != nullptr) {
        return;
    }
    depth = makeStateMetaVariable("#depth", 0, 2147483647, 0);
    addAfterUpdate(std::make_shared<IncrementVariable>(depth));
}

void System::addDistanceVariable()
{
    if (distance == nullptr) {
        distance = makeStateMetaVariable("#dist", -2147483648, 2147483647, 0);
    }
}

void System::writeInitialValues(EvaluationContext& context) const
{
    for (auto it = layout_.stateVariables.begin(); it != layout_.stateVariables.end(); ++it) {
        if (const CellBlock* block = it.block()) {
            // A cell's initial value lies in its range (the compiler checked it).
            context.setInt(static_cast<uint32_t>(block->slotOf(it.cell())), block->initialOf(it.cell()));
            continue;
        }
        Variable* variable = *it;
        const VariableKind kind = variable->getKind();
        // Constants hold their value themselves; doubles get theirs elsewhere.
        if (kind != VariableKind::ConstantFP && kind != VariableKind::FP) {
            variable->setValue(context, variable->getInitial());
        }
    }
}

SymbolicState* System::createInitialState()
{
    SymbolicState* state = SymbolicState::allocate(*this);
    try {
        std::fill(state->intValues.begin(), state->intValues.end(), 0);
        state->forgetInternedIntegers();
        std::fill(state->metaValues.begin(), state->metaValues.end(), 0);
        std::fill(state->doubleValues.begin(), state->doubleValues.end(), 0.0);
        // A recycled state may still hold a dynamic process's location or another run's marks.
        std::fill(state->locations.begin(), state->locations.end(), nullptr);
        state->traceIndex = -1;
        state->storeMark = 0;
        state->poCounter = 0;
        for (size_t slot = 0; slot < layout_.processes.size(); ++slot) {
            state->setLocation(static_cast<uint32_t>(slot), layout_.processes[slot]->initialLocation);
        }
        state->zone.setDimension(static_cast<uint32_t>(layout_.clocks.size()));
        state->zone.setZero();

        SymbolicEvalContext context(state);
        writeInitialValues(context);
        initialiseMetaSlots(*state);
        // The reference clock (position 0) is 0 by definition.
        for (size_t k = 1; k < layout_.clocks.size(); ++k) {
            layout_.clocks[k]->setValue(context, double2Int(layout_.clocks[k]->getFPInitial()));
        }
        for (ClockVariable* clock : layout_.hybridClocks) {
            clock->setDoubleValue(context, &clock->position, clock->getFPInitial());
        }
        uint32_t failing = 0;
        if (!checkInvariants(context, &failing)) {
            const Location& location = *state->getLocation(failing);
            throw InitialStateUndefinedException(invalidInvariantMessage, location.invariant()->position,
                                                 location.writtenInvariant());
        }
    } catch (...) {
        state->release();
        throw;
    }
    return state;
}

bool System::checkInvariants(EvaluationContext& ctx, uint32_t* failing)
{
    return invariantsHold(ctx, failing, false);
}

bool System::constrainToInvariants(SymbolicEvalContext& ctx)
{
    return invariantsHold(ctx, nullptr, true);
}

bool System::constrainToEntryInvariants(SymbolicEvalContext& ctx, uint32_t* failing)
{
    return invariantsHold(ctx, failing, true, true);
}

bool System::invariantsHold(EvaluationContext& ctx, uint32_t* failing, bool usePlain, bool entryOnly)
{
    // Static slots, then the dynamic ones the state holds (inactive ones have no location).
    size_t slots = layout_.processes.size() + dynamic_.processes.size();
    if (ctx.discrete != nullptr) {
        slots = std::min(slots, std::max(layout_.processes.size(), ctx.discrete->locations.size()));
    }
    // Constraining to every invariant (no failing slot to name): the plain invariants of the
    // static processes go to the zone together, in their order, and the zone closes once per
    // column or row they share (the upper bounds of clocks, one column) rather than once per
    // invariant. Gathered on the stack; a full batch or an invariant that must be evaluated
    // sends what is gathered first.
    constexpr size_t batchCapacity = 64;
    dbm::clock_constraint_t batch[batchCapacity];
    size_t batched = 0;
    const bool batching = usePlain && failing == nullptr;
    const size_t staticSlots = layout_.processes.size();
    const auto flush = [&] {
        const bool holds = batched == 0 || ctx.tighten(batch, batched);
        batched = 0;
        return holds;
    };
    // The contexts of the searches take a slot's location from their state as the base
    // class does; read so, the locations cost no call each (this runs on every successor).
    const std::vector<Location*>* stateLocations = nullptr;
    if (ctx.discrete != nullptr &&
        (typeid(ctx) == typeid(SymbolicEvalContext) || typeid(ctx) == typeid(EvaluationContext))) {
        stateLocations = &ctx.discrete->locations;
    }
    for (size_t slot = 0; slot < slots; ++slot) {
        const Location* location =
            stateLocations != nullptr ? (*stateLocations)[slot] : ctx.getLocation(static_cast<uint32_t>(slot));
        if (location == nullptr || !location->invariant() || (entryOnly && !location->invariantOnEntry())) {
            continue;
        }
        if (batching && location->plainInvariant().plain && slot < staticSlots) {
            // Most invariants are one bound: told apart by the vector's ends (its size would
            // divide by the constraint's size) and copied without a call.
            const std::vector<dbm::clock_constraint_t>& constraints = location->plainInvariant().constraints;
            const dbm::clock_constraint_t* first = constraints.data();
            const dbm::clock_constraint_t* last = first + (constraints.end() - constraints.begin());
            if (first == last) {
                continue;
            }
            if (first + 1 == last) {
                if (batched == batchCapacity && !flush()) {
                    return false;
                }
                batch[batched++] = *first;
                continue;
            }
            const size_t count = constraints.size();
            if (count <= batchCapacity) {
                if (batched + count > batchCapacity && !flush()) {
                    return false;
                }
                std::copy_n(first, count, batch + batched);
                batched += count;
                continue;
            }
        }
        if (!flush()) {
            return false;
        }
        const bool holds = usePlain && location->plainInvariant().plain ? location->plainInvariant().apply(ctx)
                                                                        : location->invariant()->evaluate(ctx) != 0;
        if (!holds) {
            if (failing != nullptr) {
                *failing = static_cast<uint32_t>(slot);
            }
            return false;
        }
    }
    return flush();
}

bool System::computeStoppedClocks(EvaluationContext& ctx, uint32_t* bits)
{
    const auto clockCount = static_cast<uint32_t>(layout_.clocks.size());
    const uint32_t words = dbm::touchedWords(clockCount);
    uint32_t* stopped = bits;
    uint32_t* defined = bits + words;
    bool cleared = false;
    bool anyStopped = false;
    for (size_t slot = 0; slot < layout_.processes.size(); ++slot) {
        const Location* location = ctx.getLocation(static_cast<uint32_t>(slot));
        if (location == nullptr) {
            continue;
        }
        for (const Location::Rate& rate : location->rates) {
            const auto p = static_cast<uint32_t>(rate.clock->evaluate(ctx));
            // Hybrid clocks (and any other outside the zone) run at their own rates.
            if (p >= clockCount) {
                continue;
            }
            rate.rate->evaluate(ctx);
            const double value = ctx.doubleResult;
            if (!cleared) {
                std::fill(bits, bits + 2 * size_t{words}, 0u);
                cleared = true;
            }
            if (value == 0.0) {
                dbm::touchClock(stopped, p);
                dbm::touchClock(defined, p);
                anyStopped = true;
            } else if (value == 1.0) {
                if (dbm::isTouched(stopped, p) && dbm::isTouched(defined, p)) {
                    // A fault of the model met while exploring it: reported at the rate.
                    throw CannotEvaluateExpression("[" + layout_.processes[slot]->name + "." + location->name +
                                                       "] Conflicting " + layout_.clocks[p]->getName() + "'==1",
                                                   rate.rate->position);
                }
                dbm::touchClock(defined, p);
            } else {
                throw CannotEvaluateExpression("Symbolic simulation, the clock rate must be 0 or 1.",
                                               rate.rate->position);
            }
        }
    }
    return anyStopped;
}

void System::checkNoStopwatches() const
{
    if (features_.usesStopwatches) {
        throw LogicError("ZARN does not support stop-watches");
    }
}

void System::initialiseMetaSlots(DiscreteState& state) const
{
    for (Variable* variable : layout_.contextMetaVariables) {
        if (const auto* meta = dynamic_cast<const SystemMetaVariable*>(variable)) {
            meta->storeInitial(state);
        } else if (const auto* fp = dynamic_cast<const SystemMetaFPVariable*>(variable)) {
            fp->storeInitial(state);
        }
    }
}

void System::applyUpdates(EvaluationContext& ctx, const Transition* t)
{
    const auto run = [this, t](EvaluationContext& context) {
        if (hooks_.beforeUpdate) {
            hooks_.beforeUpdate->evaluate(context);
        }
        for (Edge* const* edge = t->edges; *edge != nullptr; ++edge) {
            if ((*edge)->assign) {
                (*edge)->assign->evaluate(context);
            }
        }
        if (hooks_.afterUpdate) {
            hooks_.afterUpdate->evaluate(context);
        }
    };
    if (!features_.simultaneousUpdates) {
        run(ctx);
        return;
    }
    // A static integer may have been made since the last such step.
    if (updateBuffer.size() < layout_.intSlots) {
        updateBuffer.resize(layout_.intSlots);
    }
    ModestContext modest(ctx, updateBuffer.data(), layout_.intSlots);
    run(modest);
    modest.commit();
}

ExpressionAnalyser::indexrange_t System::getClocks(const ExpressionAnalyser::indexrange_t& set) const
{
    ExpressionAnalyser::indexrange_t result;
    intersection(set, layout_.clockIndices).forEach([this, &result](int32_t index) {
        const int32_t number = variableAt(index)->getValue(globalEvaluationContext);
        insertIndexRange(result, number, number);
    });
    return result;
}

void System::clearStatePool()
{
    if (statePool.empty()) {
        return;
    }
    std::sort(statePool.begin(), statePool.end());
    std::erase_if(allocatedStates, [this](SymbolicState* state) {
        return std::binary_search(statePool.begin(), statePool.end(), state);
    });
    for (SymbolicState* state : statePool) {
        delete state;
    }
    statePool.clear();
}

void System::deleteAllStates()
{
    for (SymbolicState* state : allocatedStates) {
        delete state;
    }
    allocatedStates.clear();
    statePool.clear();
}

void System::clearDynamic()
{
    layoutChanged();
    dynamic_.clocks.clear();
    dynamic_.stateVariables.clear();
    dynamic_.fpVariables.clear();
    dynamic_.intVariables.clear();
    dynamic_.variables.clear();
    dynamic_.processes.clear();
    dropIndicesFrom(layout_.variables.size());
    dynamic_.intSlots = 0;
    dynamic_.doubleSlots = 0;
}

void System::resetStatistics()
{
    for (size_t id = 0; id < layout_.locations.size(); ++id) {
        Location* location = layout_.locations.get(static_cast<uint32_t>(id));
        location->entryCount = 0;
        location->timeSpent = 0.0;
    }
    for (const std::shared_ptr<Process>& process : layout_.processes) {
        for (const std::shared_ptr<Edge>& edge : process->edges) {
            edge->visitCount = 0;
        }
    }
}
