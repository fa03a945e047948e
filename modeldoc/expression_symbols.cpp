// The symbol sets of an expression: what it designates as an lvalue, what it may write and
// what it reads. Calls of model functions contribute the sets recorded on the function's
// declaration record (function_t::changes and depends).
#include "modeldoc/declarations.h"
#include "modeldoc/expression.h"
#include "modeldoc/internal/expression_access.h"
#include "modeldoc/internal/walk_stack.h"

namespace QORL {

namespace {

using access = internal::expression_access;
using node_t = internal::expression_node;

/// Visits every node of the tree once (empty sub-expressions skipped) until visit answers
/// true; answers whether it did. Symbol sets do not depend on the order in which elements are
/// added, so the order is free.
template <class Visit>
bool forEachNodeUntil(const node_t* root, Visit visit)
{
    if (root == nullptr) return false;
    internal::walk_stack<const node_t*> stack;
    stack.push(root);
    while (!stack.empty()) {
        const node_t* n = stack.pop();
        if (visit(*n)) return true;
        for (const expression_t& child : n->sub)
            if (const node_t* c = access::node(child)) stack.push(c);
    }
    return false;
}

/// Visits every node of the tree once (empty sub-expressions skipped).
template <class Visit>
void forEachNode(const node_t* root, Visit visit)
{
    forEachNodeUntil(root, [&visit](const node_t& n) {
        visit(n);
        return false;
    });
}

/// The declaration record of the function a call designates, or null when the called
/// symbol is not a function with a record.
const function_t* calledFunction(const node_t& call)
{
    if (call.sub.empty()) return nullptr;
    symbol_t f = call.sub[0].findSymbol();
    if (f.empty() || f.getData() == nullptr) return nullptr;
    type_t t = f.getType();
    if (!t.is(FUNCTION) && !t.is(EXTERNAL_FUNCTION)) return nullptr;
    return static_cast<const function_t*>(f.getData());
}

}  // namespace

void expression_t::collectLvalueSymbols(std::set<symbol_t>& symbols) const
{
    // Both branches of a conditional are lvalues, so the walk may fork.
    internal::walk_stack<const node_t*> stack;
    if (data) stack.push(data.get());
    while (!stack.empty()) {
        const node_t* n = stack.pop();
        while (n != nullptr) {
            const node_t* next = nullptr;
            switch (n->kind) {
            case ARRAY:
            case PRE_INCREMENT:
            case PRE_DECREMENT:
            case DOT:
            case SYNC: next = n->sub.empty() ? nullptr : access::node(n->sub[0]); break;
            case IDENTIFIER: symbols.insert(n->symbol); break;
            case INLINE_IF:
                if (n->sub.size() > 2) {
                    if (const node_t* thenBranch = access::node(n->sub[1])) stack.push(thenBranch);
                    next = access::node(n->sub[2]);
                }
                break;
            case COMMA: next = n->sub.size() > 1 ? access::node(n->sub[1]) : nullptr; break;
            default:
                if (isAssignmentKind(n->kind)) next = n->sub.empty() ? nullptr : access::node(n->sub[0]);
                break;
            }
            n = next;
        }
    }
}

namespace {

/// Adds what node n itself writes (not its operands).
void collectWritesOfNode(const node_t& n, std::set<symbol_t>& symbols)
{
    switch (n.kind) {
    case POST_INCREMENT:
    case PRE_INCREMENT:
    case POST_DECREMENT:
    case PRE_DECREMENT:
        if (!n.sub.empty()) n.sub[0].collectLvalueSymbols(symbols);
        return;
    case CALL:
    case CALL_EXTERNAL: {
        const function_t* f = calledFunction(n);
        if (f == nullptr) return;
        symbols.insert(f->changes.begin(), f->changes.end());
        // Arguments passed to non-constant reference parameters are written too.
        type_t signature = f->uid.getType();
        std::uint32_t size = access::size(n);
        for (std::uint32_t i = 1; i < signature.getSize() && i < size && i < n.sub.size(); ++i) {
            type_t parameter = signature.get(i);
            if (parameter.is(REF) && !parameter.isConstant()) n.sub[i].collectLvalueSymbols(symbols);
        }
        return;
    }
    default:
        if (isAssignmentKind(n.kind) && !n.sub.empty()) n.sub[0].collectLvalueSymbols(symbols);
        return;
    }
}

}  // namespace

void expression_t::collectWrittenSymbols(std::set<symbol_t>& symbols) const
{
    forEachNode(data.get(), [&symbols](const node_t& n) { collectWritesOfNode(n, symbols); });
}

bool expression_t::changesAnyVariable() const
{
    // Stops at the first write: the type checker asks this of every link of a chain of
    // updates, which would cost the square of the chain's length if each walk went on.
    std::set<symbol_t> written;
    return forEachNodeUntil(data.get(), [&written](const node_t& n) {
        collectWritesOfNode(n, written);
        return !written.empty();
    });
}

void expression_t::collectReadSymbols(std::set<symbol_t>& symbols, bool randomMarker) const
{
    if (data && randomMarker && isRandomKind(data->kind)) symbols.insert(symbol_t());  // marks a random draw at the top
    forEachNode(data.get(), [&symbols](const node_t& n) {
        if (n.kind == IDENTIFIER) {
            symbols.insert(n.symbol);
        } else if (n.kind == CALL) {
            if (const function_t* f = calledFunction(n)) symbols.insert(f->depends.begin(), f->depends.end());
        }
    });
}

}  // namespace QORL
