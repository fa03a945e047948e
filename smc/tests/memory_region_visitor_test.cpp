// Memory regions of observed expressions: each kind of variable lands in its list, built by
// hand; the regions of expressions compiled from query texts, with their location
// processes; and the test of a region against a transition's write log.
#include "smc/memory_region_visitor.h"

#include "model/system.h"
#include "model/variable.h"
#include "smc/concrete_dw_log_ctx.h"
#include "smc/tests/observed_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using smc_testing::ObservedModel;

// The order matters: list() uses the first six enumerators as array indexes. NONE has no entry
// there and must not be passed to it; as an expected value it matches none of the six lists the
// loops go through, so each of them has to be empty.
enum List { INT_CELLS, DOUBLE_CELLS, META_CELLS, SYSTEM_METAS, CLOCKS, LOCATION_PROCESSES, NONE };

const IndexRanges& list(const MemoryRegionVisitor& v, List which)
{
    // One pointer per enumerator, in the order of List. A list added to one place only, or in
    // another position, would make the tests compare the wrong ranges.
    const IndexRanges* lists[] = {&v.intCells,    &v.doubleCells, &v.metaCells,
                                  &v.systemMetas, &v.clocks,      &v.locationProcesses};
    return *lists[which];
}

// Ranges include both ends, so a single index k is the range {k, k}. The parameter is wide because
// slots, words, clock numbers and process numbers are all passed here; the explicit casts are
// needed as braces refuse a narrowing conversion.
IndexRanges one(int64_t k)
{
    return {{static_cast<int32_t>(k), static_cast<int32_t>(k)}};
}

TEST(MemoryRegionVisitor, EachKindOfVariableLandsInItsList)
{
    System s;
    // These two clocks and the pad variable are made ahead of the variables under test and are not
    // visited themselves. The expected indexes are read from each variable, so they hold wherever
    // the system places it.
    for (const char* name : {"#t(0)", "#time"}) {
        s.makeClockVariable(name, false, false, 0.0);
    }
    s.makeStateVariable("pad", 0, 1, 0, false);
    struct Case
    {
        const char* name;
        std::shared_ptr<Variable> variable;
        List list;
        IndexRanges expected;
    };
    const auto state = s.makeStateVariable("i", 0, 9, 0, false);
    // Bool elements are recorded by the word that holds them, not by element: visiting b[33] must
    // give its word as the index, not 33.
    const auto bits = s.makeBoolArray("b", 0, std::vector<bool>(40, false));
    const auto fp = s.makeFPVariable("d", false, 0.5);
    const auto meta = s.makeStateMetaVariable("sm", 0, 9, 0);
    const auto systemMeta = s.makeSystemMetaVariable("m", false, 0, 9, 0, false);
    const auto systemMetaFP = s.makeSystemMetaFPVariable("mf", false, false, 0.0);
    const auto clock = s.makeClockVariable("x", false, false, 0.0);
    // The location belongs to process 3, and that process number is what the visitor must record,
    // so the expected range is {3, 3}.
    Location* location = s.compilerLayout().locations.add(3, 0, "A", nullptr, false, false, true);
    const auto atA = s.makeLocationVariable(3, location, false);
    const std::vector<Case> cases = {
        {"int", state, INT_CELLS, one(static_cast<StateVariable&>(*state).slot)},
        {"bool element", bits[33], INT_CELLS, one(static_cast<StateBitVariable&>(*bits[33]).word)},
        {"double", fp, DOUBLE_CELLS, one(static_cast<FPVariable&>(*fp).slot)},
        {"meta", meta, META_CELLS, one(static_cast<StateMetaVariable&>(*meta).slot)},
        {"system meta", systemMeta, SYSTEM_METAS, one(systemMeta->index)},
        {"double system meta", systemMetaFP, SYSTEM_METAS, one(systemMetaFP->index)},
        {"clock", clock, CLOCKS, one(static_cast<ClockVariable&>(*clock).number)},
        {"location", atA, LOCATION_PROCESSES, one(3)},
        {"constant", s.makeConstantVariable(7, false), NONE, {}},
        {"double constant", s.makeConstantFPVariable(false, 2.5), NONE, {}},
    };
    for (const Case& c : cases) {
        // A fresh visitor for each case, since regions accumulate: a list filled by an earlier
        // case would fail the checks that the other lists are empty.
        MemoryRegionVisitor visitor;
        // Twice: a second visit changes nothing.
        c.variable->accept(visitor);
        c.variable->accept(visitor);
        for (const List l : {INT_CELLS, DOUBLE_CELLS, META_CELLS, SYSTEM_METAS, CLOCKS, LOCATION_PROCESSES}) {
            EXPECT_EQ(list(visitor, l), l == c.list ? c.expected : IndexRanges{}) << c.name << ", list " << l;
        }
    }
    // Elements 32 and 33 share a word, so a region cannot tell a read of one from a read of the
    // other.
    EXPECT_EQ(static_cast<StateBitVariable&>(*bits[33]).word, static_cast<StateBitVariable&>(*bits[32]).word);
}

