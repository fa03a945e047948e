// The edge facts test a guard that compares plain integers with constants (and clocks with
// bounds) themselves, without the compiled block: on every state of a grid they must give
// what the block gives, on the plain context and on the delay context the sampler uses. And
// they write an update of constants into integers and clocks themselves: on every state of
// a grid the state must end as the compiled block leaves it.
#include "concrete/internal/step_facts.h"
#include "concrete/tests/compiled_generator.h"
#include "model/concrete_eval_context.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using concrete_testing::CompiledGenerator;

namespace {

// Guards of every comparison form: either operand order, <, <=, ==, !=, >, >=, negations,
// conjunctions with clock bounds; and some the facts leave to the block (disjunctions,
// arithmetic, array elements indexed by a variable).
const char* const MODEL = R"(
int id; int n; int a[3];
process P(const int pid) {
  clock x;
  state A, B;
  init A;
  trans
    A -> B { guard id == 0; },
    A -> B { guard id == pid; },
    A -> B { guard 2 < id; },
    A -> B { guard id <= 1; },
    A -> B { guard id != pid; },
    A -> B { guard !(id >= 2); },
    A -> B { guard id > 1 && n < 2; },
    A -> B { guard x > 2 && id == pid; },
    A -> B { guard x <= 1 && 1 == n && id >= 1; },
    A -> B { guard id == 0 || n == 1; },
    A -> B { guard id + n == 2; },
    A -> B { guard a[id] == 1; };
}
P1 = P(1); P2 = P(2);
system P1, P2;
)";

// The integer slot of the static variable named name.
uint32_t slotOf(const System& system, const std::string& name)
{
    for (Variable* v : system.layout().variables) {
        if (v->getName() == name) {
            return static_cast<uint32_t>(dynamic_cast<const StateVariable&>(*v).slot);
        }
    }
    throw std::logic_error("no variable " + name);
}

TEST(StepFacts, DirectGuardsAgreeWithTheCompiledBlocks)
{
    CompiledGenerator m(MODEL);
    const std::vector<std::shared_ptr<Edge>>& edges = m.system->findProcess("P2")->outgoing.at(0);
    ASSERT_EQ(edges.size(), 12u);
    std::vector<concrete_internal::EdgeFacts> facts;
    for (const std::shared_ptr<Edge>& edge : edges) {
        facts.push_back(concrete_internal::EdgeFacts::of(*m.system, *edge));
    }
    // The plain comparisons take the direct path; the others keep the block.
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_TRUE(facts[k].directGuard) << edges[k]->guardSource.toString(true);
    }
    EXPECT_TRUE(facts[7].guardAsksClocks);
    EXPECT_FALSE(facts[6].guardAsksClocks);
    const size_t x = m.clockIndex("P2.x");
    int tested = 0;
    for (int id = -1; id <= 3; ++id) {
        for (int n = 0; n <= 2; ++n) {
            for (const double clock : {0.0, 1.0, 1.0 + 1e-12, 2.0, 2.0 + 1e-12, 2.5}) {
                ConcreteState state(*m.state);
                state.getClockValues().first[x] = clock;
                ConcreteEvalContext ctx(&state);
                ctx.setInt(slotOf(*m.system, "id"), id);
                ctx.setInt(slotOf(*m.system, "n"), n);
                std::vector<double> rates(state.getClockValues().second, 1.0);
                DelayEvalContext delay(&state, &rates);
                for (size_t k = 0; k < edges.size(); ++k) {
                    if (k == 11 && (id < 0 || id > 2)) {
                        continue;  // a[id] out of range: the block's fault
                    }
                    const std::string guard = edges[k]->guardSource.toString(true);
                    EXPECT_EQ(facts[k].guardHolds(ctx), edges[k]->evaluateGuard(ctx))
                        << guard << " at id " << id << ", n " << n << ", x " << clock;
                    EXPECT_EQ(facts[k].guardHolds(delay), edges[k]->evaluateGuard(delay))
                        << guard << " at id " << id << ", n " << n << ", x " << clock;
                    // Asking moved no clock.
                    EXPECT_EQ(state.getClockValues().first[x], clock);
                    ++tested;
                }
            }
        }
    }
    EXPECT_GT(tested, 0);
}

