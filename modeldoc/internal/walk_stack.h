// A stack for iterative tree walks that stays off the heap for ordinary trees.
//
// Expression trees can be 100,000 levels deep, so whole-tree walks use an explicit stack.
// The first Inline entries live inside the object (on the caller's stack); deeper walks spill
// into a heap vector. T must be cheap to default-construct and copy (node pointers, small
// structs of pointers).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <vector>

namespace QORL::internal {

template <class T, std::size_t Inline = 64>
class walk_stack
{
public:
    bool empty() const noexcept { return count == 0; }
    std::size_t size() const noexcept { return count; }

    void push(const T& value)
    {
        if (count < Inline)
            local[count] = value;
        else
            spill.push_back(value);
        ++count;
    }

    T& top() noexcept
    {
        assert(count > 0);
        return count <= Inline ? local[count - 1] : spill.back();
    }

    T pop() noexcept
    {
        assert(count > 0);
        --count;
        if (count < Inline) return local[count];
        T value = spill.back();
        spill.pop_back();
        return value;
    }

private:
    std::array<T, Inline> local{};
    std::vector<T> spill;
    std::size_t count = 0;
};

}  // namespace QORL::internal
