// The recorder of the symbols whose values are fixed before a model runs.
//
// Walked over a whole document once (Document::accept), it records every constant variable
// (global, template-local or structure of constants) and every constant value parameter of a
// template or instance that is neither a reference nor a double. The type checker later adds
// the bound variables of quantifiers. An expression is computable at compile time when every
// symbol it reads is recorded here or is a function (TypeChecker::isComputableAtCompileTime).
#pragma once

#include <set>

#include "modeldoc/instance.h"
#include "modeldoc/symbol.h"
#include "modeldoc/system_visitor.h"

namespace QORL {

class CompileTimeComputableValues : public SystemVisitor
{
public:
    /// Records the variable's symbol when its type is constant.
    void visitVariable(variable_t& variable) override;
    /// Records each constant, non-reference, non-double symbol of the parameter frame.
    void visitInstance(instance_t& instance) override;

    /// Records one symbol; recording it again changes nothing.
    void add(const symbol_t& symbol) { symbols.insert(symbol); }
    bool contains(const symbol_t& symbol) const { return symbols.count(symbol) != 0; }

private:
    std::set<symbol_t> symbols;  // ordered by symbol identity
};

}  // namespace QORL
