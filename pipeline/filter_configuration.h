// FilterConfiguration: the registry of named stage factories. A compound asks it for
// "transition-filter" or "passed-waiting-list" and gets whatever the current configuration
// provides, so the model checker changes a search by registering other factories under the
// same names before the root is built.
//
// The maps are ordered by strcmp and keep the name pointer they are given (names come from
// pipeline/filter_names.h and outlive the registry); lookups compare by content.
//
// The registry also carries the search context: what the search it is configured for runs
// on, so that a factory reads the options and the system of its own search, whichever
// search was prepared last.
#pragma once

#include "base/options.h"
#include "model/symbolic_state.h"
#include "pipeline/stage.h"

#include <cstring>
#include <map>
#include <memory>

class System;
class Variable;

namespace pipeline {

// The options and the system of a search and the cost function of its states, as the model
// checker prepared them.
struct SearchContext
{
    Options options;
    System* system = nullptr;
    SymbolicState::CostFunction cost = nullptr;
};

class FilterConfiguration
{
public:
    // A new stage (the caller owns it) or null; given this registry so that a compound can
    // create its own elements from it.
    using Factory = std::unique_ptr<Connectable> (*)(FilterConfiguration*);
    using SharedFactory = std::shared_ptr<Connectable> (*)(FilterConfiguration*);

    // Registers the default stages.
    FilterConfiguration();

    // A fresh stage from the name's factory; null when the name is absent or its factory is.
    std::unique_ptr<Connectable> create(const char* name);
    // The same on the shared factories.
    std::shared_ptr<Connectable> createShared(const char* name);
    // The factory registered under the name, not called; null when absent.
    Factory lookupFactory(const char* name) const;
    // Inserts the name or replaces its factory.
    void setFactory(const char* name, Factory factory);
    // Gives name the factory that other has now (inserting other with a null factory when
    // absent); a later change of other does not follow.
    void alias(const char* name, const char* other);
    void remove(const char* name);
    void setSharedFactory(const char* name, SharedFactory factory);

    // The context of the search this registry makes stages for; the default record until
    // the owner fills it.
    SearchContext& searchContext() { return context; }
    const SearchContext& searchContext() const { return context; }

private:
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    std::map<const char*, Factory, NameLess> factories;
    std::map<const char*, SharedFactory, NameLess> sharedFactories;
    SearchContext context;
};

// The stage the registry made, as a T; null (the stage deleted) when it is not one.
template <typename T>
std::unique_ptr<T> stageAs(std::unique_ptr<Connectable> made)
{
    auto* typed = dynamic_cast<T*>(made.get());
    if (typed == nullptr) return nullptr;
    made.release();
    return std::unique_ptr<T>(typed);
}

}  // namespace pipeline
