// Every move the concrete simulator offers is one the model can make: sent back it is
// accepted, and it lands in a state that the symbolic checker reaches. From each model's
// initial state the offered moves are followed breadth first: every range of every offered
// transition sent back at its start, middle and finish, and the delays alone up to each
// finish and up to the largest delay. A move the checked firing refuses fails the test. A
// state reached is checked by asking "E<>" of its locations, variables and clock region
// (integer parts and the order of the fractional parts), which the symbolic checker,
// working on zones with a separate compilation of the model, must answer T. A state that
// offers nothing and lets no time pass must be a deadlock of the symbolic semantics too.
//
// The models meet strict bounds, broadcast receivers whose target invariant fails, a
// partner's reset that a target invariant needs, an update that breaks another process's
// invariant, channel and process priorities, committed and urgent locations and an urgent
// channel, a broadcast receiver whose guard fails at a bound it meets, channel arrays indexed
// by variables on senders and guarded receivers, and a clock copied into a bounded location.
#include "checker/model_checker.h"
#include "checker/tests/parsed_job.h"
#include "concrete/tests/compiled_generator.h"
#include "model/concrete_eval_context.h"
#include "model/variable.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using concrete_testing::CompiledGenerator;

namespace {

struct Model
{
    const char* name;
    const char* text;
    // The symbolic checker takes the deadlock predicate (not with priorities or with clock
    // guards on broadcast receivers).
    bool deadlockQueries = true;
};

const Model models[] = {
    {"StrictChain", "clock x; clock y;\n"
                    "process P() { state a { x < 1 }, b { x < 1 }, c { y < 2 }; init a;\n"
                    "  trans a -> b {}, b -> c { guard x > 0; }, c -> a { guard y > 1; assign x = 0, y = 0; }; }\n"
                    "process Q() { state q0 { y < 3 }; init q0; trans q0 -> q0 { guard y > 2; assign y = 0; }; }\n"
                    "system P, Q;"},
    {"BroadcastTargetInvariants",
     "clock x; broadcast chan b; int n;\n"
     "process P() { state l0 { x <= 5 }, l1; init l0; trans l0 -> l1 { sync b!; }, l1 -> l0 { assign x = 0; }; }\n"
     "process Q() { state l0, l1 { x <= 3 }; init l0; trans l0 -> l1 { sync b?; }, l1 -> l0 { assign n = 1; }; }\n"
     "process R() { state r0, r1 { x < 2 }; init r0; trans r0 -> r1 { guard x >= 1; sync b?; }, r1 -> r0 {}; }\n"
     "system P, Q, R;",
     false},
    {"PartnerResets", "clock x, y; chan c;\n"
                      "process P() { state p0 { x <= 4 }, p1 { y <= 1 }; init p0;\n"
                      "  trans p0 -> p1 { guard x >= 2; sync c!; }, p1 -> p0 { assign x = 0; }; }\n"
                      "process Q() { state q0; init q0; trans q0 -> q0 { sync c?; assign y = 0; }; }\n"
                      "system P, Q;"},
    {"SharedClockUpdates",
     "clock x; int n;\n"
     "process P() { state a, b; init a; trans a -> b { assign x = 4; }, a -> b { guard x >= 1; assign x = 2, n = 1; },\n"
     "  b -> a { guard x > 2; }; }\n"
     "process Q() { state q { x <= 3 }; init q; trans q -> q { guard x >= 3; assign x = 0; }; }\n"
     "system P, Q;"},
    {"ChannelPriorities",
     "clock x; broadcast chan a, b; chan priority a < b;\n"
     "process P() { state l0 { x <= 4 }, A, B; init l0;\n"
     "  trans l0 -> A { sync a!; }, l0 -> B { guard x >= 2; sync b!; }, A -> l0 { assign x = 0; }, B -> l0 { assign x = 0; }; }\n"
     "process Q() { state q0; init q0; trans q0 -> q0 { sync a?; }, q0 -> q0 { guard x > 3; sync b?; }; }\n"
     "system P, Q;",
     false},
    {"ProcessPriorities",
     "clock x; int n; chan c;\n"
     "process P() { state p0 { x <= 5 }; init p0; trans p0 -> p0 { guard x >= 1; assign x = 0, n = (n + 1) % 3; }; }\n"
     "process Q() { state q0; init q0; trans q0 -> q0 { guard x > 2 && n == 1; assign n = 0; }, q0 -> q0 { guard x < 1; sync c!; }; }\n"
     "process R() { state r0; init r0; trans r0 -> r0 { sync c?; assign n = 2; }; }\n"
     "system P < Q, R;",
     false},
    {"CommittedAndUrgent",
     "clock x; chan c; urgent chan u; int n;\n"
     "process S() { state s0 { x <= 3 }, s1; init s0; trans s0 -> s1 { guard x >= 1; sync c!; }, s1 -> s0 { assign x = 0; }; }\n"
     "process R() { state r0, r1, r2; commit r1; urgent r2; init r0;\n"
     "  trans r0 -> r1 { sync c?; }, r1 -> r2 { assign n = n + 1; }, r2 -> r0 { guard n < 3; sync u!; }; }\n"
     "process T() { state t0; init t0; trans t0 -> t0 { sync u?; }; }\n"
     "system S, R, T;"},
    {"ReceiverGuardAtABound",
     "clock x, y; broadcast chan b;\n"
     "process P() { state p0, p1; init p0; trans p0 -> p1 { sync b!; }, p1 -> p0 { guard x >= 1; }; }\n"
     "process Q() { state q0; init q0; trans q0 -> q0 { guard y == 1 && y > 1; sync b?; }; }\n"
     "system P, Q;",
     false},
    {"ChannelArrays",
     "clock x; chan ka[2]; broadcast chan ba[2]; int[0,1] v, w;\n"
     "process S() { state s0 { x <= 3 }, s1; init s0;\n"
     "  trans s0 -> s1 { guard x >= 1; sync ka[w]!; }, s0 -> s0 { sync ba[w]!; assign w = 1 - w; },\n"
     "  s1 -> s0 { assign x = 0; }; }\n"
     "process R() { state r0, r1; init r0;\n"
     "  trans r0 -> r1 { sync ka[v % 2]?; }, r0 -> r0 { guard x >= 2; sync ba[v]?; assign v = 1 - v; },\n"
     "  r1 -> r0 { assign v = 1 - v; }; }\n"
     "process Q() { state q0; init q0; trans q0 -> q0 { sync ka[1 - v]?; }, q0 -> q0 { guard x < 1; sync ba[v]?; }; }\n"
     "system S, R, Q;",
     false},
    {"CopiedClock",
     "clock x, y;\n"
     "process P() { state a { y <= 3 }, b { x <= 2 }; init a; trans a -> b { guard y >= 1; assign x = y; }, b -> a { assign y = 0; }; }\n"
     "system P;"},
};

// Time passing alone.
Edge* const noEdges[] = {nullptr};
const Transition pureDelay(noEdges);

// What the symbolic checker is asked about a concrete state: its locations, the model's
// integer variables and the region of its clocks.
std::string regionOf(const CompiledGenerator& c, ConcreteState& state)
{
    const System& system = *c.system;
    std::ostringstream text;
    const char* separator = "";
    for (size_t i = 0; i < system.layout().processes.size(); ++i) {
        text << separator << system.layout().processes[i]->name << "." << state.locations[i]->name;
        separator = " && ";
    }
    ConcreteEvalContext ctx(&state);
    for (Variable* variable : system.declaredInts()) {
        if (variable->getName().starts_with('#')) {
            continue;
        }
        text << " && " << variable->getName() << " == " << variable->getValue(ctx);
    }
    struct Clock
    {
        std::string name;
        double whole;
        double fraction;
    };
    std::vector<Clock> clocks;
    const double* values = state.getClockValues().first;
    for (uint64_t k = 0; k < system.layout().clocks.size(); ++k) {
        const std::string name = system.clockName(k);
        if (name.starts_with('#')) {
            continue;
        }
        const double v = values[k];
        clocks.push_back({name, std::floor(v), v - std::floor(v)});
    }
    for (const Clock& x : clocks) {
        if (x.fraction == 0) {
            text << " && " << x.name << " == " << x.whole;
        } else {
            text << " && " << x.name << " > " << x.whole << " && " << x.name << " < " << x.whole + 1;
        }
    }
    for (size_t i = 0; i < clocks.size(); ++i) {
        for (size_t j = i + 1; j < clocks.size(); ++j) {
            const Clock& x = clocks[i];
            const Clock& y = clocks[j];
            if (x.fraction == 0 || y.fraction == 0) {
                continue;  // the clock's own constraints fix the difference's region
            }
            const double base = x.whole - y.whole;
            const std::string difference = x.name + " - " + y.name;
            // Fractions this close are equal: far below the delays sent, far above rounding.
            if (std::fabs(x.fraction - y.fraction) < 1e-11) {
                text << " && " << difference << " == " << base;
            } else if (x.fraction < y.fraction) {
                text << " && " << difference << " > " << base - 1 << " && " << difference << " < " << base;
            } else {
                text << " && " << difference << " > " << base << " && " << difference << " < " << base + 1;
            }
        }
    }
    return text.str();
}

// The delays at which a move is sent back: the ends and the middle of every range, and those
// inside it that take a clock of the state within 5e-10 of an integer (below it and above),
// where a bound met within rounding must not move one clock off the others.
std::vector<double> delaysOf(const DelayRanges& ranges, const ConcreteState& state)
{
    std::vector<double> delays;
    for (const DelayRange& r : ranges) {
        delays.push_back(r.start);
        const double last = std::isinf(r.finish) ? r.start + 1.5 : r.finish;
        if (std::isinf(r.finish)) {
            delays.push_back(last);
        } else {
            delays.push_back((r.start + r.finish) / 2);
            delays.push_back(r.finish);
        }
        const auto [values, count] = state.getClockValuesConst();
        for (size_t k = 2; k < count; ++k) {
            for (double whole = std::ceil(values[k] + r.start); whole <= values[k] + last + 1e-9; ++whole) {
                for (const double near : {whole - 5e-10 - values[k], whole + 5e-10 - values[k]}) {
                    if (near > r.start && near < last) {
                        delays.push_back(near);
                    }
                }
            }
        }
    }
    return delays;
}

class OffersAgainstChecker : public ::testing::TestWithParam<Model>
{
protected:
    // "E<> formula" on the symbolic checker.
    bool reachable(const std::string& formula)
    {
        const auto known = answers.find(formula);
        if (known != answers.end()) {
            return known->second;
        }
        auto job = checker_testing::parsedJob(document, "E<> " + formula);
        if (job->query.formula.empty()) {
            return false;  // parsedJob failed the test
        }
        checker->modelCheck(job);
        const bool found = job->status == Verdict::SATISFIED;
        answers.emplace(formula, found);
        return found;
    }

