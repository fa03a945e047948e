// The solver's small stages: the serializer's split of a union into one successor per zone
// (fresh states for all but the last, the conjunction of the answers) and the restore of a
// waiting key into a state for the successor chain.
#include "games/key_to_state.h"
#include "games/serializer.h"

#include <gtest/gtest.h>

#include <vector>

#include "games/tests/game_graph_fixture.h"
#include "games/tests/game_stage_testing.h"
#include "pipeline/successor.h"

namespace {

using games_testing::GameGraphTest;
using games_testing::le;
using games_testing::same;
using games_testing::transition;

// Records the state and zone of every successor it receives; rejects the ones listed.
class SuccessorRecorder : public pipeline::Sink<pipeline::Successor>
{
public:
    // Pointers only: the recorder releases nothing, not even a state it rejects, so the test or
    // TearDown releases each one once.
    std::vector<SymbolicState*> states;
    // Copied on arrival, so a later change to the state does not alter what the test compares.
    std::vector<dbm::fed_t> zones;
    // Zero-based positions in the order of arrival.
    std::vector<size_t> reject;

    bool put(pipeline::Successor* successor) override
    {
        states.push_back(successor->state);
        zones.push_back(successor->state->zone);
        for (size_t r : reject) {
            // The current state is already in the list, so position r is matched at size r + 1: r
            // = 0 rejects the first arrival, at size 1.
            if (r + 1 == states.size()) return false;
        }
        return true;
    }
};

class SerializerTest : public GameGraphTest
{
protected:
    zarn::Serializer serializer;
    SuccessorRecorder sink;

    void SetUp() override
    {
        GameGraphTest::SetUp();
        serializer.connect(&sink);
    }

    // Puts a pooled state with the zone through the serializer; the answer.
    bool put(const dbm::fed_t& z, SymbolicState*& incoming)
    {
        // Handed out by reference so that a test can compare pointers with what the sink received;
        // it is released through the sink's list, not here.
        incoming = fixture.state(z);
        incoming->setLocation(0, fixture.h.bLocation);
        pipeline::Successor successor{incoming, transition(0), nullptr};
        return serializer.put(&successor);
    }

    void TearDown() override
    {
        for (SymbolicState* s : sink.states) s->release();
        GameGraphTest::TearDown();
    }
};

TEST_P(SerializerTest, SplitsAUnionIntoOneSuccessorPerZone)
{
    // The zones are x in [0, 1], [3, 4] and from 6 on. The gaps between them keep any one from
    // covering another, so the union holds three.
    dbm::fed_t three = zone({le(X, 0, 1)});
    three.addZone(*zone({le(0, X, -3), le(X, 0, 4)}).begin());
    three.addZone(*zone({le(0, X, -6)}).begin());
    ASSERT_EQ(3u, three.size());
    std::vector<dbm::fed_t> members;
    // Taken in the union's own order, which the comparison by index below expects of the
    // successors too.
    for (const dbm::zone_t& z : three) members.emplace_back(z);

    SymbolicState* incoming = nullptr;
    EXPECT_TRUE(put(three, incoming));
    ASSERT_EQ(3u, sink.states.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(same(members[i], sink.zones[i])) << i;
        EXPECT_TRUE(sink.states[i]->discreteEquals(*incoming));
    }
    // These compare addresses, not contents: a state shared by two successors would let a change
    // to one show in the other.
    EXPECT_NE(incoming, sink.states[0]);
    EXPECT_NE(incoming, sink.states[1]);
    EXPECT_NE(sink.states[0], sink.states[1]);
    EXPECT_EQ(incoming, sink.states[2]);
}

TEST_P(SerializerTest, OneRejectedPartMakesTheAnswerFalseButAllPass)
{
    // Rejecting each position in turn catches an answer taken from the first or the last part
    // alone, and the count of 3 catches a stop at the first rejection.
    for (size_t rejected = 0; rejected < 3; ++rejected) {
        for (SymbolicState* s : sink.states) s->release();
        // Assigning in place keeps the sink's address, so the connection made in SetUp still
        // holds. The states are released first because this drops their pointers.
        sink = SuccessorRecorder{};
        sink.reject = {rejected};
        dbm::fed_t three = zone({le(X, 0, 1)});
        three.addZone(*zone({le(0, X, -3), le(X, 0, 4)}).begin());
        three.addZone(*zone({le(0, X, -6)}).begin());
        SymbolicState* incoming = nullptr;
        EXPECT_FALSE(put(three, incoming)) << rejected;
        EXPECT_EQ(3u, sink.states.size()) << rejected;
    }
}

TEST_P(SerializerTest, OneZoneOrNoneGoesOnUnchanged)
{
    // The second case is a federation without zones: it must still reach the sink once, not vanish
    // as a split into no parts.
    for (const dbm::fed_t& z : {box(2, 3), dbm::fed_t(dim)}) {
        for (SymbolicState* s : sink.states) s->release();
        sink = SuccessorRecorder{};
        // Rejecting the only successor shows that its answer is passed back.
        sink.reject = {0};
        SymbolicState* incoming = nullptr;
        EXPECT_FALSE(put(z, incoming));
        ASSERT_EQ(1u, sink.states.size());
        EXPECT_EQ(incoming, sink.states[0]);
        EXPECT_TRUE(sink.zones[0].sameAs(z) || same(z, sink.zones[0]));
    }
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, SerializerTest, ::testing::Bool());

class StateRecorder : public pipeline::Sink<SymbolicState>
{
public:
    std::vector<SymbolicState*> states;
    bool answer = true;
    bool put(SymbolicState* s) override
    {
        states.push_back(s);
        return answer;
    }
};

using KeyToStateTest = GameGraphTest;

TEST_P(KeyToStateTest, RestoresTheNodeAndTheKeyData)
{
    zarn::GameNode* node = stored(box(2, 5), true);
    zarn::ZarnKey2SymbolicState filter(graph.get());
    pipeline::send(filter, pipeline::key::SYSTEM, fixture.h.system.get());
    StateRecorder sink;
    filter.connect(&sink);

    zarn::waitingkey_t key{node, zarn::waitingkey_t::FORWARD, {7, 9}};
    // The same key goes through twice, so the filter must leave it usable, and each answer of the
    // sink must come back as given.
    for (bool answer : {true, false}) {
        sink.answer = answer;
        EXPECT_EQ(answer, filter.put(&key));
    }
    ASSERT_EQ(2u, sink.states.size());
    // Neither state has been released yet, so equal pointers could not come from reuse after a
    // release.
    EXPECT_NE(sink.states[0], sink.states[1]);
    for (SymbolicState* s : sink.states) {
        EXPECT_TRUE(same(box(2, 5), s->zone));
        EXPECT_EQ(fixture.h.bLocation, s->getLocation(0));
        EXPECT_EQ((std::vector<uint64_t>{7, 9}), s->gameData);
        s->release();
    }
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, KeyToStateTest, ::testing::Bool());

}  // namespace
