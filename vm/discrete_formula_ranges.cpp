// The range analysis of a DiscreteFormula: the values each term may take on any state of its
// system, from the declared ranges of the integer variables, and from them whether an
// evaluation can fail (an index out of its array, a division by zero, a frame write out of
// its variable's range). Ranges are computed in 64 bits; a sum that may wrap has none.
#include "model/cell_block.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/discrete_formula.h"
#include "vm/internal/formula_terms.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace vm {

DiscreteFormula::SlotRanges DiscreteFormula::integerRanges(const System& system)
{
    SlotRanges ranges;
    const auto note = [&ranges](uint64_t slot, int32_t min, int32_t max) {
        if (slot >= ranges.size()) {
            ranges.resize(slot + 1, {1, 0});
        }
        ranges[slot] = {min, max};
    };
    // A cell of an array's block is read from the block: walking the variables would make
    // every cell's object.
    for (auto it = system.layout().stateVariables.begin(); it != system.layout().stateVariables.end(); ++it) {
        if (const CellBlock* block = it.block()) {
            note(block->slotOf(it.cell()), block->minOf(it.cell()), block->maxOf(it.cell()));
            continue;
        }
        const Variable* variable = *it;
        if (const StateVariable* integer = exact_cast<StateVariable>(variable);
            integer != nullptr && !integer->dynamic) {
            note(integer->slot, integer->min, integer->max);
        }
    }
    return ranges;
}

bool DiscreteFormula::rangeOf(uint32_t term, const SlotRanges& ranges, int64_t& low, int64_t& high) const
{
    assert(term < terms.size());
    const Term& t = terms[term];
    int64_t aLow = 0;
    int64_t aHigh = 0;
    int64_t bLow = 0;
    int64_t bHigh = 0;
    switch (t.op) {
    case Term::constant: low = high = t.value; return true;
    case Term::integer:
        if (t.slot >= ranges.size() || ranges[t.slot].first > ranges[t.slot].second) return false;
        low = ranges[t.slot].first;
        high = ranges[t.slot].second;
        return true;
    case Term::bit:
    case Term::atLocation:
    case Term::not_:
    case Term::and_:
    case Term::xor_:
    case Term::lt:
    case Term::le:
    case Term::eq:
    case Term::andThen:
        low = 0;
        high = 1;
        return true;
    case Term::plus:
    case Term::minus:
    case Term::min:
    case Term::max:
        if (!rangeOf(t.a, ranges, aLow, aHigh) || !rangeOf(t.b, ranges, bLow, bHigh)) return false;
        if (t.op == Term::plus) {
            low = aLow + bLow;
            high = aHigh + bHigh;
        } else if (t.op == Term::minus) {
            low = aLow - bHigh;
            high = aHigh - bLow;
        } else if (t.op == Term::min) {
            low = std::min(aLow, bLow);
            high = std::min(aHigh, bHigh);
        } else {
            low = std::max(aLow, bLow);
            high = std::max(aHigh, bHigh);
        }
        // A sum that may wrap has no range here.
        return low >= INT32_MIN && high <= INT32_MAX;
    case Term::conditional:
        if (!rangeOf(t.b, ranges, aLow, aHigh) || !rangeOf(t.c, ranges, bLow, bHigh)) return false;
        low = std::min(aLow, bLow);
        high = std::max(aHigh, bHigh);
        return true;
    case Term::element: {
        if (!rangeOf(t.a, ranges, aLow, aHigh)) return false;
        bool any = false;
        for (int64_t i = std::max<int64_t>(aLow, 0); i <= std::min<int64_t>(aHigh, int64_t{t.value} - 1); ++i) {
            const Cell& cell = cells[t.slot + static_cast<uint64_t>(i) * static_cast<uint64_t>(t.stride)];
            int64_t cLow = 0;
            int64_t cHigh = 1;
            if (cell.kind == Cell::constant) {
                cLow = cHigh = static_cast<int32_t>(cell.slot);
            } else if (cell.kind == Cell::integer) {
                if (cell.slot >= ranges.size() || ranges[cell.slot].first > ranges[cell.slot].second) return false;
                cLow = ranges[cell.slot].first;
                cHigh = ranges[cell.slot].second;
            } else if (cell.kind != Cell::bit) {
                return false;
            }
            low = any ? std::min(low, cLow) : cLow;
            high = any ? std::max(high, cHigh) : cHigh;
            any = true;
        }
        return any;
    }
    default: return false;
    }
}

bool DiscreteFormula::mayFail(uint32_t term, const SlotRanges& ranges) const
{
    assert(term < terms.size());
    const Term& t = terms[term];
    int64_t low = 0;
    int64_t high = 0;
    switch (t.op) {
    case Term::constant:
    case Term::integer:
    case Term::bit:
    case Term::atLocation:
    case Term::locationNumber: return false;
    case Term::not_:
    case Term::negate:
    case Term::abs: return mayFail(t.a, ranges);
    case Term::conditional: return mayFail(t.a, ranges) || mayFail(t.b, ranges) || mayFail(t.c, ranges);
    case Term::div:
    case Term::mod:
        return mayFail(t.a, ranges) || mayFail(t.b, ranges) || !rangeOf(t.b, ranges, low, high) ||
               (low <= 0 && 0 <= high);
    case Term::index:
        return mayFail(t.a, ranges) || mayFail(t.b, ranges) || !rangeOf(t.b, ranges, low, high) || low < 0 ||
               high >= t.value;
    case Term::element:
        // Every cell the index reaches is one the evaluation reads (not `other`).
        return mayFail(t.a, ranges) || !rangeOf(t.a, ranges, low, high) || low < 0 || high >= t.value ||
               !rangeOf(term, ranges, low, high);
    case Term::loadAt: return true;
    default:
        // The binary operations that cannot fail themselves.
        return mayFail(t.a, ranges) || mayFail(t.b, ranges);
    }
}

bool DiscreteFormula::neverFails(const SlotRanges& ranges) const
{
    // A formula of a block's value (compileValue): its root is a term.
    assert(nodes.empty() && root < terms.size());
    for (const FrameWrite& write : writes) {
        int64_t low = 0;
        int64_t high = 0;
        if (mayFail(write.term, ranges) || !rangeOf(write.term, ranges, low, high) || low < write.variable->min ||
            high > write.variable->max) {
            return false;
        }
    }
    return !mayFail(root, ranges);
}

}  // namespace vm
