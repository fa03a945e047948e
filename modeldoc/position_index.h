// Maps character positions of the document's position space back to lines of its texts.
//
// A model is read from many texts (declarations, labels, queries) numbered in one running
// position space; the reader records where each line of each text begins. Records are appended
// in non-decreasing position order, so lookups are a binary search. A record is four numbers:
// the lines of one text come in a row and share its path, whose characters are kept once in a
// common buffer. Most texts of a model have a path of their own, so no lookup table is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QORL {

class position_index_t
{
public:
    struct line_t
    {
        std::uint32_t position;  ///< position at which the line begins
        std::uint32_t offset;    ///< character offset of the line within its text
        std::uint32_t line;      ///< line number within its text, from 1
        std::string path;        ///< document path of the text
    };

    /// Appends a record; throws std::logic_error when position is below the last record's.
    void add(std::uint32_t position, std::uint32_t offset, std::uint32_t line, const std::string& path);

    /// The last record whose position is <= the given one (the first record when the position
    /// precedes them all). Throws std::logic_error on an empty index.
    line_t find(std::uint32_t position) const;

    std::size_t size() const noexcept { return lines.size(); }
    bool empty() const noexcept { return lines.empty(); }

private:
    struct record_t
    {
        std::uint32_t position;
        std::uint32_t offset;
        std::uint32_t line;
        std::uint32_t path;  ///< index into pathStarts
    };

    std::string_view pathOf(std::uint32_t number) const noexcept;

    std::vector<record_t> lines;
    std::string pathText;                   ///< the characters of every kept path, end to end
    std::vector<std::uint32_t> pathStarts;  ///< where each kept path begins in pathText
};

}  // namespace QORL
