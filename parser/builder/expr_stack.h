// The expression stack of the builders: finished expressions waiting for the operation that
// consumes them.
//
// The parser reports operators after their operands, so every builder operation takes its
// operands from the top (the last operand on top) and pushes its result. Access below the
// bottom is a fault of the event sequence, not of memory: it throws a TypeException that the
// parser reports like any other builder error, and the stack is left as it was.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "modeldoc/expression.h"
#include "modeldoc/type_exception.h"

namespace QORL {

class ExprStack
{
public:
    void push(expression_t expression) { entries_.push_back(std::move(expression)); }

    /// Removes the top entry.
    void pop() { pop(1); }

    /// Removes the n top entries.
    void pop(std::uint32_t n)
    {
        require(n);
        entries_.resize(entries_.size() - n);
    }

    /// The entry i places below the top (0 is the top).
    expression_t& get(std::uint32_t i)
    {
        require(i + std::uint64_t{1});
        return entries_[entries_.size() - 1 - i];
    }

    /// Throws unless the stack holds at least n entries; operations call it before they change
    /// anything, so a short stack leaves no half-done operation behind.
    void require(std::uint64_t n) const
    {
        if (entries_.size() < n) throw TypeException(UNDERFLOW_MESSAGE);
    }

    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(entries_.size()); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept { entries_.clear(); }

    static constexpr const char* UNDERFLOW_MESSAGE = "Expression stack underflow";

private:
    std::vector<expression_t> entries_;
};

}  // namespace QORL
