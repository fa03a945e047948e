// MemoryRegionVisitor: the memory region of an observed expression, the cells of a concrete
// state it reads, in the terms in which a transition's write log (ConcreteDWLogCtx) records
// what the transition wrote. The variables an expression reads (from a ReadWriteVisitor)
// accept the visitor one by one; each lands, by its kind, in one of six range lists.
// Constants occupy no state memory and add nothing; visiting a variable twice changes
// nothing.
#pragma once

#include "model/index_ranges.h"
#include "model/visitors.h"

class ConcreteDWLogCtx;
class Expression;
class System;

// What mapping an observed expression finds besides its region.
struct ObservedReads
{
    // The expression reads a clock: its value changes while time passes.
    bool readsClocks = false;
    // Numbers of the processes whose location it reads: the visitor's location processes
    // united with those of the locations a ReadWriteVisitor found.
    IndexRanges locationProcesses;
};

class MemoryRegionVisitor : public VariableVisitor
{
public:
    // Cells of the state's integer vector (a boolean array element: the word packing it).
    IndexRanges intCells;
    IndexRanges doubleCells;
    // Cells of the meta vector: collected, but neither logged nor consulted.
    IndexRanges metaCells;
    // Variable indices of system-level meta variables.
    IndexRanges systemMetas;
    IndexRanges clocks;
    // Numbers of the processes whose current location is read.
    IndexRanges locationProcesses;

    // Every variable of the variable indices (static and dynamic) accepts the visitor.
    void visitIndices(const System& system, const IndexRanges& indices);
    // Adds the region of what expression reads (its variables and clocks, as a
    // ReadWriteVisitor collects them).
    ObservedReads mapExpression(const System& system, Expression& expression);

    // Whether the logged writes meet the region: integer cells, double cells, clocks and
    // system metas, tested in that order. Locations are the caller's test.
    bool writtenBy(const ConcreteDWLogCtx& log) const noexcept;

    void visitVariable(Variable&) override {}
    void visitStateVariable(StateVariable& variable) override;
    void visitStateBitVariable(StateBitVariable& variable) override;
    void visitFPVariable(FPVariable& variable) override;
    void visitStateMetaVariable(StateMetaVariable& variable) override;
    void visitStateMetaBitVariable(StateMetaBitVariable& variable) override;
    void visitSystemMetaFPVariable(SystemMetaFPVariable& variable) override;
    void visitSystemMetaVariable(SystemMetaVariable& variable) override;
    void visitLocationVariable(LocationVariable& variable) override;
    void visitClockVariable(ClockVariable& variable) override;

private:
    // Both kinds of system meta variable.
    void addSystemMeta(const Variable& variable);
};
