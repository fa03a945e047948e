// Charts: instance lines, messages, conditions and updates, their regions, and cuts.
#include "modeldoc/chart.h"

#include <gtest/gtest.h>

#include <vector>

#include "modeldoc/document.h"
#include "modeldoc/template.h"
#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

class Charts : public ::testing::Test
{
protected:
    Document doc;
    template_t* chart = doc.addTemplate("C", frame_t::createFrame(), position_t(), false, "", "");
    symbol_t a = line("a");
    symbol_t b = line("b");
    symbol_t c = line("c");

    /// An instance line with its symbol, as the builder makes it.
    symbol_t line(const char* name)
    {
        instance_line_t* l = chart->addInstanceLine();
        l->uid = chart->frame.addSymbol(name, prim(INSTANCE_LINE), position_t(), l);
        return l->uid;
    }
    instance_line_t& lineOf(const symbol_t& s) { return *static_cast<instance_line_t*>(s.getData()); }

    static std::vector<std::int32_t> numbers(const std::vector<lsc_region_t>& regions)
    {
        std::vector<std::int32_t> out;
        for (const lsc_region_t& r : regions) out.push_back(r.nr);
        return out;
    }
};

}  // namespace

TEST_F(Charts, ElementsAreNumberedInTheirSequences)
{
    EXPECT_EQ(lineOf(a).instanceNr, 0);
    EXPECT_EQ(lineOf(c).instanceNr, 2);
    EXPECT_TRUE(lineOf(a) < lineOf(b));
    EXPECT_EQ(lineOf(a).templ, nullptr);
    message_t* m0 = chart->addMessage(a, b, 1, true);
    message_t* m1 = chart->addMessage(b, a, 2, false);
    EXPECT_EQ(m0->nr, 0);
    EXPECT_EQ(m1->nr, 1);
    EXPECT_EQ(m0->src, &lineOf(a));
    EXPECT_EQ(m0->dst, &lineOf(b));
    EXPECT_TRUE(m0->isInPrechart);
    EXPECT_TRUE(m0->label.empty());
    update_t* u = chart->addUpdate(c, 4, false);
    EXPECT_EQ(u->nr, 0);
    EXPECT_EQ(u->instance, &lineOf(c));
    condition_t* k = chart->addCondition({a, c}, 3, true, true);
    EXPECT_EQ(k->nr, 0);
    EXPECT_EQ(k->anchors, (std::vector<instance_line_t*>{&lineOf(a), &lineOf(c)}));
    EXPECT_TRUE(k->isHot);
}

TEST_F(Charts, RegionsGroupElementsAtTheirMessages)
{
    // Two messages a -> b, the first at location 3, the second at location 1, and a condition
    // at location 3 anchored on their target line.
    message_t* m0 = chart->addMessage(a, b, 3, false);
    message_t* m1 = chart->addMessage(a, b, 1, false);
    condition_t* k = chart->addCondition({b}, 3, false, false);
    std::vector<lsc_region_t> regions = chart->getRegions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].nr, 0);
    EXPECT_EQ(regions[0].message, m0);
    EXPECT_EQ(regions[0].condition, k);
    EXPECT_FALSE(regions[0].hasUpdate());
    EXPECT_EQ(regions[0].update->nr, -1);
    EXPECT_EQ(regions[1].message, m1);
    EXPECT_FALSE(regions[1].hasCondition());
    // The target line sees them ordered by location; the third line sees neither.
    EXPECT_EQ(numbers(lineOf(b).filterRegions(regions)), (std::vector<std::int32_t>{1, 0}));
    EXPECT_TRUE(lineOf(c).filterRegions(regions).empty());
}

TEST_F(Charts, AMessageTakesItsTargetLinesConditionAndUpdateBeforeItsSourceLines)
{
    // Both ends of a -> b have a condition and an update at the message's location; those on
    // the source line come first in their lists, so only the search order picks the target's.
    message_t* m = chart->addMessage(a, b, 2, false);
    condition_t* onSource = chart->addCondition({a}, 2, false, false);
    condition_t* onTarget = chart->addCondition({b}, 2, false, false);
    update_t* updateOnSource = chart->addUpdate(a, 2, false);
    update_t* updateOnTarget = chart->addUpdate(b, 2, false);
    std::vector<lsc_region_t> regions = chart->getRegions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].message, m);
    EXPECT_EQ(regions[0].condition, onTarget);
    EXPECT_EQ(regions[0].update, updateOnTarget);
    // The source line's condition stands alone and takes the update left on its line.
    EXPECT_EQ(regions[1].condition, onSource);
    EXPECT_EQ(regions[1].update, updateOnSource);
    EXPECT_FALSE(regions[1].hasMessage());
}

