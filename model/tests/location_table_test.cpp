// The location table: the size limit, dense ids, locations that never move, and the count of
// changes that tables of facts derived from locations watch.
#include "model/basic_expressions.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/system.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Exercises the table that owns locations and the state a location starts with. Reserving fixes
// how many locations can be made in place, while an addition whose last argument is true goes on
// the heap. Both kinds draw ids from one sequence, and get finds either by id. Changes made
// through a Location are counted by the table that made it, so the last test reads the table's
// count around each one.
TEST(LocationTableTest, ReservationLimit)
{
    LocationTable table;
    table.reserve(3);
    try {
        // The limit is 2^24, so this asks for exactly one location too many.
        table.reserve(16777217);
        FAIL() << "no LogicError";
    } catch (const LogicError& e) {
        EXPECT_STREQ(e.what(), "Cannot handle systems with more than 16777216 locations");
    }
    // The refused request leaves the earlier reservation of three as it was.
    EXPECT_EQ(table.inPlaceRoom(), 3u);

    System s;
    EXPECT_THROW(s.reserveLocations(16777217), LogicError);
}

TEST(LocationTableTest, IdsAreDenseAcrossInPlaceAndHeapLocations)
{
    LocationTable table;
    table.reserve(3);
    std::vector<Location*> added;
    for (int i = 0; i < 3; ++i) {
        added.push_back(table.add(0, i, "L" + std::to_string(i), nullptr, false, false, false));
    }
    // The three additions above used up the reservation, so these two go on the heap and continue
    // with ids 3 and 4.
    for (int i = 0; i < 2; ++i) {
        added.push_back(table.add(1, i, "H" + std::to_string(i), nullptr, false, false, true));
    }
    // The pointers are compared only after all five additions, so a location moved by a later
    // addition would show.
    for (uint32_t id = 0; id < 5; ++id) {
        EXPECT_EQ(added[id]->id, id);
        EXPECT_EQ(table.get(id), added[id]);  // nothing moved
    }
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(added[3]->name, "H0");
    EXPECT_EQ(added[3]->processNumber, 1);
}

TEST(LocationTableTest, InPlaceAdditionBeyondTheReservationRaisesBug)
{
    LocationTable table;
    table.reserve(1);
    Location* first = table.add(0, 0, "A", nullptr, false, false, false);
    // The refused addition uses up no id: the heap location added below still gets id 1.
    EXPECT_THROW(table.add(0, 1, "B", nullptr, false, false, false), Bug);
    EXPECT_EQ(table.get(0), first);
    EXPECT_EQ(table.inPlaceLocations().size(), 1u);
    // Heap locations are not bounded by the reservation.
    EXPECT_EQ(table.add(0, 1, "B", nullptr, false, false, true)->id, 1u);
}

TEST(LocationTableTest, FreshLocation)
{
    LocationTable table;
    table.reserve(1);
    const QORL::position_t where(10, 20);
    Location* l = table.add(2, 5, "Idle", &where, true, false, false);
    EXPECT_EQ(l->processNumber, 2);
    EXPECT_EQ(l->number, 5);
    EXPECT_EQ(l->position, where);
    EXPECT_TRUE(l->committed());
    EXPECT_FALSE(l->urgent());
    EXPECT_TRUE(l->processLocal);
    EXPECT_FALSE(l->loopEntry);
    EXPECT_EQ(l->invariant(), nullptr);
    EXPECT_TRUE(l->urgentChannels().receives.empty());
    // Both bound maps start with a single entry, 0 for clock index 0, rather than empty.
    EXPECT_EQ(l->extrapolation.lower, (std::map<uint32_t, int32_t>{{0, 0}}));
    EXPECT_EQ(l->extrapolation.upper, (std::map<uint32_t, int32_t>{{0, 0}}));

    System s;
    // Channel sets are bit sets in 32-bit words, so 33 channels need a second word.
    for (int i = 0; i < 33; ++i) {
        s.addChannel(false, false, "c" + std::to_string(i));
    }
    l->initChannelSets(s);
    EXPECT_EQ(l->urgentChannels().sends.size(), 2u);

    std::ostringstream os;
    l->print(os);
    EXPECT_EQ(os.str(), "{ ; }\n");
}

// Every way to change what the delay stage derives from a location moves the count: the
// flags, the invariant, and each part of the urgent summaries (the urgency question's plans
// are kept per location vector under the same count).
TEST(LocationTableTest, EveryChangeMovesTheCount)
{
    System system;
    system.addChannel(true, false, "c");
    struct Change
    {
        const char* what;
        std::function<void(Location&)> make;
    };
    // The changes run in this order on one location. The channel sets are sized by the summaries
    // entry before the entries after it record channel 0.
    const Change changes[] = {
        {"invariant", [](Location& l) { l.setInvariant(std::make_shared<Constant>(0), QORL::expression_t()); }},
        {"raw constraints dropped", [](Location& l) { l.dropPlainInvariant(); }},
        {"committed", [](Location& l) { l.setCommitted(true); }},
        {"urgent", [](Location& l) { l.setUrgent(true); }},
        {"urgent summaries", [&](Location& l) { l.initChannelSets(system); }},
        {"urgent receive", [](Location& l) { l.addUrgentReceive(0); }},
        {"urgent send", [](Location& l) { l.addUrgentSend(0); }},
        {"urgent binary edge", [](Location& l) { l.addUrgentBinaryEdge(nullptr); }},
        {"urgent broadcast edge", [](Location& l) { l.addUrgentBroadcastEdge(nullptr); }},
    };
    LocationTable table;
    table.reserve(1);
    uint64_t before = table.changes();
    Location* l = table.add(0, 0, "A", nullptr, false, false, false);
    EXPECT_NE(table.changes(), before) << "made in place";
    // The count is read again before every step, so each change has to move it by itself. By how
    // much is left open.
    before = table.changes();
    table.add(0, 1, "B", nullptr, false, false, true);
    EXPECT_NE(table.changes(), before) << "made on the heap";
    for (const Change& c : changes) {
        before = table.changes();
        c.make(*l);
        EXPECT_NE(table.changes(), before) << c.what;
    }
    // The final state shows that the calls took effect as well as moving the count. Channel 0 is
    // bit 0, so each channel set is the single word 1.
    EXPECT_TRUE(l->committed() && l->urgent());
    EXPECT_EQ(l->urgentChannels().receives, std::vector<uint32_t>{1u});
    EXPECT_EQ(l->urgentChannels().sends, std::vector<uint32_t>{1u});
    EXPECT_EQ(l->urgentBinaryEdges().size(), 1u);
    EXPECT_EQ(l->urgentBroadcastEdges().size(), 1u);
}

}  // namespace
