// Owned texts and shared array names of variables (see variable_name.h).
#include "model/variable_name.h"

#include <cassert>
#include <charconv>
#include <iterator>
#include <memory>
#include <utility>

// A variable's name is one word: a pointer to a string it owns, a tagged pointer to an ArrayNames
// it shares, or 0 once moved from. Copies raise the shared object's holders and release lowers it,
// the last holder deleting the object. An element's text is never stored: place turns the index
// the caller passes into a subscript and a suffix, from which the name is built or compared.
ArrayNames::ArrayNames(std::string prefix, int32_t firstCell, int32_t lower)
    : prefix(std::move(prefix)), firstCell(firstCell), lower(lower)
{
}

ArrayNames::ArrayNames(std::string prefix, int32_t firstCell, int32_t lower, std::vector<std::string> suffixes)
    : prefix(std::move(prefix)), firstCell(firstCell), lower(lower), suffixes(std::move(suffixes))
{
}

std::pair<int64_t, std::string_view> ArrayNames::place(int32_t index) const
{
    assert(index >= firstCell);
    // Widened before subtracting, so neither the difference nor the subscript can overflow 32
    // bits.
    const int64_t k = static_cast<int64_t>(index) - firstCell;
    if (suffixes.empty()) {
        return {static_cast<int64_t>(lower) + k, std::string_view()};
    }
    // With lower 1, firstCell 10 and two suffixes, index 13 gives k = 3: subscript 1 + 3 / 2 = 2
    // and the second suffix.
    const auto stride = static_cast<int64_t>(suffixes.size());
    return {static_cast<int64_t>(lower) + k / stride, suffixes[static_cast<size_t>(k % stride)]};
}

std::string ArrayNames::nameOf(int32_t index) const
{
    const auto [subscript, suffix] = place(index);
    std::string text = prefix + "[" + std::to_string(subscript) + "]";
    text += suffix;
    return text;
}

bool ArrayNames::names(std::string_view text, int32_t index) const
{
    // prefix "[" subscript "]" suffix
    const auto [subscript, suffix] = place(index);
    // The 3 stands for the brackets and at least one digit. Testing the length first keeps
    // text[prefix.size()] in range and the prefix and suffix from overlapping.
    if (text.size() < prefix.size() + 3 + suffix.size() || !text.starts_with(prefix) || text[prefix.size()] != '[' ||
        !text.ends_with(suffix)) {
        return false;
    }
    const std::string_view bracketed = text.substr(prefix.size() + 1, text.size() - prefix.size() - 1 - suffix.size());
    if (bracketed.back() != ']') {
        return false;
    }
    // An int64_t needs at most 20 characters, sign included. Comparing with the written digits
    // refuses other spellings, such as [07] for 7.
    char digits[24];
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), subscript);
    return bracketed.substr(0, bracketed.size() - 1) ==
           std::string_view(digits, static_cast<size_t>(written.ptr - digits));
}

VariableName::VariableName(std::string text)
    : bits(reinterpret_cast<uintptr_t>(std::make_unique<std::string>(std::move(text)).release()))
{
}

VariableName::VariableName(const ArrayNames* names) noexcept : bits(reinterpret_cast<uintptr_t>(names) | arrayTag)
{
    names->holders.fetch_add(1, std::memory_order_relaxed);
}

VariableName VariableName::arrayElements(std::string prefix, int32_t firstCell, int32_t lower)
{
    // Held from here on by the returned name and its copies.
    return VariableName(std::make_unique<ArrayNames>(std::move(prefix), firstCell, lower).release());
}

VariableName VariableName::recordCells(std::string prefix, int32_t firstCell, int32_t lower,
                                       std::vector<std::string> suffixes)
{
    return VariableName(
        std::make_unique<ArrayNames>(std::move(prefix), firstCell, lower, std::move(suffixes)).release());
}

VariableName::VariableName(const VariableName& other)
{
    if (other.isArrayElement()) {
        bits = other.bits;
        // The source's own hold keeps the object alive meanwhile, so the increment needs no
        // ordering.
        other.array()->holders.fetch_add(1, std::memory_order_relaxed);
    } else {
        bits = reinterpret_cast<uintptr_t>(std::make_unique<std::string>(*other.own()).release());
    }
}

VariableName::VariableName(VariableName&& other) noexcept : bits(std::exchange(other.bits, 0)) {}

// The copy or move is finished before bits changes, so self-assignment works; the old value leaves
// with other's destructor.
VariableName& VariableName::operator=(VariableName other) noexcept
{
    std::swap(bits, other.bits);
    return *this;
}

VariableName::~VariableName()
{
    release();
}

void VariableName::release() noexcept
{
    if (bits == 0) {
        return;  // moved from
    }
    if (isArrayElement()) {
        const ArrayNames* names = array();
        // The count before the decrement is returned, so 1 means the last holder. The ordering
        // puts every other holder's use before the deletion.
        if (names->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::unique_ptr<const ArrayNames> last(names);
        }
    } else {
        std::unique_ptr<const std::string> text(own());
    }
    bits = 0;
}

std::string VariableName::text(int32_t index) const
{
    if (bits == 0) {
        return {};
    }
    return isArrayElement() ? array()->nameOf(index) : *own();
}

bool VariableName::equals(std::string_view text, int32_t index) const
{
    if (bits == 0) {
        return text.empty();
    }
    return isArrayElement() ? array()->names(text, index) : *own() == text;
}

bool VariableName::startsWith(char c) const noexcept
{
    if (bits == 0) {
        return false;
    }
    // An element's name starts with its array's prefix, or with "[" when that is empty.
    const std::string& start = isArrayElement() ? array()->prefix : *own();
    // An owned empty text starts with no character, so it gives false even for '['.
    return start.empty() ? isArrayElement() && c == '[' : start.front() == c;
}

const std::string& VariableName::ownText() const noexcept
{
    assert(bits != 0 && !isArrayElement());
    return *own();
}
