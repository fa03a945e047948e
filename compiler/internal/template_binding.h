// Binding of a quantifier's variable to the dynamic template it ranges over, for as long as
// the quantifier's body is compiled: pushed on construction, popped on every exit (errors
// included), and the name's entry erased once its stack is empty.
#pragma once

#include "compiler/compiler.h"

#include <memory>
#include <string>
#include <utility>

namespace compiler_internal {

class TemplateBindingScope
{
public:
    TemplateBindingScope(Compiler& compiler, std::string name, std::shared_ptr<Variable> loopVariable,
                         QORL::template_t* dynamicTemplate)
        : bindings(compiler.templateBindings), name(std::move(name))
    {
        bindings[this->name].emplace_back(std::move(loopVariable), dynamicTemplate);
    }
    ~TemplateBindingScope()
    {
        const auto entry = bindings.find(name);
        entry->second.pop_back();
        if (entry->second.empty()) {
            bindings.erase(entry);
        }
    }
    TemplateBindingScope(const TemplateBindingScope&) = delete;
    TemplateBindingScope& operator=(const TemplateBindingScope&) = delete;

private:
    decltype(Compiler::templateBindings)& bindings;
    std::string name;
};

}  // namespace compiler_internal