// Each test gets its own compiled model. The system line puts P0, P1 and P2 at process numbers 0,
// 1 and 2, which the location test relies on.
class CompiledRegions : public ::testing::Test
{
protected:
    ObservedModel m{"const int N = 4; int c[8]; bool f[40]; double d; meta int m; clock x;\n"
                    "process P() { state A, B; init A; }\n"
                    "P0 = P(); P1 = P(); P2 = P();\n"
                    "system P0, P1, P2;"};

    // The cast is unchecked, so pass only names of plain integer variables such as elements of c;
    // f's elements, d and x are of other variable classes.
    int32_t cell(const std::string& name) const
    {
        return static_cast<int32_t>(static_cast<const StateVariable&>(m.variable(name)).slot);
    }
};

TEST_F(CompiledRegions, IntegerCellsMergeAcrossExpressions)
{
    const int32_t c0 = cell("c[0]");
    // The sums on c0 below need the elements of c in consecutive cells, so the test stops here if
    // they are not.
    ASSERT_EQ(cell("c[6]"), c0 + 6);
    MemoryRegionVisitor regions;
    // Cells 3 and 4 touch and become one range; cell 5 is not read, so cell 6 keeps a range of its
    // own.
    const ObservedReads reads = regions.mapExpression(*m.system, *m.observe("c[3] + c[4] * c[6]"));
    EXPECT_FALSE(reads.readsClocks);
    EXPECT_EQ(regions.intCells, (IndexRanges{{c0 + 3, c0 + 4}, {c0 + 6, c0 + 6}}));
    // The same visitor goes on collecting: cell 5 closes the gap between {3, 4} and {6, 6}, which
    // leaves the single range {3, 6}.
    regions.mapExpression(*m.system, *m.observe("c[5]"));
    EXPECT_EQ(regions.intCells, (IndexRanges{{c0 + 3, c0 + 6}}));
}

TEST_F(CompiledRegions, KindsOfReadsFromQueryTexts)
{
    const auto word = static_cast<int32_t>(static_cast<const StateBitVariable&>(m.variable("f[2]")).word);
    const auto fpCell = static_cast<int32_t>(static_cast<const FPVariable&>(m.variable("d")).slot);
    const int32_t x = static_cast<const ClockVariable&>(m.variable("x")).number;
    struct Case
    {
        const char* text;
        List list;
        IndexRanges expected;
        bool readsClocks;
    };
    const std::vector<Case> cases = {
        {"f[2] && !f[9]", INT_CELLS, {{word, word}}, false},  // both elements in one word
        {"d * 2", DOUBLE_CELLS, {{fpCell, fpCell}}, false},
        {"m + 1", SYSTEM_METAS, one(m.variable("m").index), false},
        {"x + 1", CLOCKS, {{x, x}}, true},
        {"N * 3 + 1", NONE, {}, false},
    };
    for (const Case& c : cases) {
        // Not shared between cases, as a visitor keeps what earlier expressions added.
        MemoryRegionVisitor regions;
        const ObservedReads reads = regions.mapExpression(*m.system, *m.observe(c.text));
        EXPECT_EQ(reads.readsClocks, c.readsClocks) << c.text;
        EXPECT_TRUE(reads.locationProcesses.empty()) << c.text;
        for (const List l : {INT_CELLS, DOUBLE_CELLS, META_CELLS, SYSTEM_METAS, CLOCKS, LOCATION_PROCESSES}) {
            EXPECT_EQ(list(regions, l), l == c.list ? c.expected : IndexRanges{}) << c.text << ", list " << l;
        }
    }
}

