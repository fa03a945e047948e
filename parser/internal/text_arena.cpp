// Storage for the texts of one parse (see text_arena.h).
#include "parser/internal/text_arena.h"

#include <cstring>

namespace QORL::internal {

const char* TextArena::store(const char* text, std::size_t length)
{
    const std::size_t needed = length + 1;
    if (blocks_.empty() || capacity_ - used_ < needed) {
        const std::size_t size = needed > BLOCK_SIZE ? needed : BLOCK_SIZE;
        if (blocks_.empty()) firstIsStandard_ = size == BLOCK_SIZE;
        blocks_.push_back(std::make_unique<char[]>(size));
        capacity_ = size;
        used_ = 0;
    }
    char* copy = blocks_.back().get() + used_;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    used_ += needed;
    return copy;
}

void TextArena::clear() noexcept
{
    // Keep one standard block for the next parse; a block made for one huge text goes.
    std::unique_ptr<char[]> kept;
    if (!blocks_.empty() && firstIsStandard_) kept = std::move(blocks_.front());
    blocks_.clear();
    used_ = 0;
    capacity_ = 0;
    if (kept) {
        blocks_.push_back(std::move(kept));
        capacity_ = BLOCK_SIZE;
    }
}

}  // namespace QORL::internal
