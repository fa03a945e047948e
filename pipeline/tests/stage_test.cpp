// The stage framework: compound forwarding and ownership, the observable filter, adapters
// for callables, the buffer interface and the fork.
#include "pipeline/compound_filter.h"
#include "pipeline/observable_filter.h"
#include "pipeline/stage.h"
#include "pipeline/tests/test_stages.h"
#include "pipeline/while_filter.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

using pipeline_testing::CollectingSink;
using pipeline_testing::LoggingStage;
using Log = std::vector<std::string>;

// The log is held by reference through the stages, so it must outlive the compound; the tests
// declare it outside the compound's scope to read the deletions afterwards.
class ThreeStageCompound : public pipeline::CompoundFilter<int, int>
{
public:
    explicit ThreeStageCompound(Log& log, int count = 3)
    {
        // Three names bound count to 0 through 3; a larger count would read past the array.
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < count; ++i) add(std::make_unique<LoggingStage>(names[i], log));
    }
    // Needs a connected sink, as it goes straight to next; the compound tests call only
    // setProperty, init and finish, so they connect none.
    bool put(int* item) override { return next->put(item); }
};

const char unknownKey[] = "verifier:NOT_A_KEY";

TEST(CompoundFilter, ForwardsEveryOperationToAllElementsNewestFirstAndDeletesEachOnce)
{
    Log log;
    {
        ThreeStageCompound compound(log);
        compound.setProperty(unknownKey, nullptr);
        compound.init();
        compound.finish();
        // Elements were added a, b, c, so c comes first, and each operation reaches all three
        // before the next one starts.
        EXPECT_EQ(log, (Log{"c.set verifier:NOT_A_KEY", "b.set verifier:NOT_A_KEY", "a.set verifier:NOT_A_KEY",
                            "c.init", "b.init", "a.init", "c.finish", "b.finish", "a.finish"}));
        // Leaves only the destructor's entries for the check after the scope.
        log.clear();
    }
    EXPECT_EQ(log, (Log{"c.delete", "b.delete", "a.delete"}));
}

TEST(CompoundFilter, WithoutElementsDoesNothing)
{
    Log log;
    {
        ThreeStageCompound compound(log, 0);
        compound.setProperty(unknownKey, nullptr);
        compound.init();
        compound.finish();
    }
    EXPECT_TRUE(log.empty());
}

// Vetoes items whose value is zero and inverts the downstream answer, so both hooks leave a
// visible trace in the result of put.
class Vetoing : public pipeline::ObservableFilter<int>::Observer
{
public:
    bool beforePut(int* item) override { return *item != 0; }
    bool afterPut(bool result) override
    {
        ++afterCalls;
        return !result;
    }
    int afterCalls = 0;
};

TEST(ObservableFilter, DefaultObserverPassesThroughAndAnswersDownstream)
{
    pipeline::ObservableFilter<int> filter;
    pipeline::ObservableFilter<int>::Observer defaults;
    CollectingSink<int> sink;
    filter.connect(&sink);
    filter.setObserver(&defaults);
    int item = 4;
    EXPECT_TRUE(filter.put(&item));
    sink.accept = false;
    EXPECT_FALSE(filter.put(&item));
    // The sink records an item even when it rejects it, hence two.
    EXPECT_EQ(sink.items.size(), 2u);
}

TEST(ObservableFilter, ObserverVetoesBeforeAndRewritesAfter)
{
    pipeline::ObservableFilter<int> filter;
    Vetoing observer;
    CollectingSink<int> sink;
    filter.connect(&sink);
    filter.setObserver(&observer);
    int zero = 0;
    int one = 1;
    // A veto answers false without running afterPut; had the observer's inversion run on that
    // false, the answer would be true.
    EXPECT_FALSE(filter.put(&zero));
    EXPECT_TRUE(sink.items.empty());
    EXPECT_EQ(observer.afterCalls, 0);
    EXPECT_FALSE(filter.put(&one));  // downstream accepted; the observer inverts it
    EXPECT_EQ(sink.items.size(), 1u);
}

// A callable that counts its live copies.
struct Counted
{
    // Points at the test's counter, which must outlive every copy.
    int* live;
    explicit Counted(int* live) : live(live) { ++*live; }
    Counted(const Counted& o) : live(o.live) { ++*live; }
    // A move counts up too, because the moved-from object still runs its destructor and counts
    // down.
    Counted(Counted&& o) noexcept : live(o.live) { ++*live; }
    ~Counted() { --*live; }
    bool operator()(int* item) const { return *item > 0; }
};

