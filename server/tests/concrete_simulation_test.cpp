// The back ends of the concrete simulator on small compiled models: the successor, the random
// step under both semantics (which transition, which delays, which refusal), the curves of
// the horizon run, and the successor's offers against the symbolic successor step.
#include "server/tests/concrete_json_testing.h"

#include "base/options.h"
#include "base/random_generator.h"
#include "concrete/errors.h"
#include "concrete/trace_generator.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/variable.h"
#include "pipeline/tests/inert_strategy.h"
#include "server/concrete_simulation.h"
#include "server/horizon_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace concrete_simulation_test {
namespace {

using namespace symbolic_testing;
using concrete_json_testing::model_c;
using concrete_json_testing::written;

constexpr double inf = std::numeric_limits<double>::infinity();

// The text of the exception E that call raises; "" when it raises none.
template <typename E = std::logic_error, typename Call>
std::string refusal_of(Call&& call)
{
    try {
        call();
        return "";
    } catch (const E& e) {
        return e.what();
    }
}

// A model loaded into a session of its own, with a fixed seed and the session's options.
class simulation
{
public:
    explicit simulation(const std::string& xml) : model(xml) { base::RandomGenerator::setSeedCounter(66); }

    std::unique_ptr<ConcreteState> initial() { return ConcreteState::createInitial(model.system()); }

    random_step random(int32_t semantics, double horizon, const ConcreteState& state)
    {
        random_args args;
        args.state = std::make_unique<ConcreteState>(state);
        args.semantics = semantics;
        args.horizon = horizon;
        return concrete_random_dispatch(model.system(), nullptr, model.session.current_options(), args);
    }
    random_step random(int32_t semantics, double horizon) { return random(semantics, horizon, *initial()); }

    // The message of the NoTransitionAvailableException a random step raises; "" when it
    // takes a transition.
    std::string refusal(int32_t semantics, double horizon, const ConcreteState& state)
    {
        return refusal_of<NoTransitionAvailableException>([&] { random(semantics, horizon, state); });
    }

    HorizonSeries horizon(double h, const ConcreteState& state)
    {
        horizon_args args;
        args.state = std::make_unique<ConcreteState>(state);
        args.horizon = h;
        return concrete_horizon_series(model.system(), nullptr, model.session.current_options(), args);
    }

    Transition first_edge()
    {
        Edge* edges[2] = {model.system().layout().processes[0]->outgoing[0][0].get(), nullptr};
        return Transition::intern(Transition(edges));
    }