    QORL::Document document;
    std::unique_ptr<checker::ModelChecker> checker;
    std::map<std::string, bool> answers;
};

TEST_P(OffersAgainstChecker, EveryOfferedMoveIsAcceptedAndReachable)
{
    const Model& model = GetParam();
    ASSERT_TRUE(QORL::loadModelText(model.text, document, true));
    ASSERT_TRUE(document.errors.empty()) << document.errors.front().message;
    checker = std::make_unique<checker::ModelChecker>(document, Options());
    checker->load();
    CompiledGenerator c(model.text);

    constexpr size_t MAX_STATES = 120;
    constexpr int MAX_DEPTH = 5;
    std::deque<std::pair<std::unique_ptr<ConcreteState>, int>> waiting;
    std::set<std::string> seen;
    waiting.emplace_back(std::make_unique<ConcreteState>(*c.state), 0);
    seen.insert(regionOf(c, *c.state));
    size_t moves = 0;
    while (!waiting.empty() && seen.size() < MAX_STATES) {
        auto [state, depth] = std::move(waiting.front());
        waiting.pop_front();
        const ConcreteSuccessors offers = c.generator->enumerateTransitions(*c.system, *state, 100);
        if (offers.transitions.empty() && offers.maxDelay == 0 && model.deadlockQueries) {
            EXPECT_TRUE(reachable(regionOf(c, *state) + " && deadlock"))
                << "nothing offered where time cannot pass, but no deadlock: " << regionOf(c, *state);
        }
        // Each offered transition at its delays, and time alone up to each offered finish.
        std::vector<std::pair<Transition, double>> sent;
        for (const TimedTransition& entry : offers.transitions) {
            EXPECT_FALSE(entry.ranges.empty());
            for (const double d : delaysOf(entry.ranges, *state)) {
                sent.emplace_back(entry.transition, d);
                sent.emplace_back(pureDelay, d);
            }
        }
        if (std::isfinite(offers.maxDelay) && offers.maxDelay > 0) {
            sent.emplace_back(pureDelay, offers.maxDelay);
        }
        for (const auto& [transition, d] : sent) {
            ++moves;
            auto next = std::make_unique<ConcreteState>(*state);
            const std::string from = regionOf(c, *state);
            try {
                c.generator->delayAndFire(*next, transition, d);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "refused after " << d << " from " << from << ": " << e.what();
                continue;
            }
            const std::string reached = regionOf(c, *next);
            if (!seen.insert(reached).second) {
                continue;
            }
            EXPECT_TRUE(reachable(reached)) << "reached " << reached << " after " << d << " from " << from;
            if (depth + 1 < MAX_DEPTH) {
                waiting.emplace_back(std::move(next), depth + 1);
            }
        }
        if (HasFailure()) {
            break;
        }
    }
    // The walk did get somewhere.
    EXPECT_GT(seen.size(), 3U);
    EXPECT_GT(moves, 10U);
}

// A move sent back is taken exactly when the model can make it: those the enumeration
// never offers are refused (a pair that ignores a committed location, time passing where a
// committed or urgent location or an enabled urgent synchronisation forbids it, a broadcast
// whose receiver's guard is met only within rounding), and those inside an exact window are
// taken, also between an offer's closed end and the strict bound it keeps off. The symbolic
// checker judges each case: "E<> why" is T for a move taken and F for one refused.
// What a move sent back meets: taken, or refused with its message.
const char* const taken = "";
const char* const invalidEdge = "Invalid edge received";
const char* const invalidInvariant = "Reached state with invalid invariant";

struct Move
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> edges;  // process, location (edge 0)
    double delay;
    const char* refusal;
    const char* why;
};