class PassThrough : public pipeline::AbstractFilter<int, int>
{
public:
    bool put(int* item) override { return next->put(item); }
};

TEST(Generator, ConnectingToCallablesKeepsOnlyTheLatestAdapter)
{
    int live = 0;
    {
        PassThrough filter;
        filter.connectFunction(Counted(&live));
        filter.connectFunction(Counted(&live));
        // The second connection must destroy the first adapter along with its callable; if both
        // were kept, the count would be 2.
        EXPECT_EQ(live, 1);
        int positive = 3;
        int negative = -3;
        EXPECT_TRUE(filter.put(&positive));
        EXPECT_FALSE(filter.put(&negative));
    }
    // Destroying the filter frees the last adapter, so no copy remains.
    EXPECT_EQ(live, 0);
}

TEST(Generator, ConnectThroughTheGeneratorPartSetsNext)
{
    PassThrough filter;
    CollectingSink<int> sink;
    // Connecting through the base reference must set the same next that put reads in the derived
    // class.
    pipeline::Generator<int>& generator = filter;
    generator.connect(&sink);
    int item = 1;
    EXPECT_TRUE(filter.put(&item));
    EXPECT_EQ(sink.items, std::vector<int*>{&item});
}

// A first-in, first-out queue that stores values, so the caller's item need not outlive put.
class Queue : public pipeline::Buffer<int, int>
{
public:
    bool put(int* item) override
    {
        items.push_back(*item);
        return true;
    }
    bool take(int& out) override
    {
        // An empty queue leaves out untouched; the test checks this with the 7 it starts from.
        if (items.empty()) return false;
        out = items.front();
        items.pop_front();
        return true;
    }
    int64_t size() override { return static_cast<int64_t>(items.size()); }

private:
    std::deque<int> items;
};

TEST(Buffer, SharesOneConnectableAndTakesWhatWasPut)
{
    Queue queue;
    pipeline::Sink<int>& sink = queue;
    pipeline::Source<int>& source = queue;
    // The addresses match only if Sink and Source share a single Connectable base; two separate
    // base subobjects would have different addresses.
    EXPECT_EQ(static_cast<pipeline::Connectable*>(&sink), static_cast<pipeline::Connectable*>(&source));
    int out = 7;
    EXPECT_EQ(queue.size(), 0);
    EXPECT_FALSE(source.take(out));
    EXPECT_EQ(out, 7);
    int item = 5;
    sink.put(&item);
    EXPECT_EQ(queue.size(), 1);
    EXPECT_TRUE(source.take(out));
    EXPECT_EQ(out, 5);
}

// Each sink sees the same item in connection order; the first rejection ends the put.
TEST(While, OffersTheItemToEverySinkUntilOneRejects)
{
    struct Case
    {
        std::vector<bool> accepts;
        bool answer;
        // Counts the sinks that see the item, including the one that rejects it: accepts {true,
        // false, true} gives 2.
        size_t called;
    };
    const Case cases[] = {
        {{}, true, 0}, {{true, true, true}, true, 3}, {{false, true, true}, false, 1}, {{true, false, true}, false, 2}};
    for (const Case& c : cases) {
        pipeline::While<int> fork;
        std::deque<CollectingSink<int>> sinks(c.accepts.size());
        for (size_t i = 0; i < sinks.size(); ++i) {
            sinks[i].accept = c.accepts[i];
            fork.connect(&sinks[i]);
        }
        int item = 3;
        EXPECT_EQ(fork.put(&item), c.answer);
        for (size_t i = 0; i < sinks.size(); ++i) {
            // Compares pointers, so each sink reached must have received the very same item, once,
            // and those after the rejection nothing.
            EXPECT_EQ(sinks[i].items, i < c.called ? std::vector<int*>{&item} : std::vector<int*>{}) << "sink " << i;
        }
        // Without sinks the fork accepts and calls nobody.
        fork.disconnectAll();
        EXPECT_TRUE(fork.put(&item));
        size_t calls = 0;
        for (const CollectingSink<int>& sink : sinks) calls += sink.items.size();
        // The total must not have grown through the second put: for {true, false, true} it stays 1
        // + 1 + 0 = 2.
        EXPECT_EQ(calls, c.called);
    }
}

}  // namespace