    loaded_model model;
};

// A with its invariant, and an edge to B with the given guard.
std::string guarded(const std::string& guard, const std::string& invariant = "x &lt;= 5",
                    const std::string& declaration = "clock x;")
{
    return nta(declaration,
               xml_template("P", location("A", invariant) + location("B"), "A",
                            transition("A", "B", {{"guard", guard.c_str()}})),
               "system P;");
}

// x falls at rate -x while y runs; the edge to B is enabled from y = 8 on, and y <= 10 holds A.
const std::string decaying = guarded("y &gt;= 8", "y &lt;= 10 &amp;&amp; x' == -x", "clock x = 1, y;");

TEST(ConcreteSuccessor, FiresAfterTheDelayAndListsWhatFollows)
{
    simulation sim(model_c());
    successor_args args;
    args.state = sim.initial();
    args.delay = 3;
    args.edges = sim.first_edge();
    args.interval = 10;
    const ConcreteSuccessors next =
        concrete_successor(sim.model.system(), nullptr, sim.model.session.current_options(), args);
    EXPECT_EQ(args.state.get(), next.state) << "the request's own state becomes the successor";
    ConcreteEvalContext context(args.state.get());
    EXPECT_EQ(1, sim.model.system().layout().intVariables[0]->getValue(context));
    EXPECT_EQ(3.0, args.state->getClockValues().first[2]);
    EXPECT_TRUE(next.transitions.empty());
    EXPECT_EQ(inf, next.maxDelay);
}

TEST(ConcreteSuccessor, ANegativeDelayIsRefusedBeforeTheStateMoves)
{
    simulation sim(model_c());
    successor_args args;
    args.state = sim.initial();
    args.state->getClockValues().first[2] = 4;
    const std::string before = written(*args.state);
    for (const double delay : {-1.0, -inf, -1e-300}) {
        args.delay = delay;
        EXPECT_EQ(negative_delay_text, refusal_of([&] {
                      concrete_successor(sim.model.system(), nullptr, sim.model.session.current_options(), args);
                  }));
        EXPECT_EQ(before, written(*args.state));
    }
}

// Semantics 0 draws the delay uniformly over the whole span of the transition's ranges;
// semantics 1 races the process's event time, drawn uniformly up to its invariant.
TEST(ConcreteRandomStep, TheDelayOfTheOnlyTransition)
{
    struct span_case
    {
        const char* name;
        std::string xml;
        int32_t semantics;
        double low;
        double high;
        bool high_included;
        double mean;  // NaN: not checked
    };
    const std::vector<span_case> cases = {
        {"bounded", model_c(), 0, 2, 5, false, 3.5},
        // 1 / (1 - u) * 10 + 2 with u in [0, 1)
        {"unbounded", model_c(""), 0, 12, inf, false, std::nan("")},
        {"stochastic", model_c(), 1, 2, 5, true, 3.5},
    };
    for (const span_case& c : cases) {
        SCOPED_TRACE(c.name);
        simulation sim(c.xml);
        const Transition edge = sim.first_edge();
        double sum = 0;
        const int draws = 400;
        for (int k = 0; k < draws; ++k) {
            const random_step step = sim.random(c.semantics, 10);
            ASSERT_EQ(edge.edges, step.transition.edges);
            ASSERT_LE(c.low, step.delay);
            ASSERT_TRUE(step.delay < c.high || (c.high_included && step.delay == c.high)) << step.delay;
            sum += step.delay;
        }
        if (!std::isnan(c.mean)) {
            // Five standard deviations of the mean of 400 uniform draws over [2, 5].
            EXPECT_NEAR(c.mean, sum / draws, 0.22);
        }
    }
}

// A broadcast on [0, 4] that a receiver joins on [1, 3]: the sender alone may go on [0, 1)
// and on (3, 4]. Its delay is drawn within those ranges, never in the gap between them,
// where the receiver would have to join: every step drawn is accepted when sent back.
TEST(ConcreteRandomStep, DelaysAreDrawnWithinTheRanges)
{
    simulation sim(
        nta("broadcast chan b; clock x;",
            xml_template("P", location("A", "x &lt;= 4") + location("B"), "A",
                         transition("A", "B", {{"synchronisation", "b!"}})) +
                xml_template(
                    "Q", location("q0") + location("q1"), "q0",
                    transition("q0", "q1", {{"guard", "x &gt;= 1 &amp;&amp; x &lt;= 3"}, {"synchronisation", "b?"}})),
            "system P, Q;"));
    const Transition alone = sim.first_edge();
    int draws = 0;
    int late = 0;
    for (int k = 0; k < 400; ++k) {
        const random_step step = sim.random(0, 10);
        if (step.transition.edges != alone.edges) {
            ASSERT_LE(1, step.delay);
            ASSERT_LE(step.delay, 3);
        } else {
            ++draws;
            ASSERT_LE(0, step.delay);
            ASSERT_LE(step.delay, 4);
            ASSERT_TRUE(step.delay < 1 || step.delay > 3) << step.delay;
            late += step.delay > 3 ? 1 : 0;
        }
        successor_args args;
        args.state = sim.initial();
        args.delay = step.delay;
        args.edges = step.transition;
        args.interval = 10;
        EXPECT_NO_THROW(concrete_successor(sim.model.system(), nullptr, sim.model.session.current_options(), args))
            << step.delay;
    }
    // Each entry is drawn with probability 1/2; the sender's two ranges are equally long.
    EXPECT_NEAR(200, draws, 50);
    EXPECT_NEAR(0.5, late / double(draws), 0.18);
}

// With a < b only the b pair can be taken from L0: semantics 0 draws it alone; semantics 1,
// the stochastic semantics, knows no priorities and is refused as the statistical checkers
// refuse them.
TEST(ConcreteRandomStep, PrioritiesAreAppliedOrRefused)
{
    simulation sim(nta("broadcast chan a, b; clock x; chan priority a &lt; b;",
                       xml_template("P", location("L0", "x &lt;= 2") + location("A") + location("B"), "L0",
                                    transition("L0", "A", {{"synchronisation", "a!"}}) +
                                        transition("L0", "B", {{"synchronisation", "b!"}})) +
                           xml_template("Q", location("q0") + location("q1"), "q0",
                                        transition("q0", "q1", {{"synchronisation", "a?"}}) +
                                            transition("q0", "q1", {{"synchronisation", "b?"}})),
                       "system P, Q;"));
    for (int k = 0; k < 50; ++k) {
        const random_step step = sim.random(0, 10);
        ASSERT_EQ(step.transition.edges[0]->target->name, "B");
    }
    EXPECT_EQ(refusal_of<LogicError>([&] { sim.random(1, 10); }), "Priorities are not supported");
}

// Where time is integrated, the stochastic step passes in many small delays: their sum is the
// step's delay, and it must land where the guard holds.
TEST(ConcreteRandomStep, IntegratedStepsAddUpToTheDelay)
{
    simulation sim(decaying);
    const Transition edge = sim.first_edge();
    for (int k = 0; k < 20; ++k) {
        const random_step s0 = sim.random(0, 12);
        EXPECT_EQ(edge.edges, s0.transition.edges);
        EXPECT_LE(8, s0.delay);
        EXPECT_LE(s0.delay, 10);
        const random_step s1 = sim.random(1, 12);
        EXPECT_EQ(edge.edges, s1.transition.edges);
        EXPECT_LE(8 - 1e-9, s1.delay);
        EXPECT_LE(s1.delay, 10 + 1e-9);
    }
}

// A strategy that first waits, then takes its edge at once.
class waiting_strategy : public pipeline_testing::InertStrategy
{
public:
    Edge* edge = nullptr;
    double wait = 0;
    int resets = 0;

