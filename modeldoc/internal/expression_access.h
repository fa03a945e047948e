// Node-level access for the library's own whole-tree walks (printing, copying, symbol sets).
//
// The walks run on explicit stacks of node pointers instead of handles, so they need to get
// from a handle to its node and back; nothing outside the library uses this.
#pragma once

#include <memory>

#include "modeldoc/expression.h"

namespace QORL::internal {

using expression_node = expression_t::expression_data;

struct expression_access
{
    static const expression_node* node(const expression_t& e) noexcept { return e.data.get(); }
    static expression_node* mutableNode(const expression_t& e) noexcept { return e.data.get(); }
    /// A new handle sharing the node (which must be owned by some handle).
    static expression_t handle(const expression_node* node)
    {
        return expression_t(node_ref<expression_node>(const_cast<expression_node*>(node)));
    }
    static expression_t make(kind_t kind, position_t position) { return expression_t::make(kind, position); }

    /// getSize on a node: the stored count for the n-ary kinds, the kind's fixed count otherwise.
    static std::uint32_t size(const expression_node& node) noexcept
    {
        int n = fixedOperandCount(node.kind);
        return n == VARIABLE_OPERANDS ? static_cast<std::uint32_t>(node.value()) : static_cast<std::uint32_t>(n);
    }
};

}  // namespace QORL::internal
