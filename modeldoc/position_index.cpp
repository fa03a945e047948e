// Position index: append-only line records and their binary search.
#include "modeldoc/position_index.h"

#include <stdexcept>

namespace QORL {

void position_index_t::add(std::uint32_t position, std::uint32_t offset, std::uint32_t line,
                           const std::string& path) {
    if (!lines.empty() && lines.back().position > position)
        throw std::logic_error("Positions must be monotonically increasing");
    // The lines of one text come in a row: most records reuse the previous record's path.
    std::uint32_t number = 0;
    if (!lines.empty() && paths[lines.back().path] == path) {
        number = lines.back().path;
    } else {
        const auto [entry, added] = pathNumbers.try_emplace(path, static_cast<std::uint32_t>(paths.size()));
        if (added)
            paths.push_back(path);
        number = entry->second;
    }
    lines.push_back(record_t{position, offset, line, number});
}

position_index_t::line_t position_index_t::find(std::uint32_t position) const {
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
    const record_t& found = lines[lo];
    return line_t{found.position, found.offset, found.line, paths[found.path]};
}

}  // namespace QORL