// A model and the moves sent back to it from its initial state.
struct MoveModel
{
    const char* name;
    const char* text;
    std::vector<Move> moves;
};

const MoveModel moveModels[] = {
    {"CommittedReceiver",
     "clock x; chan a;\n"
     "process P() { state p0, p1; init p0; trans p0 -> p1 { sync a!; }; }\n"
     "process Q() { state q0, q1; init q0; trans q0 -> q1 { sync a?; }; }\n"
     "process R() { state r0, r1; commit r0; init r0; trans r0 -> r1 { sync a?; }; }\n"
     "system P, Q, R;",
     {
         {"a pair that ignores a committed location",
          {{"P", "p0"}, {"Q", "q0"}},
          0,
          invalidEdge,
          "P.p1 && Q.q1 && R.r0"},
         {"the pair with the committed location", {{"P", "p0"}, {"R", "r0"}}, 0, taken, "P.p1 && Q.q0 && R.r1"},
         {"time passing in a committed location", {}, 0.5, invalidEdge, "P.p0 && Q.q0 && R.r0 && x > 0"},
     }},
    {"UrgentLocation",
     "clock x; process P() { state a, b; urgent a; init a; trans a -> b {}; } system P;",
     {
         {"time passing in an urgent location", {}, 0.5, invalidEdge, "P.a && x > 0"},
         {"an edge after time passed in an urgent location", {{"P", "a"}}, 0.5, invalidEdge, "P.a && x > 0"},
         {"an edge out of an urgent location at once", {{"P", "a"}}, 0, taken, "P.b && x == 0"},
     }},
    {"UrgentSynchronisation",
     "clock x, y; urgent chan a;\n"
     "process P() { state p0 { x <= 1 }; init p0; trans p0 -> p0 { sync a!; assign x = 3; }; }\n"
     "process Q() { state q0, q1; init q0; trans q0 -> q1 { assign y = 0; }, q0 -> q0 { sync a?; }; }\n"
     "system P, Q;",
     {
         {"time passing while an urgent synchronisation is enabled", {}, 0.5, invalidEdge, "P.p0 && Q.q0 && x > 0"},
         {"another edge after such a delay", {{"Q", "q0"}}, 0.5, invalidEdge, "Q.q1 && x - y > 0"},
         {"another edge at once", {{"Q", "q0"}}, 0, taken, "Q.q1 && x == 0 && y == 0"},
     }},
    {"StrictBound",
     "clock x; process P() { state a { x < 1 }, b; init a; trans a -> b {}; } system P;",
     {
         {"time up to a strict bound, past the offer's closed end", {}, 0.9999999999, taken, "P.a && x > 0 && x < 1"},
         {"an edge there", {{"P", "a"}}, 0.9999999999, taken, "P.b && x > 0 && x < 1"},
         {"time up to the strict bound itself", {}, 1, invalidInvariant, "P.a && x == 1"},
     }},
    {"ReceiverAtABound",
     "clock x, y; broadcast chan b;\n"
     "process P() { state p0, p1; init p0; trans p0 -> p1 { sync b!; }; }\n"
     "process Q() { state q0; init q0; trans q0 -> q0 { guard y >= 1; sync b?; }; }\n"
     "system P, Q;",
     {
         {"a broadcast without a receiver whose guard is met only within rounding",
          {{"P", "p0"}},
          0.9999999995,
          taken,
          "P.p1 && Q.q0 && x < 1 && x == y"},
         {"that receiver taking part",
          {{"P", "p0"}, {"Q", "q0"}},
          0.9999999995,
          invalidEdge,
          "Q.q0 && y >= 1 && x < 1"},
     }},
};

