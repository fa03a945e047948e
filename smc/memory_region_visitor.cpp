// The six lists of a memory region, each filled by one-value insertions.
#include "smc/memory_region_visitor.h"

#include "model/expression.h"
#include "model/read_write_visitor.h"
#include "model/system.h"
#include "model/variable.h"
#include "smc/concrete_dw_log_ctx.h"

#include <cstdint>

namespace {

// Stores the value as a one-element range, so slot 7 becomes {7, 7}. The write log narrows its
// indices to int32_t in the same way, which keeps the two sides comparable.
void insert(IndexRanges& list, uint64_t value)
{
    const auto v = static_cast<int32_t>(value);
    addRange(list, {v, v});
}

}  // namespace

void MemoryRegionVisitor::visitIndices(const System& system, const IndexRanges& indices)
{
    indices.forEach([&](int32_t index) { system.variableAt(index)->accept(*this); });
}

ObservedReads MemoryRegionVisitor::mapExpression(const System& system, Expression& expression)
{
    ReadWriteVisitor reads(system);
    // Must come first: only this call hands the expression to the collector, so variablesRead
    // depends on it. The result holds variable indices, not the clock numbers kept in clocks.
    const IndexRanges clocksRead = reads.collectClocks(expression);
    visitIndices(system, unitedRanges(reads.variablesRead, clocksRead));
    // Relies on visitIndices having already filled locationProcesses; processes from earlier calls
    // on this visitor are included too.
    return {!clocksRead.empty(), unitedRanges(reads.getLocationProcesses(), locationProcesses)};
}

bool MemoryRegionVisitor::writtenBy(const ConcreteDWLogCtx& log) const noexcept
{
    return rangesIntersect(log.writtenInts, intCells) || rangesIntersect(log.writtenDoubles, doubleCells) ||
           rangesIntersect(log.writtenClocks, clocks) || rangesIntersect(log.writtenSystemMetas, systemMetas);
}

void MemoryRegionVisitor::visitStateVariable(StateVariable& variable)
{
    insert(intCells, variable.slot);
}

void MemoryRegionVisitor::visitStateBitVariable(StateBitVariable& variable)
{
    // Booleans packed in one word share this entry, so a write to a neighbour also counts as a
    // hit: a needless re-evaluation, never a missed change.
    insert(intCells, variable.word);
}

void MemoryRegionVisitor::visitFPVariable(FPVariable& variable)
{
    insert(doubleCells, variable.slot);
}

void MemoryRegionVisitor::visitStateMetaVariable(StateMetaVariable& variable)
{
    insert(metaCells, variable.slot);
}

void MemoryRegionVisitor::visitStateMetaBitVariable(StateMetaBitVariable& variable)
{
    insert(metaCells, variable.word);
}

void MemoryRegionVisitor::visitSystemMetaFPVariable(SystemMetaFPVariable& variable)
{
    addSystemMeta(variable);
}

void MemoryRegionVisitor::visitSystemMetaVariable(SystemMetaVariable& variable)
{
    addSystemMeta(variable);
}

void MemoryRegionVisitor::addSystemMeta(const Variable& variable)
{
    // Keyed by variable index because the log's system meta callbacks record that, for integer and
    // double variables alike.
    insert(systemMetas, static_cast<uint32_t>(variable.index));
}

void MemoryRegionVisitor::visitLocationVariable(LocationVariable& variable)
{
    insert(locationProcesses, variable.process);
}

void MemoryRegionVisitor::visitClockVariable(ClockVariable& variable)
{
    // The clock's number, not its variable index, is what assignValue and assignClock log.
    insert(clocks, static_cast<uint32_t>(variable.number));
}