    std::pair<Edge*, double> nextMove(const ConcreteState&, double) override { return {edge, 0.0}; }
    double nextDelay(const ConcreteState&) override { return wait; }
    void reset() override { ++resets; }
};

TEST(ConcreteRandomStep, TheStochasticStepFollowsTheStrategy)
{
    simulation sim(model_c());
    const Transition edge = sim.first_edge();
    auto strategy = std::make_shared<waiting_strategy>();
    strategy->edge = edge.edges[0];
    strategy->wait = 2.5;
    random_args args;
    args.state = sim.initial();
    args.semantics = 1;
    args.horizon = 10;
    for (int k = 1; k <= 3; ++k) {
        const random_step step =
            concrete_random_dispatch(sim.model.system(), strategy, sim.model.session.current_options(), args);
        EXPECT_EQ(edge.edges, step.transition.edges);
        // The strategy's wait counts; its edge is then due at once.
        EXPECT_EQ(2.5, step.delay);
        EXPECT_EQ(k, strategy->resets) << "each step is a run of its own";
    }
}

TEST(ConcreteRandomStep, WithoutATransitionTheRefusalSaysWhy)
{
    struct refusal_case
    {
        const char* name;
        std::string xml;
        const char* location;  // where the state is
        double horizon;
        const char* text;
    };
    const std::vector<refusal_case> cases = {
        {"no edges", model_c(), "b", 10, deadlock_text},
        // The horizon plays no part where time need not be integrated.
        {"no edges, no horizon", model_c(), "b", 0.5, deadlock_text},
        {"edge beyond the horizon", decaying, "A", 5, no_transition_within_horizon_text},
        {"integrated, no edges", decaying, "B", 5, deadlock_text},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        simulation sim(c.xml);
        std::unique_ptr<ConcreteState> state = sim.initial();
        const Process& process = *sim.model.system().layout().processes[0];
        for (Location* location : process.locations) {
            if (location->name == c.location) {
                state->setLocation(0, location);
            }
        }
        EXPECT_EQ(c.text, sim.refusal(0, c.horizon, *state));
        EXPECT_EQ(c.text, sim.refusal(1, c.horizon, *state));
    }
}

TEST(ConcreteRandomStep, ACommittedLocationWithoutEnabledEdge)
{
    simulation sim(model_c("x &lt;= 5", "committed"));
    EXPECT_EQ(deadlock_text, sim.refusal(0, 10, *sim.initial()));
    // The race finds no process that may act, and time may not pass.
    EXPECT_THROW(sim.random(1, 10), TimeLockError);
}

TEST(ConcreteRandomStep, OnlyTwoSemanticsAreKnown)
{
    simulation sim(model_c());
    for (const int32_t semantics : {2, -1}) {
        EXPECT_EQ(unknown_semantics_text, refusal_of([&] { sim.random(semantics, 10); })) << semantics;
    }
}

TEST(ConcreteRandomStep, TheRequestStateIsNotChanged)
{
    simulation sim(model_c());
    random_args args;
    args.state = sim.initial();
    args.horizon = 10;
    const std::string before = written(*args.state);
    for (const int32_t semantics : {0, 1}) {
        args.semantics = semantics;
        concrete_random_dispatch(sim.model.system(), nullptr, sim.model.session.current_options(), args);
        EXPECT_EQ(before, written(*args.state));
    }
}

using points = std::vector<std::pair<double, double>>;

TEST(ConcreteHorizon, OneCurvePerClockValueThenPerVariable)
{
    simulation sim(guarded("x &gt;= 2", "x &lt;= 10", "int n = 3; double d = 0.5; clock x;"));
    // The model checker's own meta variable, counting transitions.
    sim.model.system().addDepthCounter();
    std::unique_ptr<ConcreteState> state = sim.initial();
    const HorizonSeries result = sim.horizon(10, *state);
    std::vector<std::string> titles;
    for (const plain_series& series : result.series) {
        titles.push_back(series.title);
        EXPECT_EQ("pl", series.type);
        EXPECT_EQ("red", series.color);
    }
    EXPECT_EQ((std::vector<std::string>{"#t(0)", "#time", "x", "n", "d", "#depth"}), titles);
    ASSERT_EQ(6u, result.series.size());
    EXPECT_EQ((points{{0, 0}, {10, 0}}), *result.series[0].points);
    EXPECT_EQ((points{{0, 0}, {10, 10}}), *result.series[1].points);
    EXPECT_EQ((points{{0, 0}, {10, 10}}), *result.series[2].points);
    EXPECT_EQ((points{{0, 3}, {10, 3}}), *result.series[3].points);
    EXPECT_EQ((points{{0, 0.5}, {10, 0.5}}), *result.series[4].points);
    EXPECT_EQ((points{{0, 0}, {10, 0}}), *result.series[5].points);
    // The points survive the record's move out of the back end.
    EXPECT_EQ(&result.clocks[2].points, result.series[2].points);
}

// Time passes only as far as the invariants let it, with constant rates as with integrated
// ones: x <= 5 refuses a horizon of 10 at the invariant, and allows one of 5.
TEST(ConcreteHorizon, AHorizonPastAnInvariantIsRefusedThere)
{
    for (const std::string& model : {guarded("x &gt;= 2"), decaying}) {
        simulation sim(model);
        std::unique_ptr<ConcreteState> state = sim.initial();
        EXPECT_THROW(sim.horizon(model == decaying ? 20 : 10, *state), ViolatedInvariantError) << model;
        EXPECT_NO_THROW(sim.horizon(5, *state)) << model;
    }
}

TEST(ConcreteHorizon, IntegratedClocksFollowTheirRates)
{
    simulation sim(decaying);
    std::unique_ptr<ConcreteState> state = sim.initial();
    state->getClockValues().first[1] = 2;  // the global time
    const HorizonSeries result = sim.horizon(1, *state);
    ASSERT_EQ(4u, result.series.size());
    const points& x = *result.series[2].points;
    ASSERT_GE(x.size(), 2u);
    EXPECT_EQ(std::make_pair(2.0, 1.0), x.front());
    EXPECT_EQ(3.0, x.back().first);
    EXPECT_NEAR(std::exp(-1.0), x.back().second, 0.05);
    for (size_t k = 1; k < x.size(); ++k) {
        EXPECT_LT(x[k - 1].first, x[k].first);
        EXPECT_GT(x[k - 1].second, x[k].second);
    }
    // y runs at rate 1: two points however many steps were taken.
    EXPECT_EQ((points{{2, 0}, {3, 1}}), *result.series[3].points);
}

TEST(ConcreteHorizon, HorizonsThatCannotBeFollowedAreRefused)
{
    struct horizon_case
    {
        double horizon;
        std::string text;
    };
    const std::vector<horizon_case> cases = {
        {inf, INVALID_HORIZON},
        {-inf, INVALID_HORIZON},
        {std::nan(""), INVALID_HORIZON},
        {-1, negative_horizon_text},
    };
    for (const std::string& xml : {model_c(), decaying}) {
        simulation sim(xml);
        std::unique_ptr<ConcreteState> state = sim.initial();
        for (const horizon_case& c : cases) {
            EXPECT_EQ(c.text, refusal_of([&] { sim.horizon(c.horizon, *state); })) << c.horizon;
        }
    }
}

// At a global time of 2^53 an integration step no longer moves the time: following it would
// never end.
TEST(ConcreteHorizon, AHorizonThatStepsCannotReachIsRefused)
{
    simulation sim(decaying);
    std::unique_ptr<ConcreteState> state = sim.initial();
    state->getClockValues().first[1] = 9007199254740992.0;
    EXPECT_EQ(TraceGenerator::horizonTooLargeText(), refusal_of([&] { sim.horizon(4, *state); }));
}

}  // namespace
}  // namespace concrete_simulation_test

