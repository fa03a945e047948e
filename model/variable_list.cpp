// Appending to a VariableList and finding a position in it.
#include "model/variable_list.h"

#include <algorithm>

// Positions are turned into entries by arithmetic, since a run takes two words however many cells
// it covers and a single variable takes one. Appending records where each run starts in runs, so
// both its columns ascend and iteratorAt can search them.
VariableList::iterator VariableList::iteratorAt(size_t i) const noexcept
{
    assert(i <= count);
    // The last run that starts at or before i.
    const auto after = std::upper_bound(runs.begin(), runs.end(), i,
                                        [](size_t position, const RunStart& run) { return position < run.position; });
    if (after == runs.begin()) {
        return {entries.data() + i, 0};
    }
    const RunStart& run = *std::prev(after);
    const size_t length = VariableListIterator::runLength(entries[run.entry + 1]);
    // With a run of 4 cells at position 2 and entry 2, position 4 is offset 2 in the run, while
    // position 7 is entry 2 + 2 + (7 - 2 - 4) = 5.
    if (i < run.position + length) {
        return {entries.data() + run.entry, i - run.position};
    }
    // Single variables follow the run up to the next one.
    return {entries.data() + run.entry + 2 + (i - run.position - length), 0};
}

void VariableList::push_back(Variable* variable)
{
    const auto entry = reinterpret_cast<uintptr_t>(variable);
    assert(!isRun(entry) && "a variable is aligned to more than one byte");
    entries.push_back(entry);
    ++count;
}

void VariableList::pushCell(const CellBlock* block, size_t k)
{
    const uintptr_t head = reinterpret_cast<uintptr_t>(block) | runTag;
    // The last run can grow only while its two words end the list; a single variable pushed after
    // it closes it.
    if (!runs.empty() && runs.back().entry + 2 == entries.size()) {
        uintptr_t& word = entries.back();
        if (entries[runs.back().entry] == head &&
            VariableListIterator::runStart(word) + VariableListIterator::runLength(word) == k) {
            ++word;
            ++count;
            return;
        }
    }
    assert(k <= 0xffffffffU);
    runs.push_back({count, entries.size()});
    entries.push_back(head);
    entries.push_back((static_cast<uintptr_t>(k) << 32) | 1);
    ++count;
}
