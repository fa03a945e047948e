// Searches of expression trees on an explicit stack, so that trees of any depth are safe: a
// sum of 100,000 terms is a chain 100,000 nodes deep.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "modeldoc/expression.h"

namespace QORL {

/// Whether a node of the tree (the root included) matches; the walk enters the operands of the
/// nodes for which descend answers true. Empty nodes are skipped. Any search order gives the
/// same answer, so the order is unspecified.
template <class Match, class Descend>
bool anyNode(const expression_t& root, Match match, Descend descend)
{
    std::vector<expression_t> pending{root};
    while (!pending.empty()) {
        const expression_t e = std::move(pending.back());
        pending.pop_back();
        if (e.empty()) continue;
        if (match(e)) return true;
        if (descend(e))
            for (std::uint32_t i = 0; i < e.getSize(); ++i) pending.push_back(e[i]);
    }
    return false;
}

/// Whether a node of the whole tree (the root included) matches.
template <class Match>
bool anyNode(const expression_t& root, Match match)
{
    return anyNode(root, match, [](const expression_t&) { return true; });
}

}  // namespace QORL
