// A search of an expression tree on an explicit stack, so that trees of any depth are safe.
#pragma once

#include <utility>
#include <vector>

#include "modeldoc/expression.h"

namespace QORL::internal {

/// Whether a node of the tree matches; the walk enters the operands of the nodes for which
/// descend answers true. Empty nodes are skipped.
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

}  // namespace QORL::internal
