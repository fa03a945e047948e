// Position index: append-only line records and their binary search.
#include "modeldoc/position_index.h"

#include <stdexcept>
#include <utility>

namespace QORL {

void position_index_t::add(std::uint32_t position, std::uint32_t offset, std::uint32_t line, std::string path) {
    if (!lines.empty() && lines.back().position > position)
        throw std::logic_error("Positions must be monotonically increasing");
    lines.push_back(line_t{position, offset, line, std::move(path)});
}

const position_index_t::line_t& position_index_t::find(std::uint32_t position) const {
    if (lines.empty())
        throw std::logic_error("No positions have been added");
    std::size_t lo = 0;
    std::size_t hi = lines.size();
    while (lo + 1 < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (position >= lines[mid].position)
            lo = mid;
        else
            hi = mid;
    }
    return lines[lo];
}

}  // namespace QORL