TEST_F(Charts, ConditionsAndUpdatesWithoutMessagesGetTheirOwnRegions)
{
    message_t* m = chart->addMessage(a, b, 1, true);
    update_t* onSource = chart->addUpdate(a, 1, false);  // placed with m (source line)
    condition_t* lone = chart->addCondition({c, b}, 2, false, false);
    update_t* withLone = chart->addUpdate(b, 2, false);  // placed with the condition
    update_t* alone = chart->addUpdate(c, 5, true);
    std::vector<lsc_region_t> regions = chart->getRegions();
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].message, m);
    EXPECT_EQ(regions[0].update, onSource);
    EXPECT_EQ(regions[1].condition, lone);
    EXPECT_EQ(regions[1].update, withLone);
    EXPECT_FALSE(regions[1].hasMessage());
    EXPECT_EQ(regions[2].update, alone);
    EXPECT_EQ(numbers(regions), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(regions[1].getLocation(), 2);
    EXPECT_EQ(regions[2].getLocation(), 5);
    EXPECT_TRUE(regions[0].isInPrechart());
    EXPECT_FALSE(regions[1].isInPrechart());
    EXPECT_TRUE(regions[2].isInPrechart());
    // Line c: the condition (as an anchor) and its own update.
    EXPECT_EQ(numbers(lineOf(c).filterRegions(regions)), (std::vector<std::int32_t>{1, 2}));
}

TEST(ChartRegions, EmptyRegionAndCuts)
{
    lsc_region_t none;
    EXPECT_EQ(none.getLocation(), -1);
    EXPECT_FALSE(none.isInPrechart());
    EXPECT_FALSE(none.hasMessage() || none.hasCondition() || none.hasUpdate());

    lsc_cut_t cut;
    EXPECT_TRUE(cut.isInPrechart());
    EXPECT_FALSE(cut.isInPrechartWith(none));

    message_t pre{0, 1, nullptr, nullptr, {}, true};
    message_t main{1, 2, nullptr, nullptr, {}, false};
    lsc_region_t r0, r1, r2;
    r0.nr = 0;
    r0.message = &pre;
    r1.nr = 1;
    r1.message = &main;
    r2.nr = 2;
    r2.message = &pre;
    cut.regions = {r0, r2};
    EXPECT_TRUE(cut.isInPrechart());
    EXPECT_TRUE(cut.isInPrechartWith(r2));
    EXPECT_FALSE(cut.isInPrechartWith(r1));
    cut.regions.push_back(r1);
    EXPECT_FALSE(cut.isInPrechart());
}

TEST(ChartCuts, EqualsComparesRegionNumbers)
{
    lsc_region_t r0, r1, r2;
    r0.nr = 0;
    r1.nr = 1;
    r2.nr = 2;
    lsc_cut_t x{5, {r0, r1}};
    lsc_cut_t y{9, {r1, r0}};
    lsc_cut_t z{5, {r0, r2}};
    lsc_cut_t shorter{5, {r0}};
    EXPECT_TRUE(x.equals(y));  // order and cut number do not matter
    EXPECT_FALSE(x.equals(z));
    EXPECT_FALSE(x.equals(shorter));
    EXPECT_FALSE(shorter.equals(x));
}

TEST(ChartCuts, EraseRemovesEveryRegionWithTheArgumentsNumber)
{
    lsc_region_t r0, r1, r2;
    r0.nr = 0;
    r1.nr = 1;
    r2.nr = 2;
    lsc_cut_t cut{1, {r0, r1, r2, r1}};  // the cut's own number equals one region's
    cut.erase(r2);
    ASSERT_EQ(cut.regions.size(), 3u);
    EXPECT_EQ(cut.regions[0].nr, 0);
    EXPECT_EQ(cut.regions[1].nr, 1);
    EXPECT_EQ(cut.regions[2].nr, 1);
    cut.erase(r1);
    ASSERT_EQ(cut.regions.size(), 1u);
    EXPECT_EQ(cut.regions[0].nr, 0);
}
