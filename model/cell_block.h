// CellBlock and VariableTable: the integer cells of a static array kept as one record, and the
// system's table of static variables in which such cells get their object only when asked.
//
// A block holds what differs from cell to cell, the initial value (four bytes), and what its
// cells share: one name record, the first variable index and int slot, and the range of each
// cell of an element (one range for an array of integers, one per field for records). A
// cell's StateVariable is made on the first request (VariableTable's operator[], a walk of
// VariableList) and lives as long as the block. Readers that need only a cell's slot, range,
// initial value or name read them from the block and make no object.
#pragma once

#include "model/variable.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

class VariableTable;

class CellBlock
{
public:
    // Room for `capacity` cells, whose ranges repeat every `stride` cells (the cells of one
    // element); the cells take variable indices from firstIndex and int slots from firstSlot.
    CellBlock(VariableTable& table, VariableName name, int32_t firstIndex, uint64_t firstSlot, size_t capacity,
              size_t stride);
    CellBlock(const CellBlock&) = delete;
    CellBlock& operator=(const CellBlock&) = delete;

    size_t size() const noexcept { return initials.size(); }
    bool full() const noexcept { return initials.size() == capacity; }
    int32_t firstIndex() const noexcept { return first; }
    // Whether the cell fits the ranges the block's first element set.
    bool fits(int32_t min, int32_t max) const noexcept;
    // Appends the next cell (full() false, fits true).
    void add(int32_t min, int32_t max, int32_t initial);
    // Forgets the cells from k on (the system's variables were cut back to below them).
    void truncate(size_t k);

    // Cell k's fields, without making its object.
    int32_t initialOf(size_t k) const noexcept { return initials[k]; }
    int32_t minOf(size_t k) const noexcept { return ranges[k % ranges.size()].first; }
    int32_t maxOf(size_t k) const noexcept { return ranges[k % ranges.size()].second; }
    uint64_t slotOf(size_t k) const noexcept { return firstSlot + k; }
    int32_t indexOf(size_t k) const noexcept { return first + static_cast<int32_t>(k); }
    const VariableName& names() const noexcept { return name; }
    std::string nameOf(size_t k) const { return name.text(indexOf(k)); }

    // Cell k's object, made on the first request.
    StateVariable* cell(size_t k) const;
    // How many cells have their object.
    size_t objectsMade() const noexcept { return made != nullptr ? made->size() : 0; }

private:
    VariableTable* table;
    VariableName name;
    int32_t first;
    uint64_t firstSlot;
    size_t capacity;
    size_t stride;
    std::vector<int32_t> initials;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    // The objects made so far; a deque keeps each where it was made. Made with the first: an
    // empty deque already takes a block of its own, and a 2-D array has a block per row.
    mutable std::unique_ptr<std::deque<StateVariable>> made;
};

// The static variables by index: a pointer each, null for a cell of a block whose object was
// not asked for yet. Indexing and walking make such objects, so they may throw std::bad_alloc;
// `at` and `size` are as a vector's.
class VariableTable
{
public:
    VariableTable() = default;
    VariableTable(const VariableTable&) = delete;
    VariableTable& operator=(const VariableTable&) = delete;

    size_t size() const noexcept { return slots.size(); }
    bool empty() const noexcept { return slots.empty(); }
    size_t capacity() const noexcept { return slots.capacity(); }
    void reserve(size_t n) { slots.reserve(n); }
    Variable* operator[](size_t i) const
    {
        Variable* v = slots[i];
        return v != nullptr ? v : make(i);
    }
    Variable* back() const { return (*this)[slots.size() - 1]; }
    // As operator[], std::out_of_range past the end.
    Variable* at(size_t i) const
    {
        if (i >= slots.size()) {
            throw std::out_of_range("variable index");
        }
        return (*this)[i];
    }

    // A walk for range-for loops, making each cell's object it reaches.
    class iterator
    {
    public:
        Variable* operator*() const { return (*table)[i]; }
        iterator& operator++() noexcept
        {
            ++i;
            return *this;
        }
        friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.i == b.i; }

    private:
        friend class VariableTable;
        iterator(const VariableTable* table, size_t i) noexcept : table(table), i(i) {}
        const VariableTable* table = nullptr;
        size_t i = 0;
    };
    iterator begin() const noexcept { return {this, 0}; }
    iterator end() const noexcept { return {this, slots.size()}; }

    void push_back(Variable* v) { slots.push_back(v); }
    // Puts v in place of the variable at index i (not a cell of a block).
    void replace(size_t i, Variable* v) { slots[i] = v; }
    // Registers a new block, whose cells take the next indices (its first index is size()).
    void addBlock(const std::shared_ptr<CellBlock>& block);
    // Appends the index of the last cell added to the last block registered.
    void pushCell() { slots.push_back(nullptr); }
    // Drops the variables from index n on (n <= size()), with any block's cells among them.
    void resize(size_t n);
    // The first index whose variable is named text, or size(); makes no cell's object.
    size_t findName(std::string_view text) const noexcept;
    // The block that holds index i, or null.
    CellBlock* blockOf(size_t i) const noexcept;

private:
    friend class CellBlock;
    Variable* make(size_t i) const;

    mutable std::vector<Variable*> slots;
    // By first index.
    std::vector<std::shared_ptr<CellBlock>> blocks;
};
