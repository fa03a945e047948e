// Deep copies of type trees: renaming scalar-set marks and substituting template parameters.
#include "modeldoc/type.h"

namespace QORL {

// Copies type trees recursively, children first, so each non-null node gets a new node of the same
// kind and position. One walk changes the names of labels, the other the carried expressions; null
// types stay null.
type_t type_t::rename(const std::string& from, const std::string& to) const
{
    if (!data) return type_t();
    std::vector<child_t> children;
    children.reserve(data->children->size());
    for (const child_t& c : *data->children) children.push_back(child_t{c.label, c.child.rename(from, to)});
    // Only a LABEL's own name changes: a struct field or parameter called the same keeps its
    // label.
    if (data->kind == LABEL && !children.empty() && children[0].label.str() == from) children[0].label = to;
    type_t copy = make(data->kind, data->position, std::move(children));
    copy.data->expr = data->expr;
    return copy;
}

type_t type_t::subst(const symbol_t& symbol, const expression_t& expression) const
{
    if (!data) return type_t();
    std::vector<child_t> children;
    children.reserve(data->children->size());
    for (const child_t& c : *data->children) children.push_back(child_t{c.label, c.child.subst(symbol, expression)});
    type_t copy = make(data->kind, data->position, std::move(children));
    // Nodes without an expression, such as a plain int, skip the substitution.
    copy.data->expr = data->expr.empty() ? data->expr : data->expr.subst(symbol, expression);
    return copy;
}

}  // namespace QORL
