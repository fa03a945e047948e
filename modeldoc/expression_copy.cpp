// Expression copies: the shallow clone, substitution of an expression for a symbol, and the
// four deep copies (keeping, replacing, re-resolving or mapping symbols). All walks use explicit stacks.
#include "modeldoc/expression.h"
#include "modeldoc/internal/expression_access.h"
#include "modeldoc/internal/walk_stack.h"

namespace QORL {

namespace {

using access = internal::expression_access;
using node_t = internal::expression_node;

/// A new node with the source's kind, position, value slot, type and the given symbol; its
/// sub-expression vector is reserved but empty.
expression_t copyNode(const node_t& src, symbol_t symbol)
{
    expression_t e = access::make(src.kind, src.position);
    node_t* dst = access::mutableNode(e);
    dst->slot = src.slot;
    dst->type = src.type;
    dst->symbol = std::move(symbol);
    dst->sub.reserve(src.sub.size());
    return e;
}

/// Copies every node of the tree; mapSymbol gives each new node's symbol from the old one.
template <class MapSymbol>
expression_t deepCopy(const expression_t& root, MapSymbol mapSymbol)
{
    const node_t* rootNode = access::node(root);
    if (rootNode == nullptr) return expression_t();
    struct pending_t
    {
        const node_t* src;
        node_t* dst;
        std::uint32_t next;
    };
    expression_t result = copyNode(*rootNode, mapSymbol(rootNode->symbol));
    internal::walk_stack<pending_t> stack;
    stack.push({rootNode, access::mutableNode(result), 0});
    while (!stack.empty()) {
        pending_t& top = stack.top();
        if (top.next == top.src->sub.size()) {
            stack.pop();
            continue;
        }
        const node_t* child = access::node(top.src->sub[top.next++]);
        if (child == nullptr) {
            top.dst->sub.emplace_back();
            continue;
        }
        expression_t copy = copyNode(*child, mapSymbol(child->symbol));
        node_t* copyNodePtr = access::mutableNode(copy);
        top.dst->sub.push_back(std::move(copy));
        stack.push({child, copyNodePtr, 0});  // may move the stack: `top` is not used after this
    }
    return result;
}

}  // namespace

expression_t expression_t::clone() const
{
    assert(data);
    expression_t e = copyNode(*data, data->symbol);
    e.data->sub = data->sub;
    return e;
}

expression_t expression_t::subst(const symbol_t& symbol, const expression_t& replacement) const
{
    auto replaces = [&symbol](const node_t& n) { return n.kind == IDENTIFIER && n.symbol == symbol; };
    if (!data) return *this;
    if (replaces(*data)) return replacement;
    if (getSize() == 0) return *this;

    // Every inner node on the way is cloned; its clone's sub-expressions start as the shared
    // originals and are replaced one by one.
    expression_t result = clone();
    internal::walk_stack<node_t*> stack;
    stack.push(result.data.get());
    while (!stack.empty()) {
        node_t* copy = stack.pop();
        for (expression_t& child : copy->sub) {
            const node_t* c = child.data.get();
            if (c == nullptr) continue;
            if (replaces(*c)) {
                child = replacement;
            } else if (access::size(*c) > 0) {
                child = child.clone();
                stack.push(child.data.get());
            }
        }
    }
    return result;
}

expression_t expression_t::cloneDeep() const
{
    return deepCopy(*this, [](const symbol_t& s) { return s; });
}

expression_t expression_t::cloneDeepReplacing(const symbol_t& from, const symbol_t& to) const
{
    return deepCopy(*this, [&](const symbol_t& s) { return s == from ? to : s; });
}

expression_t expression_t::cloneDeepResolving(const frame_t& frame, const frame_t& fallback) const
{
    return deepCopy(*this, [&](const symbol_t& s) {
        symbol_t found;
        if (s.empty()) return found;
        if (!frame.empty() && frame.resolve(s.getName(), found)) return found;
        if (!fallback.empty() && fallback.resolve(s.getName(), found)) return found;
        return symbol_t();
    });
}

expression_t expression_t::cloneDeepMapping(const std::map<symbol_t, symbol_t>& replacements) const
{
    return deepCopy(*this, [&](const symbol_t& s) {
        const auto found = replacements.find(s);
        return found == replacements.end() ? s : found->second;
    });
}

}  // namespace QORL
