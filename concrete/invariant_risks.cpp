// Which edges may leave an invariant false when they fire: the edge choice tests only those
// (entersInvariants) and takes the others as they are, so that a model whose edges all
// keep their invariants pays nothing for the test. And where the choice refused every move
// of a process, whether time alone can let one in: where it cannot, the process waits for
// another transition instead of drawing again and again (a run bounded by steps would never
// end).
//
// An edge keeps the invariants when its target's invariant is a conjunction of constant
// upper bounds that each hold after it (the edge sets the clock to a value within the bound,
// or leaves it as it was under a source invariant at least as tight), and when it writes
// nothing that an invariant of another process reads. Anything the analysis cannot read
// counts as a risk. Lower bounds need no case of their own: a model with one
// (System::Features::entryInvariants) tests every edge.
#include "concrete/delay_range.h"
#include "concrete/delay_window_context.h"
#include "concrete/internal/step_facts.h"
#include "concrete/timed_transition.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/program_expression.h"
#include "model/read_write_visitor.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "vm/opcode.h"
#include "vm/program.h"
#include "vm/stores.h"

#include <algorithm>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

using concrete_internal::ClockConjunction;
using concrete_internal::constantValue;
using concrete_internal::EdgeFacts;
using concrete_internal::LocationFacts;
using concrete_internal::NOT_CONSTANT;
using Ranges = ExpressionAnalyser::indexrange_t;

bool hasInvariant(const Location& location)
{
    const int64_t value = constantValue(location.invariant().get());
    return location.invariant() != nullptr && (value == NOT_CONSTANT || value == 0);
}

bool anyInvariant(const std::vector<std::shared_ptr<Process>>& processes)
{
    for (const std::shared_ptr<Process>& process : processes) {
        for (const Location* location : process->locations) {
            if (location != nullptr && hasInvariant(*location)) {
                return true;
            }
        }
    }
    return false;
}

// What the invariants of one process read.
struct Reads
{
    Ranges variables;
    Ranges clocks;

    void add(const Reads& other)
    {
        uniteRanges(variables, other.variables);
        uniteRanges(clocks, other.clocks);
    }
};

// The constant stores into clocks with which an update's block ends (heads++, x = 0): a run
// of storeI instructions that only halt follows and that no jump of the block lands inside
// of or past, so that whatever ran before, each clock stored there ends with its value.
// Empty when the block does not end so, or when a store in that run goes to anything but a
// static integer or a clock that takes the value (the interpreter would refuse it).
std::vector<vm::Store> finalClockStores(const System& system, const Expression* update)
{
    std::vector<vm::Store> stores;
    const ProgramExpression* found = exact_cast<ProgramExpression>(update);
    if (found == nullptr) {
        return stores;
    }
    const ProgramExpression& block = *found;
    const Program& program = *block.program;
    const std::vector<int32_t>& code = program.code;
    const auto entry = static_cast<int64_t>(block.entry);
    int64_t furthestTarget = -1;
    int64_t tail = -1;  // the address of the run of stores before the halt
    auto at = entry;
    for (;;) {
        if (at < 0 || static_cast<uint64_t>(at) >= code.size() ||
            static_cast<uint32_t>(code[static_cast<size_t>(at)]) >= opcodeCount) {
            return stores;
        }
        const Opcode opcode = program.getOpcode(static_cast<uint32_t>(at));
        const int64_t next = at + 1 + argumentWords[static_cast<size_t>(opcode)];
        if (opcode == Opcode::halt) {
            break;
        }
        if (next > static_cast<int64_t>(code.size())) {
            return stores;
        }
        if (opcode == Opcode::return_ || opcode == Opcode::doubleRet) {
            return stores;
        }
        if (opcode == Opcode::jmp || opcode == Opcode::jmpz) {
            const int64_t target = code[static_cast<size_t>(at) + 1];
            if (target < entry) {
                return stores;
            }
            furthestTarget = std::max(furthestTarget, target);
        }
        if (opcode == Opcode::storeI || opcode == Opcode::storeIPop) {
            tail = tail < 0 ? at : tail;
        } else {
            tail = -1;
        }
        at = next;
    }
    if (tail < 0 || furthestTarget > tail) {
        return stores;
    }
    for (auto k = static_cast<size_t>(tail); k < static_cast<size_t>(at); k += 3) {
        const int32_t index = code[k + 1];
        const int32_t value = code[k + 2];
        if (index < 0 || static_cast<size_t>(index) >= system.layout().variables.size()) {
            stores.clear();
            return stores;
        }
        const Variable& variable = *system.layout().variables[static_cast<size_t>(index)];
        const ClockVariable* clock = exact_cast<ClockVariable>(&variable);
        if (clock != nullptr && (value >= 0 || clock->hybrid) && clock->number >= 0) {
            stores.push_back({vm::Store::CLOCK, static_cast<uint32_t>(clock->number), value});
        } else if (!isExactly<StateVariable>(variable) || value < variable.min || value > variable.max) {
            stores.clear();
            return stores;
        }
    }
    return stores;
}

