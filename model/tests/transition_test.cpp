// Transitions: interning (one canonical array per edge sequence, surviving table growth and
// renewed after clearing), comparison, controllability and the text.
#include "edge_testing.h"
#include "system_fixture.h"

#include "model/transition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace {

using model_testing::makeEdge;

class TransitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Transition::clearInterned();
        e1 = makeEdge(h.a, h.bLocation, 0);
        e2 = makeEdge(h.c, h.c, 0);
        e1->setProcess(h.p.get());
        e2->setProcess(h.q.get());
    }
    void TearDown() override { Transition::clearInterned(); }

    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    std::shared_ptr<Edge> e1;
    std::shared_ptr<Edge> e2;
};

TEST_F(TransitionTest, EqualSequencesInternToOneArray)
{
    Edge* first[] = {e1.get(), e2.get(), nullptr};
    Edge* second[] = {e1.get(), e2.get(), nullptr};
    const Transition a = Transition::intern(Transition(first));
    const Transition b = Transition::intern(Transition(second));
    EXPECT_EQ(a.edges, b.edges);
    EXPECT_NE(a.edges, first);
    EXPECT_EQ(Transition::intern(a).edges, a.edges);
    EXPECT_EQ(Transition::internTable().size(), 1u);

    // The canonical array is a copy: the temporary may change afterwards.
    first[0] = e2.get();
    EXPECT_EQ(a.edges[0], e1.get());
    EXPECT_EQ(a.size(), 3u);

    Edge* reversed[] = {e2.get(), e1.get(), nullptr};
    const Transition r = Transition::intern(Transition(reversed));
    EXPECT_NE(r.edges, a.edges);
    EXPECT_FALSE(r == a);
}

TEST_F(TransitionTest, EmptyTransition)
{
    Edge* none[] = {nullptr};
    const Transition empty(none);
    EXPECT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty.isControllable());
    std::ostringstream text;
    text << empty;
    EXPECT_EQ(text.str(), "");
    Edge* other[] = {nullptr};
    EXPECT_EQ(Transition::intern(empty).edges, Transition::intern(Transition(other)).edges);
}

TEST_F(TransitionTest, ClearingRenewsTheNodes)
{
    Edge* sequence[] = {e1.get(), nullptr};
    Transition::intern(Transition(sequence));
    EXPECT_EQ(Transition::internTable().size(), 1u);
    Transition::clearInterned();
    EXPECT_EQ(Transition::internTable().size(), 0u);
    const Transition again = Transition::intern(Transition(sequence));
    EXPECT_EQ(Transition::internTable().size(), 1u);
    EXPECT_EQ(again.edges[0], e1.get());
    EXPECT_EQ(again.edges[1], nullptr);
}

// Enough transitions to double the table several times: each still finds its own array.
TEST_F(TransitionTest, LookupsSurviveTableGrowth)
{
    // Fake edge addresses are only hashed and compared, never followed.
    std::vector<Edge> storage(2);
    const size_t count = 40000;
    std::vector<const void*> canonical;
    for (size_t i = 0; i < count; ++i) {
        Edge* sequence[] = {&storage[0] + (i % 2), reinterpret_cast<Edge*>(0x1000 + 8 * i), nullptr};
        canonical.push_back(Transition::intern(Transition(sequence)).edges);
    }
    EXPECT_EQ(Transition::internTable().size(), count);
    EXPECT_GT(Transition::internTable().bucketCount(), 4096u);
    for (size_t i = 0; i < count; ++i) {
        Edge* sequence[] = {&storage[0] + (i % 2), reinterpret_cast<Edge*>(0x1000 + 8 * i), nullptr};
        ASSERT_EQ(Transition::intern(Transition(sequence)).edges, canonical[i]) << i;
    }
    EXPECT_EQ(Transition::internTable().size(), count);
}

// Sequences of up to three edges over many fake edges, interned in random order, some many
// times and with the table cleared midway: each answer holds exactly the sequence asked for,
// equal sequences share an array until the clearing and different ones never do (the arrays
// of short sequences come mostly from the cache of recent ones, whose slots collide here).
TEST_F(TransitionTest, RandomSequencesInternByContent)
{
    std::mt19937 random(150);
    std::map<std::vector<Edge*>, Edge* const*> canonical;
    std::map<Edge* const*, std::vector<Edge*>> contents;
    for (int round = 0; round < 40000; ++round) {
        if (round == 25000) {
            Transition::clearInterned();
            canonical.clear();
            contents.clear();
        }
        std::vector<Edge*> sequence;
        const uint32_t length = random() % 4;
        // A few edges often, the rest rarely: repeats and collisions both.
        const uint32_t range = random() % 2 == 0 ? 6 : 3000;
        for (uint32_t i = 0; i < length; ++i) {
            sequence.push_back(reinterpret_cast<Edge*>(0x1000 + 8 * uintptr_t{random() % range}));
        }
        sequence.push_back(nullptr);
        Edge* const* array = Transition::intern(Transition(sequence.data())).edges;
        for (size_t i = 0; i < sequence.size(); ++i) {
            ASSERT_EQ(array[i], sequence[i]) << "round " << round << " entry " << i;
        }
        const auto [known, added] = canonical.emplace(sequence, array);
        ASSERT_EQ(known->second, array) << "round " << round;
        const auto [owner, fresh] = contents.emplace(array, sequence);
        ASSERT_EQ(owner->second, sequence) << "round " << round << ": two sequences share an array";
        ASSERT_EQ(added, fresh);
    }
    EXPECT_EQ(Transition::internTable().size(), canonical.size());
}

TEST_F(TransitionTest, ComparisonOfArrays)
{
    Edge* a[] = {e1.get(), e2.get(), nullptr};
    Edge* b[] = {e1.get(), e2.get(), nullptr};
    Edge* shorter[] = {e1.get(), nullptr};
    EXPECT_TRUE(Transition(a) == Transition(b));
    EXPECT_FALSE(Transition(a) == Transition(shorter));
    EXPECT_FALSE(Transition(shorter) == Transition(a));
}

TEST_F(TransitionTest, ControllableWhenEveryEdgeIs)
{
    e1->controllable = true;
    Edge* both[] = {e1.get(), e2.get(), nullptr};
    Edge* one[] = {e1.get(), nullptr};
    EXPECT_FALSE(Transition(both).isControllable());
    EXPECT_TRUE(Transition(one).isControllable());
}

TEST_F(TransitionTest, PrintsEveryEdgeOnItsLine)
{
    Edge* both[] = {e1.get(), e2.get(), nullptr};
    std::ostringstream text;
    text << Transition(both);
    EXPECT_EQ(text.str(), "P.A->P.B { , tau,  }\nQ.C->Q.C { , tau,  }\n");
}

}  // namespace