namespace concrete_simulation_test {
namespace {

// The moves a state allows, each as its edges in address order.
using moves = std::set<std::vector<const Edge*>>;

std::vector<const Edge*> edges_of(const Transition& transition)
{
    std::vector<const Edge*> edges;
    for (Edge* const* e = transition.edges; *e != nullptr; ++e) {
        edges.push_back(*e);
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

// The transitions the symbolic successor step takes from the point of a state whose clocks
// are whole numbers (after any delay its invariants allow), those that reach a state.
moves symbolic_moves(simulation& sim, const ConcreteState& state)
{
    pooled_state point = sim.model.initial();
    point->DiscreteState::assign(state);
    point->zone.setInit();
    const auto [values, count] = state.getClockValuesConst();
    for (uint32_t k = 1; k < point->zone.getDimension() && k < count; ++k) {
        const auto value = static_cast<int32_t>(values[k]);
        point->zone.constrain(k, 0, dbm::boundLE(value));
        point->zone.constrain(0, k, dbm::boundLE(-value));
    }
    moves found;
    for (const symbolic_successor& entry : sim.model.session.successors(*point, nullptr)) {
        if (entry.destination != nullptr && entry.transition.edges[0] != nullptr) {
            found.insert(edges_of(entry.transition));
        }
    }
    return found;
}

// Channel arrays indexed by variables on both sides, hand-shake and broadcast, with guarded
// receivers: S sends on ka[w] (from x >= 1) and on ba[w] (flipping w), R receives on ka[v % 2]
// and, from x >= 2, on ba[v] (flipping v), Q on ka[1 - v] while x <= 2 and on ba[v] while
// x < 1. From every state reached at whole delays the concrete simulator offers exactly the
// moves the symbolic successor step takes, and accepts each one sent back.
TEST(ConcreteSuccessor, OffersOnChannelArraysAreTheMovesOfTheSymbolicSuccessorStep)
{
    const std::string xml = nta(
        "clock x; chan ka[2]; broadcast chan ba[2]; int[0,1] v, w;",
        xml_template("S", location("s0", "x &lt;= 3") + location("s1"), "s0",
                     transition("s0", "s1", {{"guard", "x &gt;= 1"}, {"synchronisation", "ka[w]!"}}) +
                         transition("s0", "s0", {{"synchronisation", "ba[w]!"}, {"assignment", "w = 1 - w"}}) +
                         transition("s1", "s0", {{"assignment", "x = 0"}})) +
            xml_template(
                "R", location("r0") + location("r1"), "r0",
                transition("r0", "r1", {{"synchronisation", "ka[v % 2]?"}}) +
                    transition("r0", "r0",
                               {{"guard", "x &gt;= 2"}, {"synchronisation", "ba[v]?"}, {"assignment", "v = 1 - v"}}) +
                    transition("r1", "r0", {{"assignment", "v = 1 - v"}})) +
            xml_template("Q", location("q0"), "q0",
                         transition("q0", "q0", {{"guard", "x &lt;= 2"}, {"synchronisation", "ka[1 - v]?"}}) +
                             transition("q0", "q0", {{"guard", "x &lt; 1"}, {"synchronisation", "ba[v]?"}})),
        "system S, R, Q;");
    simulation sim(xml);
    const Options& options = sim.model.session.current_options();
    std::vector<std::unique_ptr<ConcreteState>> waiting;
    waiting.push_back(sim.initial());
    std::set<std::string> seen{written(*waiting.back())};
    size_t compared = 0;
    while (!waiting.empty() && seen.size() < 80) {
        std::unique_ptr<ConcreteState> state = std::move(waiting.back());
        waiting.pop_back();
        successor_args listing;
        listing.state = std::make_unique<ConcreteState>(*state);
        listing.interval = inf;
        const ConcreteSuccessors offers = concrete_successor(sim.model.system(), nullptr, options, listing);
        moves offered;
        for (const TimedTransition& entry : offers.transitions) {
            offered.insert(edges_of(entry.transition));
        }
        EXPECT_EQ(symbolic_moves(sim, *state), offered) << written(*state);
        ++compared;
        for (const TimedTransition& entry : offers.transitions) {
            for (const DelayRange& range : entry.ranges) {
                const double last = std::min(range.finish, range.start + 3);
                for (double delay = std::ceil(range.start); delay <= last; ++delay) {
                    successor_args sent;
                    sent.state = std::make_unique<ConcreteState>(*state);
                    sent.delay = delay;
                    sent.edges = entry.transition;
                    sent.interval = inf;
                    try {
                        concrete_successor(sim.model.system(), nullptr, options, sent);
                    } catch (const std::exception& e) {
                        ADD_FAILURE() << "refused at " << delay << " from " << written(*state) << ": " << e.what();
                        continue;
                    }
                    if (seen.insert(written(*sent.state)).second) {
                        waiting.push_back(std::move(sent.state));
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 10U);
}

}  // namespace
}  // namespace concrete_simulation_test
