// VariableName: the name of a variable, in one word of the variable. A variable declared on its
// own owns its text. The elements of a static integer or boolean array share one ArrayNames
// and are named when asked, from their variable index: "a[" lower + (index - firstCell) "]",
// the text the compiler would have built for each. A model with a million-element array so
// keeps one name instead of a million strings in a million variables. The cells of an array
// of records share one too: each element has the same cells, named by the element's
// subscript and the cell's suffix within its element ("s[" subscript "]" ".f[2]").
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ArrayNames
{
public:
    // The array's own name ("a", "P(1).r[2].f"), the variable index of its first element and
    // the subscript of that element.
    ArrayNames(std::string prefix, int32_t firstCell, int32_t lower);
    // The cells of records: every element has one cell per suffix, in this order.
    ArrayNames(std::string prefix, int32_t firstCell, int32_t lower, std::vector<std::string> suffixes);
    ArrayNames(const ArrayNames&) = delete;
    ArrayNames& operator=(const ArrayNames&) = delete;

    // The name of the element at the variable index.
    std::string nameOf(int32_t index) const;
    // Whether nameOf(index) is the text, told without building it.
    bool names(std::string_view text, int32_t index) const;

private:
    friend class VariableName;

    // The element's subscript and the cell's suffix.
    std::pair<int64_t, std::string_view> place(int32_t index) const;

    std::string prefix;
    int32_t firstCell;
    int32_t lower;
    // Empty for an array of integers (one cell an element, no suffix).
    std::vector<std::string> suffixes;
    // The VariableNames that share this record; the last one deletes it.
    mutable std::atomic<uint32_t> holders{0};
};

class VariableName
{
public:
    VariableName() : VariableName(std::string()) {}
    // Owns a copy of the text. Implicit, so that every factory that takes a name takes a text.
    VariableName(std::string text);
    VariableName(const char* text) : VariableName(std::string(text)) {}
    // The names of a new array's elements; copies of the result share them.
    static VariableName arrayElements(std::string prefix, int32_t firstCell, int32_t lower);
    // The names of the cells of an array of records, one per suffix in each element.
    static VariableName recordCells(std::string prefix, int32_t firstCell, int32_t lower,
                                    std::vector<std::string> suffixes);

    VariableName(const VariableName& other);
    VariableName(VariableName&& other) noexcept;
    VariableName& operator=(VariableName other) noexcept;
    ~VariableName();

    // The text of the variable with the index (the index is read for array elements only).
    std::string text(int32_t index) const;
    // Whether text(index) is the given text, told without building it (a lookup by name
    // walks every cell of the model).
    bool equals(std::string_view text, int32_t index) const;
    // The owned text, for a caller that must hand out a reference; never an array element's
    // (clocks, doubles and the other kinds whose arrays do not share names own theirs).
    const std::string& ownText() const noexcept;
    // Whether the text starts with c, read without building it.
    bool startsWith(char c) const noexcept;
    // Whether the text is built from an ArrayNames.
    bool isArrayElement() const noexcept { return (bits & arrayTag) != 0; }
    // Whether both share one ArrayNames (and so name each index alike).
    bool sharesNames(const VariableName& other) const noexcept { return isArrayElement() && bits == other.bits; }

private:
    // The low bit tells a shared ArrayNames (set) from an owned std::string (clear); both are
    // aligned to more than one byte.
    static constexpr uintptr_t arrayTag = 1;

    explicit VariableName(const ArrayNames* names) noexcept;
    const ArrayNames* array() const noexcept { return reinterpret_cast<const ArrayNames*>(bits & ~arrayTag); }
    const std::string* own() const noexcept { return reinterpret_cast<const std::string*>(bits); }
    void release() noexcept;

    uintptr_t bits = 0;
};
