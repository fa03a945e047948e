// The running source position of the scanner, shared with the XML model reader.
//
// Every character parsed into a document gets one position in a single running space that spans
// all texts of that document; the scanner reports the place where each line starts to the builder
// (addSourcePosition), and the XML reader marks elements in the same space. Positions are unsigned
// 32-bit values that stay below 0x7fffffff (the unknown position): they restart at each new
// document and stop growing at LAST_POSITION rather than wrap.
#pragma once

#include <cstdint>
#include <string>

namespace QORL {

struct ScannerPosition
{
    /// The highest position ever handed out; 0x7fffffff is reserved for "unknown".
    static constexpr std::uint32_t LAST_POSITION = 0x7ffffffe;

    std::uint32_t line = 1;      ///< line within the current text, 1 at its start
    std::uint32_t offset = 0;    ///< characters since the start of the current text
    std::uint32_t position = 0;  ///< running count over the texts of the current document
    std::string path;            ///< document path of the current text, empty for plain text

    /// Moves position and offset forward by n characters, saturating at LAST_POSITION.
    void advance(std::uint64_t n) noexcept
    {
        position = static_cast<std::uint32_t>(saturate(position + n));
        offset = static_cast<std::uint32_t>(saturate(offset + n));
    }

    static constexpr std::uint64_t saturate(std::uint64_t value) noexcept
    {
        return value < LAST_POSITION ? value : LAST_POSITION;
    }
};

/// The one position record of the process (the parser keeps its state in module-level variables:
/// one parse at a time).
ScannerPosition& scannerPosition();

/// Starts the position space of a new document: position 0, line 1, offset 0, empty path. The
/// whole-model entry points call it; a reader of a whole XML document calls it before its first
/// text. Later texts of the same document (its queries, observer declarations) must not.
void resetSourcePositions();

}  // namespace QORL
