// The registry of named stages and the interned keys.
#include "pipeline/copy_filters.h"
#include "pipeline/delay_filter.h"
#include "pipeline/extrapolation_filters.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/priority_filter.h"
#include "pipeline/successor_filter.h"
#include "pipeline/transition_filter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using pipeline::Connectable;
using pipeline::FilterConfiguration;

// StageA and StageB add nothing to Connectable. They are two distinct types so that a dynamic_cast
// on a created object shows which factory made it.
class StageA : public Connectable
{};
class StageB : public Connectable
{};

std::unique_ptr<Connectable> makeA(FilterConfiguration*)
{
    return std::make_unique<StageA>();
}
std::unique_ptr<Connectable> makeB(FilterConfiguration*)
{
    return std::make_unique<StageB>();
}
std::shared_ptr<Connectable> makeShared(FilterConfiguration*)
{
    return std::make_shared<StageA>();
}

// A missing name and a name registered with a null factory look the same to the caller: create
// answers null in both cases, so its result has to be checked before use.
TEST(FilterConfiguration, UnregisteredAndNullFactoriesCreateNothing)
{
    FilterConfiguration registry;
    EXPECT_EQ(registry.create("no-such-filter"), nullptr);
    EXPECT_EQ(registry.lookupFactory("no-such-filter"), nullptr);
    registry.setFactory("null-filter", nullptr);
    EXPECT_EQ(registry.create("null-filter"), nullptr);
    EXPECT_EQ(registry.createShared("no-such-filter"), nullptr);
}

// An alias made before its target exists holds nothing, and registering the target later does not
// reach it: after setFactory("a", makeA), "a" creates a stage while "b" still gives null.
TEST(FilterConfiguration, AliasOfAnUnregisteredNameStaysNull)
{
    FilterConfiguration registry;
    registry.alias("b", "a");
    EXPECT_EQ(registry.create("a"), nullptr);
    EXPECT_EQ(registry.create("b"), nullptr);
    registry.setFactory("a", makeA);
    EXPECT_NE(registry.create("a"), nullptr);
    EXPECT_EQ(registry.create("b"), nullptr);
}

TEST(FilterConfiguration, AliasCopiesTheFactoryOfTheMoment)
{
    FilterConfiguration registry;
    registry.setFactory(pipeline::name::EXTRAPOLATION_FILTER, makeA);
    registry.alias(pipeline::name::ZARN_EXTRAPOLATION_FILTER, pipeline::name::EXTRAPOLATION_FILTER);
    // Replacing the target's factory after the alias was made tells a copy from a link: the alias
    // must still make a StageA while the name itself now makes a StageB.
    registry.setFactory(pipeline::name::EXTRAPOLATION_FILTER, makeB);
    auto zarn = registry.create(pipeline::name::ZARN_EXTRAPOLATION_FILTER);
    auto plain = registry.create(pipeline::name::EXTRAPOLATION_FILTER);
    EXPECT_NE(dynamic_cast<StageA*>(zarn.get()), nullptr);
    EXPECT_NE(dynamic_cast<StageB*>(plain.get()), nullptr);
}

TEST(FilterConfiguration, EveryCreateMakesANewObjectAndEqualTextFindsTheEntry)
{
    FilterConfiguration registry;
    registry.setFactory(pipeline::name::DELAY_FILTER, makeA);
    auto first = registry.create(pipeline::name::DELAY_FILTER);
    auto second = registry.create(pipeline::name::DELAY_FILTER);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both objects are still held here, so differing addresses prove two separate objects; had the
    // first been freed, the second could have reused its address.
    EXPECT_NE(first.get(), second.get());

    const std::string copy = "delay-filter";  // same text, another address
    // Guards the test itself: with equal addresses, the lookups below would pass even if the
    // registry compared pointers instead of text.
    ASSERT_NE(copy.c_str(), pipeline::name::DELAY_FILTER);
    EXPECT_EQ(registry.lookupFactory(copy.c_str()), &makeA);
    registry.remove(copy.c_str());
    EXPECT_EQ(registry.create(pipeline::name::DELAY_FILTER), nullptr);
}

