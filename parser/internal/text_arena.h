// Storage for the texts of one parse: token texts live here until the parse ends.
//
// The parser's value stack holds only pointers into this arena, so values stay small and a
// string literal or identifier of any length is kept whole. Texts are appended to large blocks;
// clear() keeps the first block for the next parse.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace QORL::internal {

class TextArena
{
public:
    /// Copies length characters of text and a terminating NUL; the copy lives until clear().
    const char* store(const char* text, std::size_t length);

    /// Drops every stored text.
    void clear() noexcept;

private:
    static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;      // characters used in the last block
    std::size_t capacity_ = 0;  // size of the last block
    bool firstIsStandard_ = false;
};

}  // namespace QORL::internal