// The target's invariant may be false after the edge's update, given that the source's held
// before it.
bool targetMayFail(const System& system, const EdgeFacts& f, const Ranges& clocksWritten)
{
    // An update that is not all constant stores may still end with constant clock stores.
    const std::vector<vm::Store> ending =
        f.directUpdate ? std::vector<vm::Store>() : finalClockStores(system, f.edge->assign.get());
    const Edge& edge = *f.edge;
    if (!hasInvariant(*edge.target)) {
        return false;
    }
    const ClockConjunction target = ClockConjunction::of(edge.target->invariant().get());
    if (!target.known) {
        return true;
    }
    const ClockConjunction source = ClockConjunction::of(edge.source->invariant().get());
    for (const dbm::clock_constraint_t& bound : target.constraints) {
        if (bound.j != 0) {
            return true;
        }
        // The last constant the update stores into the clock, when its writes are known.
        const vm::Store* stored = nullptr;
        for (const vm::Store& store : f.directUpdate ? f.updateStores : ending) {
            if (store.kind == vm::Store::CLOCK && store.target == bound.i) {
                stored = &store;
            }
        }
        if (stored != nullptr) {
            // value <= b, or value < b for a strict bound (raw = 2b + (strict ? 0 : 1)).
            if (2 * static_cast<int64_t>(stored->value) + 1 > bound.value) {
                return true;
            }
            continue;
        }
        const ClockVariable* clock = system.findClock(bound.i);
        if (clock == nullptr || (!f.directUpdate && clocksWritten.contains(clock->index))) {
            return true;
        }
        bool implied = false;
        if (source.known) {
            for (const dbm::clock_constraint_t& held : source.constraints) {
                implied = implied || (held.i == bound.i && held.j == 0 && held.value <= bound.value);
            }
        }
        if (!implied) {
            return true;
        }
    }
    return false;
}

// The edge may send: its synchronisation is not a constant 0 and it can take a positive code.
bool mayOutput(const EdgeFacts& f)
{
    return f.sync != 0 && !f.edge->syncCodes.empty() && f.edge->syncCodes.ranges.back().high > 0;
}

