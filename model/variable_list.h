// VariableList: a list of variables in which the cells of a static integer array, laid out
// one after another in their array's block (System::openCellBlock), take one entry for the
// whole run instead of a pointer each. A model with a million-cell array so keeps two words
// in each list that names its cells, not a million.
//
// An entry is a variable's pointer, or a run: the first cell's pointer tagged in its low bit,
// followed by an entry holding the run's length. Walking the list is sequential; reading the
// k-th variable looks its run up in a table of the runs (a binary search).
#pragma once

#include "model/variable.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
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

    Variable* operator*() const noexcept
    {
        return isRun(*entry) ? runCell(*entry, offset) : reinterpret_cast<Variable*>(*entry);
    }
    VariableListIterator& operator++() noexcept
    {
        if (isRun(*entry)) {
            if (++offset < entry[1]) {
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
    friend bool operator==(const VariableListIterator& a, const VariableListIterator& b) noexcept
    {
        return a.entry == b.entry && a.offset == b.offset;
    }

private:
    friend class VariableList;
    static constexpr uintptr_t runTag = 1;

    static bool isRun(uintptr_t entry) noexcept { return (entry & runTag) != 0; }
    static Variable* runCell(uintptr_t entry, uintptr_t k) noexcept
    {
        return reinterpret_cast<StateVariable*>(entry & ~runTag) + k;
    }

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

    // The variable at position i (i < size()); O(log runs).
    Variable* operator[](size_t i) const noexcept { return *iteratorAt(i); }
    Variable* front() const noexcept { return *begin(); }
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
    // Appends a cell of an array's block: one past the last appended cell, it lengthens that
    // cell's run.
    void pushCell(StateVariable* cell);
    // The words the list holds: one per single variable, two per run (what it costs).
    size_t entryCount() const noexcept { return entries.size(); }

private:
    static constexpr uintptr_t runTag = VariableListIterator::runTag;

    static bool isRun(uintptr_t entry) noexcept { return VariableListIterator::isRun(entry); }
    static Variable* runCell(uintptr_t entry, uintptr_t k) noexcept { return VariableListIterator::runCell(entry, k); }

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
