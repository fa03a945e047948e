// Which edges the edge choice fires without testing the invariants they enter: an update that
// ends by setting a clock to a constant within its target's bound keeps that bound whatever
// it did before (heads++, x = 0), and must be read so; the others stay risks. The claim is
// held to the interpreter: each edge said to keep its invariants is fired on a grid of states
// and its target's invariant must hold after it.
#include "concrete/internal/step_facts.h"
#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/trace_generator_access.h"
#include "model/concrete_eval_context.h"
#include "model/exceptions.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace invariant_risks_test {

using concrete_testing::CompiledGenerator;
using concrete_testing::TraceGeneratorAccess;

namespace {

const char* const MODEL = R"(
int[0,5] heads; int n;
process P() {
  clock x; clock y;
  void reset(clock &c) { c = 0; }
  void late() { if (n > 2) { x = 5; } }
  state A, B { x <= 1 }, C { x <= 1 && y <= 2 };
  init A;
  trans
    A -> B { assign heads = heads < 3 ? heads + 1 : 0, x = 0; },
    A -> B { assign heads = heads < 3 ? heads + 1 : 0, x = 1; },
    A -> B { assign heads = heads < 3 ? heads + 1 : 0, x = 0, y = 7; },
    A -> C { assign heads = heads < 3 ? heads + 1 : 0, x = 0, y = 7; },
    A -> C { assign n = n + 1, y = 2, x = 0; },
    A -> B { assign n = n + 1, x = 2; },
    A -> B { assign x = 0, n = n + 1; },
    A -> B { assign n = n + 1, x = 0, late(); },
    A -> B { assign n = n + 1, reset(x); },
    A -> B { assign x = n; };
}
system P;
)";

// Whether each edge out of A is said to keep its invariants (in edge order), and why.
struct Expected
{
    bool kept;
    const char* why;
};

const Expected EXPECTED[] = {
    {true, "a reset after a conditional write"},
    {true, "a clock set on its bound"},
    {true, "a clock the target does not bound set high"},
    {false, "a clock set above the target's second bound"},
    {true, "two clocks set within the target's bounds"},
    {false, "a clock set above the bound"},
    {false, "a reset that is not last"},
    {false, "a function that may set the clock after the reset"},
    {false, "a reset through a reference"},
    {false, "a clock set from a variable"},
};

uint32_t slotOf(const System& system, const std::string& name)
{
    for (Variable* v : system.layout().variables) {
        if (v->getName() == name) {
            return static_cast<uint32_t>(dynamic_cast<const StateVariable&>(*v).slot);
        }
    }
    throw std::logic_error("no variable " + name);
}

TEST(InvariantRisks, UpdatesEndingInResetsKeepTheirTargetsBounds)
{
    CompiledGenerator m(MODEL);
    const std::vector<std::shared_ptr<Edge>>& edges = m.system->findProcess("P")->outgoing.at(0);
    ASSERT_EQ(edges.size(), std::size(EXPECTED));
    const std::vector<concrete_internal::EdgeFacts>& facts = TraceGeneratorAccess::edgeFacts(*m.generator);
    const auto factsOf = [&](const Edge* edge) -> const concrete_internal::EdgeFacts& {
        for (const concrete_internal::EdgeFacts& f : facts) {
            if (f.edge == edge) {
                return f;
            }
        }
        throw std::logic_error("no facts");
    };
    const size_t x = m.clockIndex("P.x");
    const size_t y = m.clockIndex("P.y");
    for (size_t k = 0; k < edges.size(); ++k) {
        const Edge& edge = *edges[k];
        const bool kept = !factsOf(&edge).mayBreakInvariants;
        EXPECT_EQ(kept, EXPECTED[k].kept) << EXPECTED[k].why;
        // The interpreter's word: fired from states of every kind, a kept edge's target
        // holds its invariant.
        int broken = 0;
        for (int heads = 0; heads <= 5; ++heads) {
            for (int n = 0; n <= 4; ++n) {
                for (const double clock : {0.0, 0.5, 3.0}) {
                    ConcreteState state(*m.state);
                    state.getClockValues().first[x] = clock;
                    state.getClockValues().first[y] = clock;
                    ConcreteEvalContext ctx(&state);
                    ctx.setInt(slotOf(*m.system, "heads"), heads);
                    ctx.setInt(slotOf(*m.system, "n"), n);
                    state.setLocation(0, edge.target);
                    try {
                        edge.assign->evaluate(ctx);
                    } catch (const CannotEvaluateExpression&) {
                        continue;  // a value out of range: the firing's fault, not the invariant's
                    }
                    const bool holds = edge.target->invariant()->evaluate(ctx) != 0;
                    broken += holds ? 0 : 1;
                    if (kept) {
                        EXPECT_TRUE(holds)
                            << EXPECTED[k].why << " at heads " << heads << ", n " << n << ", x " << clock;
                    }
                }
            }
        }
        // The cases said to be risks do break their bound somewhere, but for those the
        // analysis cannot read (a reset that is not last, a reset through a reference).
        if (!EXPECTED[k].kept && k != 6 && k != 8) {
            EXPECT_GT(broken, 0) << EXPECTED[k].why;
        }
    }
}