// A clock guard the state meets exactly is taken without asking the state (within its
// rounding) or the event times' context: both must then hold. Over conjunctions of upper, lower
// and difference bounds, strict and not, on clocks at, just below and just above the bounds,
// running at rates that stop them, slow or speed them or run them backwards.
TEST(StepFacts, AGuardHeldExactlyHoldsOnBothContexts)
{
    CompiledGenerator m("process P() { clock x; clock y; state A; init A; }\nsystem P;\n");
    const uint32_t clocks[] = {0, static_cast<uint32_t>(m.clockIndex("P.x")),
                               static_cast<uint32_t>(m.clockIndex("P.y"))};
    const double offsets[] = {0.0, 1e-15, -1e-15, 5e-10, -5e-10, 1e-9, -1e-9, 3e-9, -3e-9, 0.25, -0.5};
    const double rateChoices[] = {1.0, 1.0, 0.0, 2.0, 0.5, -1.0};
    std::mt19937 pick(3);
    const auto any = [&pick](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(pick); };
    int exact = 0;
    int roundedOnly = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        ConcreteState state(*m.state);
        double* values = state.getClockValues().first;
        std::vector<double> rates(state.getClockValues().second, 1.0);
        for (size_t k = 1; k < 3; ++k) {
            values[clocks[k]] = static_cast<double>(any(4)) + offsets[any(std::size(offsets))];
            rates[clocks[k]] = rateChoices[any(std::size(rateChoices))];
        }
        concrete_internal::ClockConjunction guard;
        const size_t count = 1 + any(3);
        for (size_t k = 0; k < count; ++k) {
            uint32_t i = clocks[any(3)];
            uint32_t j = clocks[any(3)];
            if (i == j) {
                j = i == 0 ? clocks[1] : 0;
            }
            const auto bound = static_cast<int32_t>(any(7)) - 3;
            const int32_t raw = 2 * bound + (any(2) == 0 ? 0 : 1);
            guard.constraints.push_back({i, j, raw});
        }
        guard.ends.push_back(static_cast<uint32_t>(guard.constraints.size()));
        guard.known = true;
        if (!guard.heldExactly(values, rates)) {
            ConcreteEvalContext concrete(&state);
            const ConcreteState::GuardQuestion asking(state);
            roundedOnly += guard.holds(concrete) ? 1 : 0;
            continue;
        }
        ++exact;
        ConcreteEvalContext concrete(&state);
        {
            const ConcreteState::GuardQuestion asking(state);
            ASSERT_TRUE(guard.holds(concrete)) << "trial " << trial;
        }
        DelayEvalContext delays(&state, &rates);
        ASSERT_TRUE(guard.holds(delays)) << "trial " << trial;
    }
    // Both kinds are met often: guards met exactly, and guards the state meets only otherwise
    // (within rounding, or a strict bound left to the context).
    EXPECT_GT(exact, 10000);
    EXPECT_GT(roundedOnly, 1000);
}

// Updates of every form: constants into integers, clocks, array elements and struct fields
// at constant places, parameters folded into constants; and those the facts leave to the
// block (an element indexed by a variable, a value read from a variable or clock, a function
// with a reference parameter, a value out of the variable's range).
const char* const UPDATES = R"(
int id; int n; int a[3]; int[0,3] r; bool b;
typedef struct { int f; bool g; } S;
S s;
void set(int &v) { v = 2; }
process P(const int pid) {
  clock x; clock y;
  state A, B;
  init A;
  trans
    A -> B { },
    A -> B { assign x = 0; },
    A -> B { assign x = 0, id = pid; },
    A -> B { assign id = 0, y = 3, n = -4, x = 1; },
    A -> B { assign a[2] = 5, s.f = 7, s.g = true, b = true; },
    A -> B { assign r = 3, id = pid, id = 1; },
    A -> B { assign a[id] = 1; },
    A -> B { assign x = y; },
    A -> B { assign set(n); },
    A -> B { assign id = n; },
    A -> B { assign n = pid + n; };
}
P1 = P(1); P2 = P(2);
system P1, P2;
)";