bool mayBeUrgentOutput(const System& system, const EdgeFacts& f)
{
    if (f.sync != NOT_CONSTANT) {
        return f.urgentSync;
    }
    for (const auto& range : f.edge->syncCodes) {
        for (int64_t code = std::max<int64_t>(range.low, 1); code <= range.high; ++code) {
            if (concrete_internal::onUrgentChannel(system, static_cast<int32_t>(code))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void TraceGenerator::findInvariantRisks()
{
    // Without invariants nothing can break one; with lower-bound invariants, update hooks,
    // simultaneous updates or processes that come and go every edge is tested (the facts'
    // default).
    if (!anyInvariant(system->layout().processes) && !anyInvariant(system->dynamicParts().processes)) {
        for (EdgeFacts& f : edgeFacts) {
            f.mayBreakInvariants = false;
        }
        receiversMayBreakInvariants = false;
        anyInvariantRisk = false;
        return;
    }
    // Lower bounds in invariants (System::Features::entryInvariants) need no case of their own: a target
    // whose invariant is not a conjunction of upper bounds counts as a risk below.
    if (system->hooks().beforeUpdate || system->hooks().afterUpdate || system->features().simultaneousUpdates ||
        !system->dynamicParts().processes.empty()) {
        return;
    }
    ReadWriteVisitor visitor(*system);
    const size_t n = system->layout().processes.size();
    std::vector<Reads> own(n);
    for (size_t p = 0; p < n; ++p) {
        for (const Location* location : system->layout().processes[p]->locations) {
            if (location != nullptr && hasInvariant(*location)) {
                visitor.clear();
                location->invariant()->accept(visitor);
                uniteRanges(own[p].variables, visitor.variablesRead);
                uniteRanges(own[p].clocks, visitor.clocksRead);
            }
        }
    }
    // What the invariants of every other process read: the processes before, then after.
    std::vector<Reads> others(n);
    Reads before;
    for (size_t p = 0; p < n; ++p) {
        others[p] = before;
        before.add(own[p]);
    }
    Reads after;
    for (size_t p = n; p-- > 0;) {
        others[p].add(after);
        after.add(own[p]);
    }
    receiversMayBreakInvariants = false;
    anyInvariantRisk = false;
    for (EdgeFacts& f : edgeFacts) {
        const Edge& edge = *f.edge;
        visitor.clear();
        if (edge.assign) {
            edge.assign->accept(visitor);
        }
        const Reads& read = others[static_cast<size_t>(edge.process->number)];
        f.breaksOthers = rangesIntersect(visitor.variablesWritten, read.variables) ||
                         rangesIntersect(visitor.clocksWritten, read.clocks);
        f.mayBreakInvariants = f.breaksOthers || targetMayFail(*system, f, visitor.clocksWritten);
        const bool receives = !edge.syncCodes.empty() && edge.syncCodes.ranges.front().low < 0;
        receiversMayBreakInvariants = receiversMayBreakInvariants || (receives && f.mayBreakInvariants);
        anyInvariantRisk = anyInvariantRisk || f.mayBreakInvariants;
    }
}

void TraceGenerator::settleEntryCuts()
{
    for (EdgeFacts& f : edgeFacts) {
        f.entryCut =
            !mayBeUrgentOutput(*system, f) && (f.mayBreakInvariants || (mayOutput(f) && receiversMayBreakInvariants));
        f.urgentRefusable = mayBeUrgentOutput(*system, f) && risksInvariants(f);
    }
    ReadWriteVisitor visitor(*system);
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        const Ranges own = unitedRanges(process->localVariables, process->localDoubles);
        for (const Location* location : process->locations) {
            if (location == nullptr || location->id >= locationFacts.size() || !locationFacts[location->id].known) {
                continue;
            }
            LocationFacts& facts = locationFacts[location->id];
            for (uint32_t k = facts.first; k < facts.first + facts.count; ++k) {
                const EdgeFacts& f = edgeFacts[k];
                if ((!f.entryCut && !f.urgentRefusable) || f.receivesOnly) {
                    continue;
                }
                // The plain loops draw over guard windows alone.
                facts.plainEdges = false;
                facts.openEnded = false;
                if (f.urgentRefusable) {
                    // Whether it is refused now reads its receivers and every invariant it
                    // fires into: a time drawn over it holds until the next transition.
                    facts.readsPartners = true;
                    facts.processLocal = false;
                    partnersRead = true;
                    continue;
                }
                // An output's window reads its receivers where one may break an invariant; an
                // update that may break another process's invariant reads that process's
                // location.
                facts.readsPartners =
                    facts.readsPartners || (mayOutput(f) && receiversMayBreakInvariants) || f.breaksOthers;
                partnersRead = partnersRead || facts.readsPartners;
                visitor.clear();
                if (f.edge->assign) {
                    f.edge->assign->accept(visitor);
                }
                if (f.edge->target->invariant()) {
                    f.edge->target->invariant()->accept(visitor);
                }
                if (!rangesWithin(visitor.variablesRead, own) ||
                    !rangesWithin(visitor.clocksRead, process->localClocks)) {
                    facts.processLocal = false;
                }
            }
        }
    }
    // Spawned processes have no facts: their windows are cut wherever an invariant may be at
    // risk, and may read any other process's location.
    if (anyInvariantRisk && (!system->dynamicParts().processes.empty() || !system->dynamicParts().templates.empty())) {
        partnersRead = true;
    }
}

bool TraceGenerator::cutsEntry(const EdgeFacts& f, bool known) const
{
    return known ? f.entryCut : !mayBeUrgentOutput(*system, f);
}

bool TraceGenerator::mayChangeOthers(const Transition& t) const
{
    for (Edge* const* e = t.edges; *e != nullptr; ++e) {
        const LocationFacts* facts = factsOf(*(*e)->source);
        if (facts == nullptr) {
            return true;
        }
        for (uint32_t k = facts->first; k < facts->first + facts->count; ++k) {
            if (edgeFacts[k].edge == *e && edgeFacts[k].breaksOthers) {
                return true;
            }
        }
    }
    return false;
}

bool TraceGenerator::risksInvariants(const EdgeFacts& f) const
{
    // A receiver that joins an output may break one too.
    return system->features().entryInvariants ||
           (anyInvariantRisk && (f.mayBreakInvariants || (mayOutput(f) && receiversMayBreakInvariants)));
}

bool TraceGenerator::mayBreakInvariants(const Edge* edge, std::span<const EdgeFacts> facts) const
{
    if (system->features().entryInvariants) {
        return true;
    }
    if (!anyInvariantRisk) {
        return false;
    }
    for (const EdgeFacts& f : facts) {
        if (f.edge == edge) {
            return risksInvariants(f);
        }
    }
    return true;
}

bool TraceGenerator::urgentOutputRefused(const ConcreteState& state, const EdgeFacts& f, bool known)
{
    if (!(known ? f.urgentRefusable : mayBeUrgentOutput(*system, f) && risksInvariants(f))) {
        return false;
    }
    return !entersInvariants(state, f.edge);
}

bool TraceGenerator::waitForTransition(const ConcreteState& state, size_t p, std::span<const EdgeFacts> facts)
{
    if (integrating || p >= staticSlots) {
        return false;
    }
    const Location& location = *state.getLocation(static_cast<uint32_t>(p));
    ConcreteState& now = const_cast<ConcreteState&>(state);
    // A bounded invariant takes the process to its end, where it locks as without moves.
    if (location.committed() || location.urgent()) {
        return false;
    }
    if (location.invariant()) {
        DelayEvalContext bound(&now, &rates);
        if (!concrete_internal::invariantHolds(factsOf(location), location, bound) || !bound.isUnbounded() ||
            bound.isBlocked()) {
            return false;
        }
    }
    ConcreteEvalContext ctx(&now);
    for (const EdgeFacts& f : facts) {
        Edge* edge = f.edge;
        if (f.receivesOnly) {
            continue;
        }
        const int32_t c = f.channel(ctx);
        if (c < 0 || (strategy && strategyOwns(state, *edge, c))) {
            continue;
        }
        // The later delays at which its guard holds (its clock comparisons read as windows: a
        // move that time opens later counts, as one whose clock guard does) and the invariants
        // it fires into do.
        try {
            DelayWindowContext guard(&now, &rates);
            if (!f.guardHolds(guard)) {
                continue;
            }
            edge->evaluateConstraintGuard(guard);
            const DelayRange opens = guard.window();
            if (isEmpty(opens)) {
                continue;
            }
            // An urgent output enabled now lets no time pass, taken or not: the process draws
            // again, and the sampler stops time where the output is refused.
            if (c > 0 && opens.start <= 0 && concrete_internal::onUrgentChannel(*system, c)) {
                return false;
            }
            if (!(opens.finish > 0)) {
                continue;
            }
            if (c > 0) {
                if (outputEntersLater(state, p, edge, c, opens)) {
                    return false;
                }
                continue;
            }
            Edge* alone[] = {edge, nullptr};
            const DelayRange enters = intersect(opens, successorWindow(state, Transition(alone)));
            if (!isEmpty(enters) && enters.finish > 0) {
                return false;
            }
        } catch (const std::logic_error&) {
            // Faults and windows the arithmetic cannot tell: as if time could let it in.
            return false;
        }
    }
    ProcessEvent& event = events[p];
    event.valid = true;
    concrete_internal::noteDrawnIn(event, factsOf(location), location);
    event.ready = false;
    event.late = false;
    event.atEnd = false;
    event.time = std::numeric_limits<double>::infinity();
    waitingSlots.push_back(p);
    return true;
}

bool TraceGenerator::outputEntersLater(const ConcreteState& state, size_t p, Edge* edge, int32_t c,
                                       const DelayRange& opens)
{
    // Every process that can receive joins the output, whatever the channel's kind (as
    // matchReceivers has it): the sender's window split by the receivers enabled at each
    // delay, as the enumeration splits a broadcast, and each part fired into the invariants
    // it reaches.
    const std::vector<EnabledEdge> receivers = enabledReceivers(state, p, c, false);
    const EnabledEdge sender{edge, {opens}, false};
    std::vector<TimedTransition> parts;
    sender.broadcastWithReceivers(c, receivers, state, parts);
    for (const TimedTransition& part : parts) {
        const DelayRange enters = successorWindow(state, part.transition);
        for (const DelayRange& r : part.ranges) {
            const DelayRange both = intersect(r, enters);
            if (!isEmpty(both) && both.finish > 0) {
                return true;
            }
        }
    }
    return false;
}

void TraceGenerator::drawRefusedAgain()
{
    for (const size_t slot : waitingSlots) {
        if (slot < events.size()) {
            events[slot].valid = false;
        }
    }
    waitingSlots.clear();
}
