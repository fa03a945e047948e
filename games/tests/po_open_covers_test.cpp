// The sets an undecided set stands for, over tests/models/po_choice.xml: which set may stand for
// which (by the valuations of each discrete part, however they are cut into zones), never a
// set decided the wrong way, the initial set or a released one; and what a cover's verdict does
// to the sets it stands for, along chains of covers.
#include "games/po_open_covers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/po_set_graph.h"
#include "games/tests/po_fixture.h"

namespace po_open_covers_test {
namespace {

using po_testing::POTest;
using zarn::Objective;
using zarn::POObservationSet;
using zarn::POOpenCovers;
using zarn::POStoredState;

// One discrete part of a set: a location and the clock conditions of its zones.
struct Part
{
    std::string location;
    std::vector<std::string> zones;
};

class POOpenCoversTest : public POTest
{
protected:
    // A set of partition 1 with a group per part, a member per zone.
    POObservationSet* make(const std::vector<Part>& parts)
    {
        zarn::POGroupList groups;
        for (const Part& part : parts) {
            auto& group = groups.emplace_back();
            for (const std::string& zone : part.zones) {
                SymbolicState* s = delayedWhere(zone, 1);
                s->setLocation(0, location(part.location));
                group.push_back(storage->insert(*s));
                s->release();
            }
        }
        POObservationSet* set = graph->copySet(groups);
        for (const auto& group : groups) {
            for (POStoredState* entry : group) storage->release(entry);
        }
        return set;
    }

