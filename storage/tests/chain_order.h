// A check of the order the combined store keeps in its chains, for the tests that drive it.
#pragma once

#include "storage/css.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace storage_testing {

// Where css breaks the order of its chains, empty when it keeps it: the nodes of one discrete
// part are neighbours in their chain, exactly those followed by a node of their part carry
// partGoesOn, and the chains hold every stored node.
inline std::string chainOrderFault(const storage::CSS& css)
{
    size_t seen = 0;
    const base::HashTable& table = css.getTable();
    for (size_t b = 0; b < table.bucketCount(); ++b) {
        std::set<std::pair<uint64_t, uint64_t>> ended;
        for (const base::HashTable::Node* at = table.bucket(b); at != nullptr; at = at->next) {
            const auto* node = static_cast<const storage::CSS::Node*>(at);
            const auto* next = static_cast<const storage::CSS::Node*>(at->next);
            const std::pair<uint64_t, uint64_t> part{node->locationHandle, node->integerHandle};
            if (ended.count(part) != 0) {
                return "a part's nodes apart in bucket " + std::to_string(b);
            }
            const bool goesOn = next != nullptr && next->hash == node->hash &&
                                next->locationHandle == node->locationHandle &&
                                next->integerHandle == node->integerHandle;
            if (node->partGoesOn() != goesOn) {
                return "a wrong partGoesOn bit in bucket " + std::to_string(b);
            }
            if (!goesOn) {
                ended.insert(part);
            }
            ++seen;
        }
    }
    if (seen != css.size()) {
        return std::to_string(seen) + " nodes in the chains of a store of " + std::to_string(css.size());
    }
    return {};
}

}  // namespace storage_testing
