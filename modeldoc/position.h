// Source ranges of expressions, types and symbols.
//
// Positions count characters in the document's single running position space, which spans
// every text of a model (see position_index.h). 0x7fffffff in both fields means "unknown".
#pragma once

#include <cstdint>

namespace QORL {

struct position_t
{
    static constexpr std::uint32_t UNKNOWN_POSITION = 0x7fffffff;

    std::uint32_t start = UNKNOWN_POSITION;  ///< first character of the range
    std::uint32_t end = UNKNOWN_POSITION;    ///< position just after the range

    constexpr position_t() noexcept = default;
    constexpr position_t(std::uint32_t s, std::uint32_t e) noexcept : start(s), end(e) {}

    /// The unknown position (also what a default-made position holds).
    static constexpr position_t unknown() noexcept { return {}; }

    constexpr bool isUnknown() const noexcept { return start == UNKNOWN_POSITION && end == UNKNOWN_POSITION; }

    friend constexpr bool operator==(const position_t&, const position_t&) noexcept = default;
};

}  // namespace QORL
