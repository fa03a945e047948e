// The write log of a transition: which integer and double cells changed, which clocks and
// system meta variables were written, as range lists; written directly and by the updates
// of compiled edges (also under simultaneous updates).
#include "smc/concrete_dw_log_ctx.h"

#include "model/edge.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "smc/tests/observed_testing.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using smc_testing::ObservedModel;

const char* const cells = "int c[8]; double d[2]; clock x;\n"
                          "process P() { state A; init A; }\n"
                          "system P;";

TEST(ConcreteDWLogCtx, IntegerWritesMergeIntoRanges)
{
    ObservedModel m(cells);
    ASSERT_EQ(m.variable("c[0]").getKind(), VariableKind::State);
    const auto base = static_cast<int32_t>(static_cast<const StateVariable&>(m.variable("c[0]")).slot);
    struct Case
    {
        const char* name;
        std::vector<int32_t> writes;
        IndexRanges expected;
    };
    const std::vector<Case> cases = {
        {"3, 5, 4 join", {3, 5, 4}, {{3, 5}}},
        {"then 7 stands apart", {3, 5, 4, 7}, {{3, 5}, {7, 7}}},
        // The first cell below a range starting at cell 0 must not wrap around.
        {"0, 2, 1 join", {0, 2, 1}, {{0, 2}}},
        {"6 bridges two ranges", {5, 7, 6}, {{5, 7}}},
        {"a repeated write", {2, 2}, {{2, 2}}},
    };
    for (const Case& c : cases) {
        ConcreteState& state = m.restart();
        ConcreteDWLogCtx log(&state);
        for (const int32_t cell : c.writes) {
            log.setInt(static_cast<uint32_t>(base + cell), 10 + cell);
        }
        IndexRanges expected;
        for (const IndexRange& r : c.expected) {
            addRange(expected, {base + r.low, base + r.high});
        }
        EXPECT_EQ(log.writtenInts, expected) << c.name;
        EXPECT_EQ(state.intValues[static_cast<size_t>(base + c.writes.back())], 10 + c.writes.back()) << c.name;
        EXPECT_TRUE(log.writtenDoubles.empty() && log.writtenClocks.empty() && log.writtenSystemMetas.empty());
    }
}

TEST(ConcreteDWLogCtx, OnlyChangesOfCellsCountButEveryClockAssignment)
{
    ObservedModel m(cells);
    ConcreteState& state = m.restart();
    const auto c0 = static_cast<uint32_t>(static_cast<const StateVariable&>(m.variable("c[0]")).slot);
    const auto d0 = static_cast<uint32_t>(static_cast<const FPVariable&>(m.variable("d[0]")).slot);
    const auto x = static_cast<uint32_t>(static_cast<const ClockVariable&>(m.variable("x")).number);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ConcreteDWLogCtx log(&state);

    log.setInt(c0, state.intValues[c0]);
    EXPECT_TRUE(log.writtenInts.empty());
    log.setDouble(d0, nullptr, state.doubleValues[d0]);
    EXPECT_TRUE(log.writtenDoubles.empty());

    // A NaN cell counts as changed, even when NaN is written again.
    state.doubleValues[d0 + 1] = nan;
    log.setDouble(d0 + 1, nullptr, nan);
    EXPECT_EQ(log.writtenDoubles, (IndexRanges{{static_cast<int32_t>(d0 + 1), static_cast<int32_t>(d0 + 1)}}));

    // 0 assigned to a clock that is 0.
    ASSERT_EQ(state.getClockValues().first[x], 0.0);
    log.assignValue(x, 0);
    EXPECT_EQ(log.writtenClocks, (IndexRanges{{static_cast<int32_t>(x), static_cast<int32_t>(x)}}));
    log.assignValueDouble(x, nullptr, 2.5);
    EXPECT_EQ(state.getClockValues().first[x], 2.5);
    EXPECT_EQ(log.writtenClocks.size(), 1U);
}

// The updates of compiled edges fired through the log, sequential and simultaneous.
TEST(ConcreteDWLogCtx, RecordsWhatEdgeUpdatesWrite)
{
    struct Case
    {
        const char* update;
        std::vector<const char*> ints;
        std::vector<const char*> doubles;
        std::vector<const char*> clocks;
        std::vector<const char*> metas;
    };
    const std::vector<Case> cases = {
        {"a = 1, b = 2, d = 0.5", {}, {}, {}, {}},                       // every value stays: nothing written
        {"a = 5, f[3] = true, f[7] = true", {"a", "f[3]"}, {}, {}, {}},  // f[3] and f[7] share a word
        {"b = a + 5, d = 1.5", {"b"}, {"d"}, {}, {}},
        {"x = 0, y = x", {}, {}, {"x", "y"}, {}},  // a clock copy counts as a write too
        {"m = 3, a = 1", {}, {}, {}, {"m"}},
        {"m = 0", {}, {}, {}, {}},  // system metas are reported only when they change
    };
    for (const bool simultaneous : {false, true}) {
        for (const Case& c : cases) {
            std::string text = "int a = 1, b = 2; bool f[40]; double d = 0.5; meta int m = 0; clock x, y;\n"
                               "process P() { state A, B; init A; trans A -> B { assign ";
            text += std::string(c.update) + "; }; }\nsystem P;";
            const std::string name = std::string(c.update) + (simultaneous ? " (simultaneous)" : "");
            ObservedModel m(text);
            m.system->setSimultaneousUpdates(simultaneous);
            // The number each kind of variable is logged under.
            const auto logged = [&m](const std::vector<const char*>& names) {
                IndexRanges list;
                for (const char* n : names) {
                    const Variable& v = m.variable(n);
                    int64_t k = v.index;
                    if (const auto* s = dynamic_cast<const StateVariable*>(&v)) {
                        k = static_cast<int64_t>(s->slot);
                    } else if (const auto* bit = dynamic_cast<const StateBitVariable*>(&v)) {
                        k = static_cast<int64_t>(bit->word);
                    } else if (const auto* fp = dynamic_cast<const FPVariable*>(&v)) {
                        k = static_cast<int64_t>(fp->slot);
                    } else if (const auto* clock = dynamic_cast<const ClockVariable*>(&v)) {
                        k = clock->number;
                    }
                    addRange(list, {static_cast<int32_t>(k), static_cast<int32_t>(k)});
                }
                return list;
            };
            m.setClock("x", 3.0);
            ConcreteDWLogCtx log(m.state.get());
            Edge* edges[] = {m.edge("P", "A"), nullptr};
            const Transition transition(edges);
            m.system->applyUpdates(log, &transition);
            EXPECT_EQ(log.writtenInts, logged(c.ints)) << name;
            EXPECT_EQ(log.writtenDoubles, logged(c.doubles)) << name;
            EXPECT_EQ(log.writtenClocks, logged(c.clocks)) << name;
            EXPECT_EQ(log.writtenSystemMetas, logged(c.metas)) << name;
        }
    }
}

}  // namespace
