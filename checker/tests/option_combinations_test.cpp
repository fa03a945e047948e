// Every combination of the options a user reaches for symbolic checking, on small models:
// each query terminates with the verdict of the default options (or an honest "maybe" where
// the representation approximates), a refused combination leaves the model usable, and every
// diagnostic trace is a run of the model. The runs are re-executed by a replayer of this file
// that uses the model's own operations (locations, guards, updates, invariants, delay), not
// the search's stages.
#include "checker/model_checker.h"

#include "checker/tests/model_checker_fixture.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using checker::ModelChecker;
using checker_testing::ModelCheckTest;
using checker_testing::parsedJob;

// Time passes where the state lets it, then the invariants cut the zone.
bool delayed(SymbolicState& state)
{
    if (!state.hasUrgentOrCommitted() && !state.urgentSyncEnabled()) state.delay();
    SymbolicEvalContext context(&state);
    return state.system->checkInvariants(context, nullptr) && !state.zone.isEmpty();
}

// Re-executes the trace from the initial state: every edge starts at its process's current
// location, the guards, updates and target invariants leave valuations. With a goal, some
// valuation of the last state satisfies it. Empty when the trace is a run, else why not.
std::string replay(System& system, pipeline::Trace& trace, const std::shared_ptr<Expression>& goal)
{
    SymbolicState* state = system.createInitialState();
    std::ostringstream why;
    int step = 0;
    for (trace.reset(); !trace.atEnd() && why.str().empty(); trace.next(), ++step) {
        const Transition transition(trace.current());
        if (!delayed(*state)) {
            why << "step " << step << ": no valuation before it";
            break;
        }
        SymbolicEvalContext context(state);
        for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
            const auto slot = static_cast<size_t>((*edge)->process->number);
            if (state->locations[slot] != (*edge)->source) {
                why << "step " << step << ": " << (*edge)->process->name << " leaves a location it is not in";
                break;
            }
            if (!(*edge)->evaluateConstraintGuard(context) || state->zone.isEmpty()) {
                why << "step " << step << ": a guard of " << (*edge)->process->name << " fails";
                break;
            }
        }
        if (!why.str().empty()) break;
        for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
            state->setLocation(static_cast<uint32_t>((*edge)->process->number), (*edge)->target);
        }
        system.applyUpdates(context, &transition);
        if (!system.checkInvariants(context, nullptr) || state->zone.isEmpty()) {
            why << "step " << step << ": the target's invariants fail";
        }
    }
    if (why.str().empty() && !delayed(*state)) why << "no valuation at the end";
    if (why.str().empty() && goal != nullptr) {
        SymbolicEvalContext context(state);
        if (goal->evaluate(context) == 0 || state->zone.isEmpty()) why << "the last state misses the goal";
    }
    state->release();
    return why.str();
}

struct Query
{
    const char* text;
    Verdict exact;     // the default options' verdict
    bool reachesGoal;  // a trace ends in a state satisfying the formula
};

struct Model
{
    const char* name;
    const char* text;
    std::vector<Query> queries;
    std::vector<int8_t> consumptions;  // the state-space reductions to try
};

// A cycle that avoids the initial state and has no clock; a timer with a self-loop and a
// second clock; a producer and a consumer over a bounded buffer with a committed step and a
// meta counter. The extreme state-space reduction is tried where committed steps and cycles
// make it matter.
const Model models[] = {
    {"cycle",
     "int n;\nprocess P() { state A, B, C; init A; trans A -> B { assign n = 1; }, B -> C {}, C -> B {}; } system P;",
     {{"E<> P.C", Verdict::SATISFIED, true}, {"A[] not P.A or n == 0", Verdict::SATISFIED, false}},
     {1, 3}},
    {"timer",
     "clock x, y;\nprocess P() { state a { x <= 2 }, b, c; init a; trans a -> a { guard x >= 1; assign x = 0; }, "
     "a -> b { guard y >= 5; }, b -> c { guard y < 5; }; } system P;",
     {{"E<> P.b", Verdict::SATISFIED, true}, {"E<> P.c", Verdict::NOT_SATISFIED, false}},
     {1}},
    {"buffer",
     "const int SIZE = 3;\nint[0,SIZE] count;\nmeta int produced;\nclock t;\n"
     "process Producer() { state idle { t <= 5 }, ready; commit ready; init idle; trans idle -> ready { guard t >= 2 "
     "&& count < SIZE; }, ready -> idle { assign count++, produced++, t = 0; }; }\n"
     "process Consumer() { clock c; state run { c <= 7 }; init run; trans run -> run { guard count > 0 && c >= 3; "
     "assign count--, c = 0; }; }\nsystem Producer, Consumer;",
     {{"A[] count <= SIZE", Verdict::SATISFIED, false}, {"A[] count < SIZE", Verdict::NOT_SATISFIED, false}},
     {1, 3}},
};

