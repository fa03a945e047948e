// Sets of int32 values (variable indices, clock numbers, location ids, process numbers,
// channel codes) kept as sorted lists of closed ranges. The type carries the range
// analyser's name because the model compiler's analyser produces and consumes these sets;
// the compiler completes `ExpressionAnalyser` with its range analysis.
//
// Invariant of every set: ranges sorted by low end, pairwise disjoint and never touching
// (one range's high end + 1 is below the next low end).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Compiler;
class Symbol;

class ExpressionAnalyser
{
public:
    // One closed range [low, high] of a set.
    struct interval_t {
        int32_t low;
        int32_t high;

        friend bool operator==(const interval_t&, const interval_t&) = default;
    };

    class indexrange_t
    {
    public:
        std::vector<interval_t> ranges;

        indexrange_t() = default;
        indexrange_t(std::initializer_list<interval_t> list) : ranges(list) {}

        bool empty() const noexcept { return ranges.empty(); }
        // Number of values in the set (the sum of high - low + 1 over the ranges).
        uint64_t size() const noexcept;
        bool contains(int32_t value) const noexcept;
        void clear() noexcept { ranges.clear(); }

        auto begin() const noexcept { return ranges.begin(); }
        auto end() const noexcept { return ranges.end(); }

        friend bool operator==(const indexrange_t&, const indexrange_t&) = default;

        // Calls f(value) for every value of the set in ascending order.
        template <typename F>
        void forEach(F&& f) const
        {
            for (const interval_t& r : ranges) {
                for (int64_t v = r.low; v <= r.high; ++v) {
                    f(static_cast<int32_t>(v));
                }
            }
        }
    };

    // The model compiler's analysis over its symbol tree. These members are defined in
    // compiler/, which alone makes analysers; this library uses only the set type above.
    explicit ExpressionAnalyser(Compiler& compiler);
    // Lookups of identifiers start at the scope.
    void setScope(std::shared_ptr<Symbol> scope);

    Compiler& compiler;
    std::shared_ptr<Symbol> scope;
};

// target := target ∪ source, merging ranges that overlap or touch.
void uniteRanges(ExpressionAnalyser::indexrange_t& target, const ExpressionAnalyser::indexrange_t& source);

// a ∪ b as a new set; both inputs unchanged.
ExpressionAnalyser::indexrange_t unitedRanges(const ExpressionAnalyser::indexrange_t& a,
                                              const ExpressionAnalyser::indexrange_t& b);

// a ∩ b as a new set (the two sorted lists walked together).
ExpressionAnalyser::indexrange_t intersection(const ExpressionAnalyser::indexrange_t& a,
                                              const ExpressionAnalyser::indexrange_t& b);