    POOpenCovers covers(Objective objective)
    {
        POOpenCovers made(objective);
        made.attach(graph, storage, static_cast<uint32_t>(system->layout().clocks.size()));
        return made;
    }
};

// Which of two sets stands for which: avoiding, a superset not lost; reaching, a subset not won.
TEST_F(POOpenCoversTest, ASetStandsForAnotherByTheValuationsOfEachPart)
{
    struct Case
    {
        const char* what;
        std::vector<Part> covered;
        std::vector<Part> other;
        bool avoid;  // other stands for covered when avoiding
        bool reach;  // and when reaching
    };
    const std::vector<Case> cases = {
        {"a larger zone", {{"A", {"x <= 1"}}}, {{"A", {"x <= 2"}}}, true, false},
        {"a smaller zone", {{"A", {"x <= 2"}}}, {{"A", {"x <= 1"}}}, false, true},
        {"zones that only overlap", {{"A", {"x <= 2"}}}, {{"A", {"x >= 1"}}}, false, false},
        {"another location", {{"A", {"x <= 1"}}}, {{"B", {"x <= 2"}}}, false, false},
        {"a part more", {{"A", {"x <= 1"}}}, {{"A", {"x <= 1"}}, {"B", {"x <= 1"}}}, true, false},
        {"a part fewer", {{"A", {"x <= 2"}}, {"B", {"x <= 1"}}}, {{"A", {"x <= 1"}}}, false, true},
        // The same valuations cut in two: inside no single zone of the other, inside their union.
        {"a zone across a cut", {{"A", {"x <= 2"}}}, {{"A", {"x <= 1", "x >= 1 && x <= 3"}}}, true, false},
        {"a part missing a zone", {{"A", {"x <= 1", "x >= 3"}}}, {{"A", {"x <= 2"}}}, false, false},
    };
    for (const Case& c : cases) {
        for (const Objective objective : {Objective::AVOID, Objective::REACH}) {
            load("");
            POObservationSet* covered = make(c.covered);
            POObservationSet* other = make(c.other);
            POOpenCovers made = covers(objective);
            const bool expected = objective == Objective::AVOID ? c.avoid : c.reach;
            EXPECT_EQ(made.cover(covered), expected) << c.what;
            EXPECT_EQ(covered->openCover, expected ? other : nullptr) << c.what;
            EXPECT_EQ((covered->flags & zarn::SET_COVERED) != 0, expected) << c.what;
            EXPECT_EQ(other->covered,
                      expected ? std::vector<POObservationSet*>{covered} : std::vector<POObservationSet*>{})
                << c.what;
        }
    }
}

// A cover decided the way that settles nothing is no cover; neither the initial set nor a set
// released from a cover is ever covered.
TEST_F(POOpenCoversTest, NoCoverDecidedTheWrongWayNorForTheInitialOrAReleasedSet)
{
    for (const Objective objective : {Objective::AVOID, Objective::REACH}) {
        load("");
        const bool avoid = objective == Objective::AVOID;
        POObservationSet* small = make({{"A", {"x <= 1"}}});
        POObservationSet* large = make({{"A", {"x <= 2"}}});
        POObservationSet* covered = avoid ? small : large;
        POObservationSet* cover = avoid ? large : small;
        avoid ? graph->setLosing(cover) : graph->setWinning(cover);
        POOpenCovers made = covers(objective);
        EXPECT_FALSE(made.cover(covered));

        load("");
        SymbolicState* start = delayedWhere(avoid ? "x <= 1" : "x <= 2", 1);
        start->setLocation(0, location("A"));
        POObservationSet* initial = graph->addSet(*start);
        start->release();
        make({{"A", {avoid ? "x <= 2" : "x <= 1"}}});
        POOpenCovers again = covers(objective);
        EXPECT_FALSE(again.cover(initial));

        POObservationSet* released = make({{"A", {avoid ? "x <= 1" : "x <= 2"}}});
        released->flags |= zarn::SET_RELEASED;
        EXPECT_FALSE(again.cover(released));
    }
}

// Avoiding: a lost cover releases the sets it stands for, to be explored; a won one wins them,
// and through them the sets they stand for. Reaching: the other way round.
TEST_F(POOpenCoversTest, ACoversVerdictReleasesOrDecidesTheSetsItStandsFor)
{
    for (const Objective objective : {Objective::AVOID, Objective::REACH}) {
        for (const bool against : {true, false}) {
            load("");
            const bool avoid = objective == Objective::AVOID;
            // The first set stands for the others: the largest when avoiding.
            const std::vector<std::string> zones = avoid ? std::vector<std::string>{"x <= 3", "x <= 2", "x <= 1"}
                                                         : std::vector<std::string>{"x <= 1", "x <= 2", "x <= 3"};
            std::vector<POObservationSet*> sets;
            for (const std::string& zone : zones) sets.push_back(make({{"A", {zone}}}));
            POOpenCovers made = covers(objective);
            graph->coverBy(sets[2], sets[0]);
            graph->coverBy(sets[1], sets[0]);
            const bool lose = avoid == against;
            lose ? graph->setLosing(sets[0]) : graph->setWinning(sets[0]);
            std::vector<POObservationSet*> explore;
            std::vector<POObservationSet*> settled;
            made.release(sets[0], explore, settled);
            EXPECT_TRUE(sets[0]->covered.empty());
            for (POObservationSet* set : {sets[1], sets[2]}) {
                EXPECT_EQ(set->openCover, nullptr);
                EXPECT_EQ(set->flags & zarn::SET_COVERED, 0u);
                EXPECT_EQ((set->flags & zarn::SET_RELEASED) != 0, against);
                EXPECT_EQ(graph->isLosing(set), !against && !avoid);
                EXPECT_EQ(graph->isWinning(set), !against && avoid);
            }
            const std::vector<POObservationSet*> both = {sets[2], sets[1]};
            EXPECT_EQ(explore, against ? both : std::vector<POObservationSet*>{});
            EXPECT_EQ(settled, against ? std::vector<POObservationSet*>{} : both);
            if (!against) {
                EXPECT_EQ(avoid ? sets[1]->winningCover : sets[1]->losingCover, sets[0]);
            }
        }
    }
}

// A set decided through its cover passes the verdict on to the sets it stands for in turn.
TEST_F(POOpenCoversTest, AVerdictGoesDownAChainOfCovers)
{
    POObservationSet* large = make({{"A", {"x <= 3"}}});
    POObservationSet* middle = make({{"A", {"x <= 2"}}});
    POObservationSet* small = make({{"A", {"x <= 1"}}});
    graph->coverBy(middle, large);
    graph->coverBy(small, middle);
    POOpenCovers made = covers(Objective::AVOID);
    graph->setWinning(large);
    std::vector<POObservationSet*> explore;
    std::vector<POObservationSet*> settled;
    made.release(large, explore, settled);
    EXPECT_TRUE(explore.empty());
    EXPECT_EQ(settled, (std::vector<POObservationSet*>{middle, small}));
    EXPECT_TRUE(graph->isWinning(small));
    EXPECT_EQ(small->winningCover, middle);
}

}  // namespace
}  // namespace po_open_covers_test
