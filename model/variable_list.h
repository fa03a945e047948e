// VariableList: a list of variables in which the cells of a static integer array, kept in their
// array's block (System::openCellBlock), take one entry for the whole run instead of a pointer
// each. A model with a million-cell array so keeps two words in each list that names its cells,
// not a million.
//
// An entry is a variable's pointer, or a run: the block's pointer tagged in its low bit,
// followed by an entry holding the run's first cell in the block (high half) and its length
// (low half). Walking
// the list is sequential and makes each cell's object as it reaches it, unless the reader takes
// the cell's fields from its block (`block`, `cell`). Reading the k-th variable looks its run up in a table of the runs (a binary search).
#pragma once

#include "model/cell_block.h"
#include "model/evaluation_context.h"
#include "model/variable.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// A walk over a VariableList, one variable at a time.
class VariableListIterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Variable*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Variable*;

    VariableListIterator() = default;

    // Makes the object of a cell reached for the first time, so it may throw std::bad_alloc.
    Variable* operator*() const
    {
        return isRun(*entry) ? runCell(*entry, runStart(entry[1]) + offset) : reinterpret_cast<Variable*>(*entry);
    }
    VariableListIterator& operator++() noexcept
    {
        if (isRun(*entry)) {
            if (++offset < runLength(entry[1])) {
                return *this;
            }
            offset = 0;
            entry += 2;
        } else {
            ++entry;
        }
        return *this;
    }
    VariableListIterator operator++(int) noexcept
    {
        VariableListIterator before = *this;
        ++*this;
        return before;
    }
    // The block of the cell reached, when it is one of a run (else null), and its place in the
    // block: a reader of a cell's slot, range or initial value takes them from there and
    // makes no object.
    const CellBlock* block() const noexcept { return isRun(*entry) ? runBlock(*entry) : nullptr; }
    size_t cell() const noexcept { return static_cast<size_t>(runStart(entry[1]) + offset); }
    friend bool operator==(const VariableListIterator& a, const VariableListIterator& b) noexcept
    {
        return a.entry == b.entry && a.offset == b.offset;
    }

private:
    friend class VariableList;
    static constexpr uintptr_t runTag = 1;

    static_assert(sizeof(uintptr_t) == 8, "a run's second word holds two 32-bit halves");
    static bool isRun(uintptr_t entry) noexcept { return (entry & runTag) != 0; }
    static uintptr_t runStart(uintptr_t word) noexcept { return word >> 32; }
    static uintptr_t runLength(uintptr_t word) noexcept { return word & 0xffffffffU; }
    static const CellBlock* runBlock(uintptr_t entry) noexcept
    {
        return reinterpret_cast<const CellBlock*>(entry & ~runTag);
    }
    static Variable* runCell(uintptr_t entry, uintptr_t k) { return runBlock(entry)->cell(k); }

    VariableListIterator(const uintptr_t* entry, uintptr_t offset) noexcept : entry(entry), offset(offset) {}

    const uintptr_t* entry = nullptr;
    // The position inside the run at entry; 0 on a single variable.
    uintptr_t offset = 0;
};

class VariableList
{
public:
    using iterator = VariableListIterator;
    using const_iterator = iterator;
    using value_type = Variable*;

    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    iterator begin() const noexcept { return {entries.data(), 0}; }
    iterator end() const noexcept { return {entries.data() + entries.size(), 0}; }

    // The variable at position i (i < size()); O(log runs). Both may make a cell's object.
    Variable* operator[](size_t i) const { return *iteratorAt(i); }
    Variable* front() const { return *begin(); }
    // The iterator to position i; i == size() gives end().
    iterator iteratorAt(size_t i) const noexcept;
    // A part of the list, walked as the list is.
    struct Range
    {
        iterator first;
        iterator last;
        iterator begin() const noexcept { return first; }
        iterator end() const noexcept { return last; }
    };
    // The first n variables (n <= size()).
    Range prefix(size_t n) const noexcept { return {begin(), iteratorAt(n)}; }

    void push_back(Variable* variable);
    // Appends cell k of an array's block: the cell after the last one appended lengthens its
    // run; any other starts a run.
    void pushCell(const CellBlock* block, size_t k);
    // The words the list holds: one per single variable, two per run (what it costs).
    size_t entryCount() const noexcept { return entries.size(); }

private:
    static constexpr uintptr_t runTag = VariableListIterator::runTag;

    static bool isRun(uintptr_t entry) noexcept { return VariableListIterator::isRun(entry); }

    // Where a run starts: its position in the list and its first entry.
    struct RunStart
    {
        size_t position;
        size_t entry;
    };

    std::vector<uintptr_t> entries;
    std::vector<RunStart> runs;
    size_t count = 0;
};

// The name and the value of the variable an iterator reaches, read from its block for a cell
// (making no object), else from the variable; the template serves iterators over plain lists.
inline std::string nameAt(const VariableListIterator& it)
{
    const CellBlock* block = it.block();
    return block != nullptr ? block->nameOf(it.cell()) : (*it)->getName();
}
template <class Iterator>
std::string nameAt(const Iterator& it)
{
    return (*it)->getName();
}
inline int32_t valueAt(const VariableListIterator& it, EvaluationContext& context)
{
    const CellBlock* block = it.block();
    return block != nullptr ? context.getInt(static_cast<uint32_t>(block->slotOf(it.cell())))
                            : (*it)->getValue(context);
}
template <class Iterator>
int32_t valueAt(const Iterator& it, EvaluationContext& context)
{
    return (*it)->getValue(context);
}
// Whether the name of the variable an iterator reaches begins with c, and the assignment of
// value to it (false, nothing changed, for a value out of its range), for a cell read from
// its block, as above.
inline bool nameStartsWithAt(const VariableListIterator& it, char c)
{
    const CellBlock* block = it.block();
    return block != nullptr ? block->names().startsWith(c) : (*it)->name.startsWith(c);
}
template <class Iterator>
bool nameStartsWithAt(const Iterator& it, char c)
{
    return (*it)->name.startsWith(c);
}
inline bool setValueAt(const VariableListIterator& it, EvaluationContext& context, int32_t value)
{
    const CellBlock* block = it.block();
    if (block == nullptr) {
        return (*it)->setValue(context, value);
    }
    const size_t k = it.cell();
    if (value < block->minOf(k) || value > block->maxOf(k)) {
        return false;
    }
    context.setInt(static_cast<uint32_t>(block->slotOf(k)), value);
    return true;
}
