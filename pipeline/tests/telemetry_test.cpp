// Telemetry: providers attach to collectors, entries are found by name, and leaving a
// collector removes exactly the provider's entries.
#include "pipeline/telemetry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using pipeline::DefaultTelemetryCollector;
using pipeline::TelemetryEntry;

class Provider : public pipeline::AbstractTelemetryProvider
{
public:
    explicit Provider(int64_t load) : load(load) {}
    // Joining comes before adding, and it also takes this provider's entries out of the collector
    // it was in. With null the provider only leaves, and no entries are added.
    void attach(pipeline::TelemetryCollector* c)
    {
        setCollector(c);
        if (c == nullptr) return;
        c->add(TelemetryEntry{1, this, "Passed/Waiting set", "Size", "states", 0x0100});
        c->add(TelemetryEntry{2, this, "Passed/Waiting set", "Load", "states", 0x0100});
    }
    // Id 2 is the one given to the "Load" entry above; other ids read as 0.
    int64_t getTelemetry(int32_t id) override { return id == 2 ? load : 0; }
    int64_t load;
};

TEST(Telemetry, FindGivesTheFirstLoadUntilItsProviderIsGone)
{
    auto collector = std::make_shared<DefaultTelemetryCollector>();
    EXPECT_EQ(collector->find("Load"), nullptr);
    // Held by pointer so that the test can destroy it while the second provider is still attached.
    auto first = std::make_unique<Provider>(10);
    Provider second(20);
    first->attach(collector.get());
    second.attach(collector.get());
    const TelemetryEntry* load = collector->find("Load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->provider, first.get());
    EXPECT_EQ(load->provider->getTelemetry(load->id), 10);
    EXPECT_EQ(load->flags, 0x0100);

    first.reset();
    EXPECT_EQ(collector->size(), 2u);
    // Looked up again because the earlier pointer referred to an entry that went with its
    // provider. Of the four entries, the second provider's two remain.
    load = collector->find("Load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->provider, &second);
    EXPECT_EQ(load->provider->getTelemetry(load->id), 20);
}

TEST(Telemetry, FoundEntryStaysValidWhileOthersAreAdded)
{
    auto collector = std::make_shared<DefaultTelemetryCollector>();
    Provider provider(1);
    provider.attach(collector.get());
    const TelemetryEntry* load = collector->find("Load");
    // None of these is named "Load", so find must return the very same address. Storage that moves
    // its elements as it grows would break this.
    for (int i = 0; i < 100; ++i) collector->add(TelemetryEntry{i, nullptr, "g", "n", "u", 0});
    EXPECT_EQ(collector->find("Load"), load);
    EXPECT_EQ(load->name, "Load");
}

TEST(Telemetry, MovingAProviderLeavesNoEntryInTheFirstCollector)
{
    auto one = std::make_shared<DefaultTelemetryCollector>();
    auto two = std::make_shared<DefaultTelemetryCollector>();
    Provider other(5);
    other.attach(one.get());
    Provider moving(7);
    moving.attach(one.get());
    moving.attach(two.get());
    // Four entries were here before the move; only the two of the other provider stay.
    EXPECT_EQ(one->size(), 2u);
    EXPECT_EQ(one->find("Load")->provider, &other);
    EXPECT_EQ(two->size(), 2u);
    EXPECT_EQ(two->find("Load")->provider, &moving);
}

TEST(Telemetry, ProviderKeepsItsCollectorAlive)
{
    std::weak_ptr<DefaultTelemetryCollector> watch;
    {
        Provider provider(3);
        {
            auto collector = std::make_shared<DefaultTelemetryCollector>();
            watch = collector;
            provider.attach(collector.get());
        }
        // The local shared_ptr is gone, so the provider holds the last reference. Detaching with
        // null drops it and destroys the collector.
        EXPECT_FALSE(watch.expired());
        provider.attach(nullptr);
        EXPECT_TRUE(watch.expired());
    }
}

TEST(Telemetry, CollectorWithoutSharedOwnerIsRefusedAndNothingChanges)
{
    auto owned = std::make_shared<DefaultTelemetryCollector>();
    DefaultTelemetryCollector unowned;
    Provider provider(3);
    provider.attach(owned.get());
    // A collector on the stack has no shared_ptr owner to share, hence bad_weak_ptr. The throw has
    // to come before the provider leaves its old collector, which therefore keeps both entries.
    EXPECT_THROW(provider.setCollector(&unowned), std::bad_weak_ptr);
    EXPECT_EQ(owned->size(), 2u);
}

}  // namespace