// The verdicts a representation may give for an exact one: bit-state hashing may miss
// states, the convex hull without a trace may add some.
bool honest(int32_t representation, bool traced, Verdict exact, Verdict status)
{
    if (status == exact) return true;
    // An approximate search says "maybe" with the exact verdict's sign.
    if (representation == 2 || (representation == 3 && !traced)) {
        return (exact == Verdict::SATISFIED && status == Verdict::MAYBE_SATISFIED) ||
               (exact == Verdict::NOT_SATISFIED && status == Verdict::MAYBE_NOT_SATISFIED);
    }
    return false;
}

TEST_F(ModelCheckTest, EveryOptionCombinationAnswersWithRunsForTraces)
{
    struct Diagnostic
    {
        int8_t trace;
        int8_t criterion;
    };
    const Diagnostic diagnostics[] = {{0, 0}, {1, 0}, {2, 3}, {2, 1}};
    for (const Model& model : models) {
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(model.text, document, true)) << model.name;
        ASSERT_TRUE(document.errors.empty()) << model.name << ": " << document.errors.front().message;
        for (int32_t representation = 0; representation <= 3; ++representation) {
            for (const int8_t consumption : model.consumptions) {
                // One checker per compiled model: the order and the trace do not bind it.
                Options chosen;
                chosen.stateRepresentation = static_cast<StateRepresentation>(representation);
                chosen.statespaceConsumption = static_cast<StatespaceConsumption>(consumption);
                chosen.hashtableSize = 16;  // the bit table of a small model
                chosen.seed = 7;
                ModelChecker checker(document, chosen);
                checker.load();
                ASSERT_TRUE(document.errors.empty()) << model.name;
                // Depth first (1) is breadth first's loop with another order: 0 and 2 cover it.
                for (const int8_t order : {int8_t{0}, int8_t{2}, int8_t{3}, int8_t{4}}) {
                    for (const Diagnostic& diagnostic : diagnostics) {
                        chosen.searchOrder = static_cast<SearchOrder>(order);
                        chosen.diagnosticTrace = static_cast<DiagnosticTrace>(diagnostic.trace);
                        chosen.optimalityCriterion = static_cast<OptimalityCriterion>(diagnostic.criterion);
                        checker.setOptions(chosen);
                        std::ostringstream where;
                        where << model.name << " -R" << representation << " -S" << int{consumption} << " -o"
                              << int{order} << " -t" << int{diagnostic.trace} << "/" << int{diagnostic.criterion};
                        // The random orders with a cost and the optimal order need a criterion;
                        // the refusal leaves the model loaded for the next combination.
                        const bool refused = order >= 3 && diagnostic.criterion == 0;
                        for (const Query& query : model.queries) {
                            auto job = parsedJob(document, query.text);
                            if (refused) {
                                EXPECT_THROW(checker.modelCheck(job), LogicError) << where.str();
                                continue;
                            }
                            try {
                                checker.modelCheck(job);
                            } catch (const std::exception& e) {
                                ADD_FAILURE() << where.str() << " " << query.text << ": " << e.what();
                                continue;
                            }
                            const bool traced = diagnostic.trace != 0;
                            EXPECT_TRUE(honest(representation, traced, query.exact, job->status))
                                << where.str() << " " << query.text << ": status " << job->status;
                            if (job->trace == nullptr) continue;
                            const std::string why = replay(*checker.getSystem(), *job->trace,
                                                           query.reachesGoal ? job->getCompiled(0) : nullptr);
                            EXPECT_EQ(why, "") << where.str() << " " << query.text;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
