// Transitions: interning (one canonical array per edge sequence, surviving table growth and
// renewed after clearing), comparison, controllability and the text.
#include "edge_testing.h"
#include "system_fixture.h"

#include "model/transition.h"

#include <gtest/gtest.h>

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