// A model with a lower bound in an invariant: the edges into it are risks (a reset into it
// breaks it), the edges into upper bounds they keep are not.
TEST(InvariantRisks, ALowerBoundInTheModelMakesOnlyTheEdgesIntoItRisks)
{
    CompiledGenerator m("process P() { clock x; state A, B { x <= 1 }, D { x >= 1; 1 }; init A;"
                        "  trans A -> B { assign x = 0; }, A -> D { assign x = 0; }, A -> D { }, D -> A { }; }"
                        "system P;");
    const struct
    {
        const char* target;
        const char* update;
        bool risk;
    } expected[] = {{"B", "x = 0", false}, {"D", "x = 0", true}, {"D", "", true}};
    const std::vector<std::shared_ptr<Edge>>& edges = m.system->findProcess("P")->outgoing.at(0);
    ASSERT_EQ(edges.size(), std::size(expected));
    for (size_t k = 0; k < edges.size(); ++k) {
        for (const concrete_internal::EdgeFacts& f : TraceGeneratorAccess::edgeFacts(*m.generator)) {
            if (f.edge == edges[k].get()) {
                EXPECT_EQ(f.mayBreakInvariants, expected[k].risk) << expected[k].target << " " << expected[k].update;
            }
        }
    }
}

// Where the edge choice refused every move of P (here a reset into x >= 1, the draw landing
// before x = 2), P draws again when time alone opens another of its moves (a guard x >= 2
// that the whole guard asks of the clock), and waits for another transition only where none
// does (a guard on a variable that no delay changes).
TEST(InvariantRisks, ARefusedProcessWaitsOnlyWhereTimeOpensNoOtherMove)
{
    for (const bool later : {true, false}) {
        SCOPED_TRACE(later ? "another move opens later" : "no move opens later");
        CompiledGenerator m(std::string("clock x; int n;"
                                        "process P() { state L0 { ; 1 }, Bad { x >= 1; 1 }, Goal { ; 1 }; init L0;"
                                        "  trans L0 -> Bad { assign x = 0; }, L0 -> Goal { guard ") +
                            (later ? "x >= 2" : "n > 0") + "; }; } system P;");
        TraceGenerator& g = *m.generator;
        const base::EngineLife::Run begun = g.beginRun();
        ConcreteState& state = g.startFrom(*m.state);
        g.nextEvent(state);
        TraceGeneratorAccess::chosenProcess(g) = 0;
        TraceGeneratorAccess::maxDelay(g) = std::numeric_limits<double>::infinity();
        EXPECT_EQ(g.chooseEdge(state), nullptr);
        const ProcessEvent& event = TraceGeneratorAccess::events(g)[0];
        EXPECT_EQ(event.valid, !later);
        if (!later) {
            EXPECT_EQ(event.time, std::numeric_limits<double>::infinity());
        }
    }
}

}  // namespace

}  // namespace invariant_risks_test
