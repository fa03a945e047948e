// The cells of a block and the table that makes their objects on demand.
#include "model/cell_block.h"

#include <algorithm>

// Keeps a static array's integer cells as compact records and builds a cell's StateVariable only
// when its pointer is asked for. Indexing the table at a null slot calls make, which finds the
// owning block by binary search; cell then builds the object and stores its pointer in the table's
// slots, so later lookups skip both steps. A block is registered before its cells' null slots are
// appended, because its first index must equal the table size.
CellBlock::CellBlock(VariableTable& table, VariableName name, int32_t firstIndex, uint64_t firstSlot, size_t capacity,
                     size_t stride)
    : table(&table),
      name(std::move(name)),
      first(firstIndex),
      firstSlot(firstSlot),
      capacity(capacity),
      stride(std::max<size_t>(stride, 1))
{
    initials.reserve(capacity);
    ranges.reserve(this->stride);
}

bool CellBlock::fits(int32_t min, int32_t max) const noexcept
{
    const size_t k = initials.size();
    // The first stride cells define the ranges, so they fit whatever they hold. With stride 2,
    // cell 5 must match ranges[1].
    return k < stride || ranges[k % stride] == std::pair{min, max};
}

void CellBlock::add(int32_t min, int32_t max, int32_t initial)
{
    assert(!full() && fits(min, max));
    if (initials.size() < stride) {
        ranges.emplace_back(min, max);
    }
    initials.push_back(initial);
}

void CellBlock::truncate(size_t k)
{
    if (k < initials.size()) {
        initials.resize(k);
        // Keeps one range per cell up to stride: cutting 5 cells of stride 3 to 2 leaves 2 ranges,
        // and the next add supplies the third again.
        if (k < ranges.size()) {
            ranges.resize(k);
        }
    }
}

StateVariable* CellBlock::cell(size_t k) const
{
    assert(k < initials.size());
    // A reference, so the assignment below fills the table's own slot.
    Variable*& entry = table->slots[static_cast<size_t>(first) + k];
    if (entry == nullptr) {
        if (made == nullptr) {
            made = std::make_unique<std::deque<StateVariable>>();
        }
        StateVariable& v = made->emplace_back(name, minOf(k), maxOf(k), initials[k], slotOf(k));
        v.index = indexOf(k);
        entry = &v;
    }
    return static_cast<StateVariable*>(entry);
}

void VariableTable::addBlock(const std::shared_ptr<CellBlock>& block)
{
    assert(static_cast<size_t>(block->firstIndex()) == slots.size());
    blocks.push_back(block);
}

void VariableTable::resize(size_t n)
{
    assert(n <= slots.size());
    slots.resize(n);
    while (!blocks.empty() && static_cast<size_t>(blocks.back()->firstIndex()) >= n) {
        blocks.pop_back();
    }
    // The last block left may reach past n or end before it. For first index 10 and 4 cells, n =
    // 12 keeps 2 cells, while n = 20 passes 10 and changes nothing.
    if (!blocks.empty()) {
        blocks.back()->truncate(n - static_cast<size_t>(blocks.back()->firstIndex()));
    }
}

CellBlock* VariableTable::blockOf(size_t i) const noexcept
{
    // Finds the first block starting after i, so only its predecessor can hold i; this relies on
    // blocks being ordered by first index.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), i, [](size_t index, const auto& block) {
        return index < static_cast<size_t>(block->firstIndex());
    });
    if (after == blocks.begin()) {
        return nullptr;
    }
    CellBlock* block = std::prev(after)->get();
    return i - static_cast<size_t>(block->firstIndex()) < block->size() ? block : nullptr;
}

Variable* VariableTable::make(size_t i) const
{
    CellBlock* block = blockOf(i);
    assert(block != nullptr && "only a block's cell is made on demand");
    return block->cell(i - static_cast<size_t>(block->firstIndex()));
}

size_t VariableTable::findName(std::string_view text) const noexcept
{
    for (size_t i = 0; i < slots.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        if (const CellBlock* block = slots[i] == nullptr ? blockOf(i) : nullptr) {
            // The rest of the block, named by its record whether made or not.
            const size_t end = static_cast<size_t>(block->firstIndex()) + block->size();
            for (; i < end; ++i) {
                if (block->names().equals(text, static_cast<int32_t>(i))) {
                    return i;
                }
            }
            // The inner loop stopped at end; stepping back lets the outer increment land there, so
            // no slot is skipped.
            --i;
        } else if (slots[i]->name.equals(text, index)) {
            return i;
        }
    }
    return slots.size();
}