// Shared and plain factories are kept apart under the same name: registering one kind leaves the
// other's create answering null. Setting a null shared factory takes the earlier one out of use.
TEST(FilterConfiguration, SharedFactoriesAreSeparate)
{
    FilterConfiguration registry;
    registry.setSharedFactory(pipeline::name::ZARN_STATE_SET, makeShared);
    EXPECT_NE(registry.createShared(pipeline::name::ZARN_STATE_SET), nullptr);
    EXPECT_EQ(registry.create(pipeline::name::ZARN_STATE_SET), nullptr);
    registry.setSharedFactory(pipeline::name::ZARN_STATE_SET, nullptr);
    EXPECT_EQ(registry.createShared(pipeline::name::ZARN_STATE_SET), nullptr);
}

TEST(PropertyKeys, AreDistinctInternedVerifierStrings)
{
    std::set<std::string> texts;
    std::set<const char*> pointers;
    for (const char* key : pipeline::key::all()) {
        // With start position 0, rfind can match only at the very beginning, so this is a prefix
        // test.
        EXPECT_EQ(std::string(key).rfind("verifier:", 0), 0u) << key;
        texts.insert(key);
        pointers.insert(key);
    }
    // Equal sizes mean that no text and no address occurs twice. Addresses matter because
    // receivers recognise a key by its pointer, so two keys sharing one could not be told apart.
    EXPECT_EQ(texts.size(), pipeline::key::all().size());
    EXPECT_EQ(pointers.size(), pipeline::key::all().size());
    EXPECT_STREQ(pipeline::key::STOP.name, "verifier:STOP");
    EXPECT_STREQ(pipeline::key::REACHEDSTATE.name, "verifier:REACHEDSTATE");
}

// Answers false for a name that creates nothing, since casting a null pointer gives null. A class
// derived from Stage also counts as a match, so a true answer does not prove the exact type.
template <typename Stage>
bool makes(FilterConfiguration& registry, const char* name)
{
    auto stage = registry.create(name);
    return dynamic_cast<Stage*>(stage.get()) != nullptr;
}

// No factory is set here, so every stage comes from what a newly constructed registry already
// holds.
TEST(FilterConfiguration, DefaultSuccessorStages)
{
    namespace n = pipeline::name;
    FilterConfiguration registry;
    EXPECT_TRUE(makes<pipeline::TransitionFilter>(registry, n::TRANSITION_FILTER));
    EXPECT_TRUE(makes<pipeline::TransitionFilter>(registry, n::TRANSITION_FILTER_LIVENESS));
    // The name is known to create a stage from the checks above, so false here means another type
    // and not a missing entry.
    EXPECT_FALSE(makes<pipeline::CSPTransitionFilter>(registry, n::TRANSITION_FILTER));
    EXPECT_TRUE(makes<pipeline::LazyCopyFilter>(registry, n::COPY_FILTER));
    EXPECT_TRUE(makes<pipeline::PriorityFilter>(registry, n::PRIORITY_FILTER));
    EXPECT_TRUE(makes<pipeline::QueryFilter>(registry, n::QUERY_FILTER));
    EXPECT_TRUE(makes<pipeline::CanonizeZoneFilter>(registry, n::CANONIZE_FILTER));
    EXPECT_TRUE(makes<pipeline::SuccessorFilter>(registry, n::SUCCESSOR_FILTER));
    EXPECT_TRUE(makes<pipeline::SuccessorFilter>(registry, n::SUCCESSOR_FILTER_LIVENESS));
    EXPECT_FALSE(makes<pipeline::BlockingSuccessorFilter>(registry, n::SUCCESSOR_FILTER_LIVENESS));
    EXPECT_TRUE(makes<pipeline::DelayFilter>(registry, n::DELAY_FILTER));
    for (const char* name :
         {n::EXTRAPOLATION_FILTER, n::ZARN_EXTRAPOLATION_FILTER, n::DIFFERENCE_EXTRAPOLATION_FILTER}) {
        EXPECT_TRUE(makes<pipeline::ExtrapolationFilter>(registry, name)) << name;
    }
    EXPECT_TRUE(makes<pipeline::LocalExtrapolationFilter>(registry, n::LOCAL_EXTRAPOLATION_FILTER));
    EXPECT_TRUE(makes<pipeline::LULocalExtrapolationFilter>(registry, n::LU_LOCAL_EXTRAPOLATION_FILTER));
}

}  // namespace