TEST(StepFacts, DirectUpdatesAgreeWithTheCompiledBlocks)
{
    CompiledGenerator m(UPDATES);
    const std::vector<std::shared_ptr<Edge>>& edges = m.system->findProcess("P2")->outgoing.at(0);
    ASSERT_EQ(edges.size(), 11u);
    std::vector<concrete_internal::EdgeFacts> facts;
    for (const std::shared_ptr<Edge>& edge : edges) {
        facts.push_back(concrete_internal::EdgeFacts::of(*m.system, *edge));
    }
    // The constant writes take the direct path; the others keep the block.
    for (size_t k = 0; k < edges.size(); ++k) {
        EXPECT_EQ(facts[k].directUpdate, k < 6) << edges[k]->assignSource.toString(true);
    }
    EXPECT_EQ(facts[3].updateStores.size(), 4u);
    const size_t x = m.clockIndex("P2.x");
    const size_t y = m.clockIndex("P2.y");
    int tested = 0;
    for (int id = 0; id <= 2; ++id) {
        for (int n = -1; n <= 1; ++n) {
            for (const double clock : {0.0, 1.5, 2.0 + 1e-12}) {
                ConcreteState before(*m.state);
                before.getClockValues().first[x] = clock;
                before.getClockValues().first[y] = clock + 1;
                ConcreteEvalContext setter(&before);
                setter.setInt(slotOf(*m.system, "id"), id);
                setter.setInt(slotOf(*m.system, "n"), n);
                for (size_t k = 0; k < edges.size(); ++k) {
                    ConcreteState direct(before);
                    ConcreteState compiled(before);
                    ConcreteEvalContext directContext(&direct);
                    ConcreteEvalContext compiledContext(&compiled);
                    facts[k].applyUpdate(directContext);
                    if (edges[k]->assign) {
                        edges[k]->assign->evaluate(compiledContext);
                    }
                    const std::string update = edges[k]->assignSource.toString(true);
                    EXPECT_TRUE(static_cast<const DiscreteState&>(direct) == compiled)
                        << update << " at id " << id << ", n " << n << ", x " << clock;
                    const auto [values, count] = direct.getClockValues();
                    ASSERT_EQ(count, compiled.getClockValues().second);
                    EXPECT_EQ(std::memcmp(values, compiled.getClockValues().first, count * sizeof(double)), 0)
                        << update << " at id " << id << ", n " << n << ", x " << clock;
                    ++tested;
                }
            }
        }
    }
    EXPECT_GT(tested, 0);
}

// A value out of the variable's range is the block's to report: the facts do not write it.
TEST(StepFacts, RefusedWritesStayWithTheBlock)
{
    CompiledGenerator m(R"(
int[0,3] r;
process P() {
  clock x;
  state A, B;
  init A;
  trans
    A -> B { assign r = 4; },
    A -> B { assign r = 2, r = -1; };
}
Q = P();
system Q;
)");
    for (const std::shared_ptr<Edge>& edge : m.system->findProcess("Q")->outgoing.at(0)) {
        const concrete_internal::EdgeFacts facts = concrete_internal::EdgeFacts::of(*m.system, *edge);
        EXPECT_FALSE(facts.directUpdate) << edge->assignSource.toString(true);
        ConcreteState state(*m.state);
        ConcreteEvalContext ctx(&state);
        EXPECT_THROW(facts.applyUpdate(ctx), CannotEvaluateExpression) << edge->assignSource.toString(true);
    }
}

}  // namespace
