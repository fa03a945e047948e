/*
 * Collects what compiled expressions touch by sorting their index ranges against the system
 * layout's sets of clocks, variables and location variables. The collecting calls first empty the
 * shared sets and choose stopAtFirst, then send the visitor through the expression, and the visit
 * methods add to those sets. Owners of tested locations are worked out later, on request, from the
 * location ids gathered so far. Results live in the visitor, so the next clear wipes them.
 */
#include "model/read_write_visitor.h"

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/clock_value_expressions.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/program_expression.h"
#include "model/system.h"
#include "model/variable.h"

namespace {

// Adds a one-value range, so a value already present leaves the set as it was.
void addValue(ExpressionAnalyser::indexrange_t& set, int32_t value)
{
    uniteRanges(set, ExpressionAnalyser::indexrange_t{{value, value}});
}

}  // namespace

void ReadWriteVisitor::clear()
{
    // The process set and its flag are dropped together with the locations they derive from;
    // otherwise getLocationProcesses would answer for the former expression.
    variablesRead.clear();
    clocksRead.clear();
    variablesWritten.clear();
    clocksWritten.clear();
    clocksReset.clear();
    processes.clear();
    processesKnown = false;
    locations.clear();
}

void ReadWriteVisitor::collectEdge(const Edge& edge, bool withUpdate)
{
    clear();
    // An earlier usesClocks leaves the flag set, which would make double clock comparisons skip
    // clocks and bounds here.
    stopAtFirst = false;
    edge.constraintGuard->accept(*this);
    edge.guard->accept(*this);
    edge.sync->accept(*this);
    if (withUpdate) {
        edge.assign->accept(*this);
    }
}

// Counts clocks read, so a block that merely writes a clock answers false. Afterwards clocksRead
// may be incomplete and stopAtFirst stays on: use collectClocks for the full set.
bool ReadWriteVisitor::usesClocks(Expression& expression)
{
    clear();
    stopAtFirst = true;
    expression.accept(*this);
    return !clocksRead.empty();
}

// Returns a copy, which outlives the next clear, unlike the reference from getLocationProcesses.
ReadWriteVisitor::indexrange_t ReadWriteVisitor::collectClocks(Expression& expression)
{
    clear();
    stopAtFirst = false;
    expression.accept(*this);
    return clocksRead;
}

// Ask once visiting is done: after the first answer, locations added without a clear in between do
// not reach the set. Locations 4 and 5, both owned by process 1, give {1}.
const ReadWriteVisitor::indexrange_t& ReadWriteVisitor::getLocationProcesses()
{
    if (!processesKnown) {
        locations.forEach([this](int32_t id) {
            addValue(processes, system->layout().locations.get(static_cast<uint32_t>(id))->processNumber);
        });
        processesKnown = true;
    }
    return processes;
}

void ReadWriteVisitor::addLocation(const LocationVariable& variable)
{
    addValue(locations, static_cast<int32_t>(variable.location->id));
}

void ReadWriteVisitor::addLocationVariables(const indexrange_t& indices)
{
    const indexrange_t found = intersection(indices, system->layout().locationIndices);
    // Run-time variables are counted on top of the layout's, as variableAt is asked for both
    // kinds.
    const size_t count = system->layout().variables.size() + system->dynamicParts().variables.size();
    found.forEach([&](int32_t index) {
        // The set is trusted only as far as the variable really is a location variable:
        // an index of a process that is gone may have been taken by another variable.
        if (index < 0 || static_cast<size_t>(index) >= count) {
            return;
        }
        if (const auto* location = variable_cast<const LocationVariable*>(system->variableAt(index))) {
            addLocation(*location);
        }
    });
}

// Turns a clock number into the index of its variable, the form clocksRead holds: number 3 whose
// variable has index 17 adds 17.
void ReadWriteVisitor::addClockNumber(int64_t k)
{
    // A clock of a process that is gone is no longer in the system: nothing to record.
    if (const ClockVariable* clock = system->findClock(static_cast<uint64_t>(k))) {
        addValue(clocksRead, clock->index);
    }
}

void ReadWriteVisitor::visitVariable(Variable& variable)
{
    // The three tests are independent, and an index in none of the layout's sets leaves no trace.
    const int32_t i = variable.index;
    if (system->layout().clockIndices.contains(i)) {
        addValue(clocksRead, i);
    }
    if (system->layout().variableIndices.contains(i)) {
        addValue(variablesRead, i);
    }
    if (system->layout().locationIndices.contains(i)) {
        addLocationVariables(indexrange_t{{i, i}});
    }
}

void ReadWriteVisitor::visitLocationVariable(LocationVariable& variable)
{
    addLocation(variable);
}

// A term's reads mix clocks, variables and location variables, so the same set is split three
// ways.
void ReadWriteVisitor::visitClockExpr(ClockExpr& e)
{
    for (const ClockConstraint& term : e.terms) {
        uniteRanges(clocksRead, intersection(term.reads, system->layout().clockIndices));
        uniteRanges(variablesRead, intersection(term.reads, system->layout().variableIndices));
        addLocationVariables(term.reads);
    }
}

void ReadWriteVisitor::visitClockSupExpr(ClockSupExpr& e)
{
    e.value->accept(*this);
    // These are clock numbers, not variable indices, hence the look-up instead of an intersection
    // with clockIndices.
    e.clocks.forEach([this](int32_t k) { addClockNumber(k); });
}

void ReadWriteVisitor::visitClockInfExpr(ClockInfExpr& e)
{
    visitClockSupExpr(e);
}

void ReadWriteVisitor::visitDoubleClockExpr(DoubleClockExpr& e)
{
    if (stopAtFirst && !clocksRead.empty()) {
        return;
    }
    // A side given by array indexing may name every clock its index reaches.
    for (const Expression* side : {e.left.get(), e.right.get()}) {
        // A constant side is a clock number; 0 is the reference clock and counts as no read.
        if (const auto* constant = dynamic_cast<const Constant*>(side); constant && constant->value > 0) {
            addClockNumber(constant->value);
        }
    }
    uniteRanges(clocksRead, intersection(e.sideClocks, system->layout().clockIndices));
    if (stopAtFirst && !clocksRead.empty()) {
        return;
    }
    // The bound may read variables and further clocks, so a full collection must visit it too.
    e.bound->accept(*this);
}

// Uses the block's precomputed sets without running it. Writes to location variables are not
// recorded; those it reads count as tested locations.
void ReadWriteVisitor::visitProgramExpression(ProgramExpression& e)
{
    uniteRanges(variablesRead, intersection(e.reads, system->layout().variableIndices));
    uniteRanges(variablesWritten, intersection(e.writes, system->layout().variableIndices));
    uniteRanges(clocksRead, intersection(e.reads, system->layout().clockIndices));
    uniteRanges(clocksWritten, intersection(e.writes, system->layout().clockIndices));
    uniteRanges(clocksReset, intersection(e.surelyWritten, system->layout().clockIndices));
    addLocationVariables(e.reads);
}