TEST_F(CompiledRegions, LocationTestsNameTheirProcesses)
{
    MemoryRegionVisitor regions;
    // P2 is process 2; the location named in the text does not show in the result. In the second
    // expression process 1 is not tested, so 0 and 2 stay separate ranges instead of merging.
    EXPECT_EQ(regions.mapExpression(*m.system, *m.observe("P2.B", false)).locationProcesses, one(2));
    EXPECT_EQ(regions.mapExpression(*m.system, *m.observe("P0.A || P2.B", false)).locationProcesses,
              (IndexRanges{{0, 0}, {2, 2}}));
}

TEST_F(CompiledRegions, WriteLogMeetsTheRegionOnlyWhereItWrote)
{
    const int32_t c0 = cell("c[0]");
    const auto fpCell = static_cast<uint32_t>(static_cast<const FPVariable&>(m.variable("d")).slot);
    const auto x = static_cast<uint32_t>(static_cast<const ClockVariable&>(m.variable("x")).number);
    MemoryRegionVisitor regions;
    // One region with an integer cell, a double cell, a system meta and a clock serves all cases,
    // so each write below has to be matched against its own kind of list.
    regions.mapExpression(*m.system, *m.observe("c[3] + d + m + x"));
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture: the indexes found above reach
        // them as arguments, and each uses those it needs.
        void (*write)(ConcreteDWLogCtx&, int32_t c0, uint32_t fpCell, uint32_t x, int32_t m);
        bool meets;
    };
    // The writes to c[2] and c[4] fall on either side of the one cell read, c0 + 3, and so catch a
    // range test that is off by one at either end.
    const std::vector<Case> cases = {
        {"nothing", [](ConcreteDWLogCtx&, int32_t, uint32_t, uint32_t, int32_t) {}, false},
        {"c[2] and c[4]",
         [](ConcreteDWLogCtx& l, int32_t c0, uint32_t, uint32_t, int32_t) {
             l.setInt(static_cast<uint32_t>(c0 + 2), 1);
             l.setInt(static_cast<uint32_t>(c0 + 4), 1);
         },
         false},
        {"c[3]",
         [](ConcreteDWLogCtx& l, int32_t c0, uint32_t, uint32_t, int32_t) {
             l.setInt(static_cast<uint32_t>(c0 + 3), 1);
         },
         true},
        {"d", [](ConcreteDWLogCtx& l, int32_t, uint32_t d, uint32_t, int32_t) { l.setDouble(d, nullptr, 7.5); }, true},
        {"x", [](ConcreteDWLogCtx& l, int32_t, uint32_t, uint32_t x, int32_t) { l.assignValue(x, 0); }, true},
        {"m", [](ConcreteDWLogCtx& l, int32_t, uint32_t, uint32_t, int32_t m) { l.onSysMetaWrite(m, 1); }, true},
    };
    for (const Case& c : cases) {
        // A new log over a restarted state for each case; otherwise the write to c[3] would still
        // be logged in the later cases and they would pass without their own write.
        ConcreteDWLogCtx log(&m.restart());
        c.write(log, c0, fpCell, x, m.variable("m").index);
        EXPECT_EQ(regions.writtenBy(log), c.meets) << c.name;
    }
}

}  // namespace