// The checker's verdict on "E<> why" and the generator's answer to the move agree, and a move
// taken moves every clock by its delay.
void expectMove(const MoveModel& model, const Move& move)
{
    QORL::Document document;
    ASSERT_TRUE(QORL::loadModelText(model.text, document, true)) << model.name;
    checker::ModelChecker checker(document, Options());
    checker.load();
    auto job = checker_testing::parsedJob(document, std::string("E<> ") + move.why);
    ASSERT_FALSE(job->query.formula.empty()) << move.why;
    checker.modelCheck(job);
    EXPECT_EQ(job->status == Verdict::SATISFIED, move.refusal[0] == 0) << move.name << ": E<> " << move.why;

    CompiledGenerator c(model.text);
    std::vector<Edge*> edges;
    for (const auto& [process, location] : move.edges) {
        edges.push_back(c.edge(process, location));
    }
    edges.push_back(nullptr);
    ConcreteState state(*c.state);
    const double before = state.getClockValuesConst().first[2];
    std::string refusal;
    try {
        c.generator->delayAndFire(state, Transition(edges.data()), move.delay);
    } catch (const std::exception& e) {
        refusal = e.what();
    }
    EXPECT_EQ(refusal, move.refusal) << move.name;
    if (refusal.empty()) {
        // Every clock moved by the delay, none put onto a bound.
        const auto [values, count] = state.getClockValuesConst();
        for (size_t k = 2; k < count; ++k) {
            EXPECT_EQ(values[k], before + move.delay) << move.name << ": clock " << k;
        }
    }
}

TEST(OffersAgainstCheckerMoves, MovesAreTakenExactlyWhenTheModelCanMakeThem)
{
    for (const MoveModel& model : moveModels) {
        for (const Move& move : model.moves) {
            expectMove(model, move);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, OffersAgainstChecker, ::testing::ValuesIn(models),
                         [](const ::testing::TestParamInfo<Model>& info) { return info.param.name; });

}  // namespace
