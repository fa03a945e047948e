// The registry of named stage factories.
#include "pipeline/filter_configuration.h"

#include "pipeline/copy_filters.h"
#include "pipeline/delay_filter.h"
#include "pipeline/expansion_filter.h"
#include "pipeline/extrapolation_filters.h"
#include "pipeline/filter_names.h"
#include "pipeline/priority_filter.h"
#include "pipeline/reachability_filter.h"
#include "pipeline/successor.h"
#include "pipeline/successor_filter.h"
#include "pipeline/trace_store_filter.h"
#include "pipeline/transition_filter.h"

namespace pipeline {

// The default stages, in this order: extrapolation-filter,
// zarn-extrapolation-filter (alias), difference-extrapolation-filter,
// local-extrapolation-filter, lu-local-extrapolation-filter, delay-filter, successor-filter,
// successor-filter-liveness, transition-filter, transition-filter-liveness,
// tracestore-filter, copy-filter, priority-filter, query-filter, expansion-filter,
// canonize-filter, reachability-filter. The order matters only for the alias, which copies
// the factory of the moment.
FilterConfiguration::FilterConfiguration()
{
    setFactory(name::EXTRAPOLATION_FILTER, ExtrapolationFilter::create);
    // The alias needs the line above to have run: it copies that factory now, and replacing
    // extrapolation-filter later leaves this name with the old one.
    alias(name::ZARN_EXTRAPOLATION_FILTER, name::EXTRAPOLATION_FILTER);
    setFactory(name::DIFFERENCE_EXTRAPOLATION_FILTER, ExtrapolationFilter::create);
    setFactory(name::LOCAL_EXTRAPOLATION_FILTER, LocalExtrapolationFilter::create);
    setFactory(name::LU_LOCAL_EXTRAPOLATION_FILTER, LULocalExtrapolationFilter::create);
    setFactory(name::DELAY_FILTER, DelayFilter::create);
    setFactory(name::SUCCESSOR_FILTER, SuccessorFilter::create);
    // Two names share one factory but hold separate entries, so either can be replaced without
    // touching the other.
    setFactory(name::SUCCESSOR_FILTER_LIVENESS, SuccessorFilter::create);
    setFactory(name::TRANSITION_FILTER, TransitionFilter::create);
    setFactory(name::TRANSITION_FILTER_LIVENESS, TransitionFilter::create);
    setFactory(name::TRACESTORE_FILTER, TraceStoreFilter<Successor>::create);
    setFactory(name::COPY_FILTER, LazyCopyFilter::create);
    setFactory(name::PRIORITY_FILTER, PriorityFilter::create);
    setFactory(name::QUERY_FILTER, QueryFilter::create);
    setFactory(name::EXPANSION_FILTER, ExpansionFilter::create);
    setFactory(name::CANONIZE_FILTER, CanonizeZoneFilter::create);
    setFactory(name::REACHABILITY_FILTER, ReachabilityFilter::create);
}

// Passes the registry itself to the factory, so a compound stage such as ExpansionFilter can
// create its parts from it by name, using whatever is registered at that moment. An unknown name
// and a null entry both give null.
std::unique_ptr<Connectable> FilterConfiguration::create(const char* name)
{
    Factory factory = lookupFactory(name);
    return factory != nullptr ? factory(this) : nullptr;
}

// Looks only among the shared factories; a name registered with setFactory alone gives null here.
// Whether two calls return the same object is up to the factory.
std::shared_ptr<Connectable> FilterConfiguration::createShared(const char* name)
{
    auto it = sharedFactories.find(name);
    if (it == sharedFactories.end() || it->second == nullptr) return nullptr;
    return it->second(this);
}

FilterConfiguration::Factory FilterConfiguration::lookupFactory(const char* name) const
{
    auto it = factories.find(name);
    return it != factories.end() ? it->second : nullptr;
}

void FilterConfiguration::setFactory(const char* name, Factory factory)
{
    // A second registration under the same name replaces the first; stages already created are
    // unaffected.
    factories.insert_or_assign(name, factory);
}

void FilterConfiguration::alias(const char* name, const char* other)
{
    // If other is absent, try_emplace registers it with a null factory and name gets null too, so
    // create answers null for both. If it exists, its entry is left as it is and only the pointer
    // is copied.
    Factory factory = factories.try_emplace(other, nullptr).first->second;
    setFactory(name, factory);
}

void FilterConfiguration::remove(const char* name)
{
    // Removing an absent name does nothing. An alias made from this name keeps working, since it
    // holds its own copy of the factory.
    factories.erase(name);
}

void FilterConfiguration::setSharedFactory(const char* name, SharedFactory factory)
{
    sharedFactories.insert_or_assign(name, factory);
}

}  // namespace pipeline
