// Position index: append-only line records and their binary search.
#include "modeldoc/position_index.h"

#include <cstdint>
#include <stdexcept>

namespace QORL {

void position_index_t::add(std::uint32_t position, std::uint32_t offset, std::uint32_t line, const std::string& path)
{
    if (!lines.empty() && lines.back().position > position)
        throw std::logic_error("Positions must be monotonically increasing");
    // The lines of one text come in a row: a record reuses the previous record's path, and a
    // new text appends its path once.
    std::uint32_t number = 0;
    if (!lines.empty() && pathOf(lines.back().path) == path) {
        number = lines.back().path;
    } else {
        if (pathText.size() + path.size() > UINT32_MAX) throw std::length_error("Position index paths exceed 4 GiB");
        number = static_cast<std::uint32_t>(pathStarts.size());
        pathStarts.push_back(static_cast<std::uint32_t>(pathText.size()));
        pathText += path;
    }
    lines.push_back(record_t{position, offset, line, number});
}

std::string_view position_index_t::pathOf(std::uint32_t number) const noexcept
{
    const std::size_t start = pathStarts[number];
    const std::size_t end = number + 1 < pathStarts.size() ? pathStarts[number + 1] : pathText.size();
    return std::string_view(pathText).substr(start, end - start);
}

position_index_t::line_t position_index_t::find(std::uint32_t position) const
{
    if (lines.empty()) throw std::logic_error("No positions have been added");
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
    return line_t{found.position, found.offset, found.line, std::string(pathOf(found.path))};
}

}  // namespace QORL
