// The keyword table of the modelling and query languages.
//
// An identifier is a keyword in a syntax mode when its entry's flags share a bit with the mode
// (1 old model syntax, 2 new model syntax, 4 queries) and the entry is not disabled. The table
// is built during program start-up and never changes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QORL {

struct Keyword
{
    enum Flags : std::uint32_t {
        OLD_SYNTAX = 1,
        NEW_SYNTAX = 2,
        QUERY = 4,
        STRATEGY = 0x10,  ///< the strategy and game query keywords; nothing consults it
        DISABLED = 0x20,  ///< never recognised by the scanner
    };

    std::int32_t token;  ///< the grammar's token code
    std::uint32_t flags;
};

/// The entry of the name, or null.
const Keyword* findKeyword(const char* name, std::size_t length);

/// Whether the name is in the table with flags that share a bit with mode (disabled entries
/// included). The XML reader uses it to reject names.
bool isKeyword(const char* name, std::size_t length, std::uint32_t mode);

}  // namespace QORL
