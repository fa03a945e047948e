// The law of a process's delay in runs of the trace generator: two independent processes P(c)
// with local clocks leave A (invariant y <= 2c) by the guard y >= 2c - 2, so each leaves at a
// time uniform over its own window [2c - 2, 2c], whatever the other process's window and the
// order of the system line. The empirical distribution functions are checked at the quartiles
// with margins of five standard deviations, so the checks hold for any seed.
#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/trace_generator_access.h"
#include "model/concrete_eval_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using concrete_testing::CompiledGenerator;
using Access = concrete_testing::TraceGeneratorAccess;

namespace {

struct DelayCase
{
    int first;   // c of P1
    int second;  // c of P2
    const char* system;
};

void PrintTo(const DelayCase& c, std::ostream* os)
{
    *os << "P1 = P(" << c.first << "), P2 = P(" << c.second << "), " << c.system;
}

std::string modelOf(const DelayCase& c)
{
    return "process P(const int c) { clock y; state A { y <= 2 * c }, B; init A; trans A -> B { guard y >= 2 * c - 2; "
           "}; } P1 = P(" +
           std::to_string(c.first) + "); P2 = P(" + std::to_string(c.second) + "); " + c.system;
}

class DelayLaw : public ::testing::TestWithParam<DelayCase>
{};

TEST_P(DelayLaw, EachProcessLeavesUniformlyOverItsOwnWindow)
{
    CompiledGenerator m(modelOf(GetParam()));
    TraceGenerator& g = *m.generator;
    const Process* p1 = m.system->findProcess("P1");
    const Process* p2 = m.system->findProcess("P2");
    const auto slot1 = static_cast<uint32_t>(p1->number);
    const auto slot2 = static_cast<uint32_t>(p2->number);
    const int c[2] = {GetParam().first, GetParam().second};
    constexpr int RUNS = 4000;
    std::vector<double> leave[2];
    for (int run = 0; run < RUNS; ++run) {
        const base::EngineLife::Run begun = g.beginRun();
        ConcreteState state(*m.state);
        Access::events(g).clear();
        g.computeCurrentRates(state);
        double left[2] = {-1, -1};
        while (left[0] < 0 || left[1] < 0) {
            const auto [delayOnly, d] = g.nextEvent(state);
            ASSERT_TRUE(std::isfinite(d));
            if (d != 0) {
                g.delay(state, d);
            }
            if (delayOnly) {
                continue;
            }
            ConcreteEvalContext ctx(&state);
            g.fireTransition(state, ctx, g.matchReceivers(state, g.chooseEdge(state)));
            const double now = state.getClockValues().first[1];
            for (const uint32_t slot : {slot1, slot2}) {
                const int k = slot == slot1 ? 0 : 1;
                if (left[k] < 0 && state.getLocation(slot)->name == "B") {
                    left[k] = now;
                }
            }
        }
        leave[0].push_back(left[0]);
        leave[1].push_back(left[1]);
    }
    const double margin = 5 * 0.5 / std::sqrt(RUNS);
    for (int k = 0; k < 2; ++k) {
        const double lo = 2 * c[k] - 2;
        const double hi = 2 * c[k];
        for (const double q : {0.25, 0.5, 0.75}) {
            const double point = lo + q * (hi - lo);
            int below = 0;
            for (const double t : leave[k]) {
                ASSERT_GE(t, lo);
                ASSERT_LE(t, hi);
                below += t <= point ? 1 : 0;
            }
            EXPECT_NEAR(static_cast<double>(below) / RUNS, q, margin) << "P" << k + 1 << " at " << point;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsAndOrders, DelayLaw,
                         ::testing::Values(
                             // P1's bound comes before P2's window opens: P1 acts first in every run.
                             DelayCase{2, 5, "system P1, P2;"}, DelayCase{2, 5, "system P2, P1;"},
                             DelayCase{3, 6, "system P1, P2;"}, DelayCase{3, 6, "system P2, P1;"},
                             // Windows that meet at one point, and windows that overlap.
                             DelayCase{2, 3, "system P1, P2;"}, DelayCase{2, 3, "system P2, P1;"},
                             DelayCase{3, 3, "system P2, P1;"}));

}  // namespace
