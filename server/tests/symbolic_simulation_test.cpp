// The symbolic simulation back ends of the session: the initial state and its faults, and the
// successor list (delay, invariant check, entries per transition and zone, the deadlocked
// part, the pipeline's properties, and what a failure leaves behind).
#include "server/tests/symbolic_testing.h"

#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "modeldoc/error.h"
#include "pipeline/errors.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/tests/inert_strategy.h"
#include "server/result_records.h"
#include "server/symbolic_simulation.h"
#include "zones/bound.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace symbolic_testing;

// The initial zone (all clocks zero) let pass and cut by the given bounds on x (clock 2):
// pairs of (upper bound, raw bound); a lower bound is a bound on 0 - x.
dbm::fed_t delayed_zone(loaded_model& model, std::initializer_list<std::pair<bool, dbm::raw_bound_t>> bounds)
{
    dbm::fed_t zone = model.initial()->zone;
    zone.delay();
    for (const auto& [upper, raw] : bounds) {
        if (upper) {
            zone.constrain(2, 0, raw);
        } else {
            zone.constrain(0, 2, raw);
        }
    }
    return zone;
}

bool same(const dbm::fed_t& a, const dbm::fed_t& b)
{
    return a.isSubsetOf(b) && b.isSubsetOf(a);
}

// The state in location loc of the only process, with the zero zone.
pooled_state at(loaded_model& model, size_t loc)
{
    pooled_state state = model.initial();
    state->setLocation(0, model.system().layout().processes[0]->locations[loc]);
    return state;
}

TEST(SymbolicInitialState, FaultsOfTheInitialStateAreLocatedInTheModel)
{
    const struct
    {
        const char* name;
        std::string declaration;
        const char* invariant;
        const char* message;
    } cases[] = {
        {"an invariant that fails", "clock x = 1;", "x &lt;= 0", "$The_initial_state_is_not_defined"},
        {"an invariant symbolic states cannot evaluate", "clock x; double d = 2.5;", "x &lt;= d",
         "$The_initial_state_with_invalid_invariant"},
    };
    for (const auto& c : cases) {
        engine_session session;
        session.new_system(nta(c.declaration, xml_template("P", location("a", c.invariant), "a"), "system P;"));
        ASSERT_TRUE(session.has_model_checker()) << c.name;
        try {
            session.initial_symbolic_state();
            ADD_FAILURE() << c.name << ": no fault";
        } catch (const QORL::error_t& e) {
            EXPECT_EQ(c.message, e.message) << c.name;
            EXPECT_EQ("/nta/template[1]/location[1]/label[1]", e.start.path) << c.name;
        }
    }
}

// P: a (no invariant) -> b while x <= 2; b committed without edges; c with invariant x <= 5.
const std::string guarded_edge =
    nta("clock x;",
        xml_template("P", location("a") + location("b", "", "committed") + location("c", "x &lt;= 5"), "a",
                     transition("a", "b", {{"guard", "x &lt;= 2"}})),
        "system P;");

TEST(SymbolicSuccessors, TimePassesUnlessALocationForbidsIt)
{
    loaded_model model(guarded_edge);
    const dbm::fed_t zero = model.initial()->zone;
    const struct
    {
        size_t location;
        const dbm::fed_t& deadlocked;
    } cases[] = {{1, zero}, {2, delayed_zone(model, {{true, dbm::boundLE(5)}})}};
    for (const auto& c : cases) {
        pooled_state state = at(model, c.location);
        const successor_list list = model.session.successors(*state, nullptr);
        ASSERT_EQ(1u, list.size()) << c.location;
        EXPECT_EQ(nullptr, list[0].transition.edges[0]);
        EXPECT_EQ(nullptr, list[0].destination);
        EXPECT_TRUE(same(c.deadlocked, list[0].source->zone)) << c.location;
        EXPECT_TRUE(same(c.deadlocked, state->zone)) << "the state is changed in place";
    }
}

TEST(SymbolicSuccessors, TheDeadlockedPartComesAfterTheTransitions)
{
    loaded_model model(guarded_edge);
    pooled_state state = at(model, 0);
    const successor_list list = model.session.successors(*state, nullptr);
    ASSERT_EQ(2u, list.size());
    // The edge from the part x <= 2 into b, where time does not pass.
    EXPECT_EQ(model.system().layout().processes[0]->edges[0].get(), list[0].transition.edges[0]);
    EXPECT_TRUE(same(delayed_zone(model, {{true, dbm::boundLE(2)}}), list[0].source->zone));
    ASSERT_NE(nullptr, list[0].destination);
    EXPECT_EQ(model.system().layout().processes[0]->locations[1], list[0].destination->getLocation(0));
    EXPECT_TRUE(same(delayed_zone(model, {{true, dbm::boundLE(2)}}), list[0].destination->zone));
    // After x = 2 the edge is missed for good.
    EXPECT_EQ(nullptr, list[1].transition.edges[0]);
    EXPECT_EQ(nullptr, list[1].destination);
    EXPECT_TRUE(same(delayed_zone(model, {{false, dbm::boundLS(-2)}}), list[1].source->zone));

    // Not so for a model with clock guards on broadcasts that are not urgent.
    model.system().compilerFeatures().broadcastClockGuards = true;
    pooled_state again = at(model, 0);
    EXPECT_EQ(1u, model.session.successors(*again, nullptr).size());
}

// A zone strategy that allows a transition only while x < 1 or x > 2.
struct splitting_strategy : pipeline_testing::InertStrategy
{
    bool restrictTransition(SymbolicState& state, const Transition&) override
    {
        dbm::fed_t high = state.zone;
        high.constrain(0, 2, dbm::boundLS(-2));
        state.zone.constrain(2, 0, dbm::boundLS(1));
        state.zone.addFed(high);
        return !state.zone.isEmpty();
    }
    void delay(SymbolicState& state) override { state.delay(); }
};

TEST(SymbolicSuccessors, ASourceThatSplitsIsPairedZoneByZoneWithTheTargetsItLeadsInto)
{
    // y is reset, so the two target zones stay apart: x - y < 1 and x - y > 2.
    loaded_model model(
        nta("clock x, y;",
            xml_template("P", location("a") + location("b"), "a", transition("a", "b", {{"assignment", "y = 0"}})),
            "system P;"));
    pooled_state state = at(model, 0);
    const successor_list list = model.session.successors(*state, std::make_shared<splitting_strategy>());
    ASSERT_EQ(2u, list.size());
    std::set<bool> seen;
    for (const symbolic_successor& entry : list) {
        ASSERT_NE(nullptr, entry.destination);
        ASSERT_EQ(1u, entry.source->zone.size());
        ASSERT_EQ(1u, entry.destination->zone.size());
        const bool low = entry.source->zone.satisfies(2, 0, dbm::boundLS(1));
        seen.insert(low);
        // The target zone that goes with each source zone: x - y < 1 after x < 1.
        EXPECT_EQ(low, entry.destination->zone.satisfies(2, 3, dbm::boundLS(1)));
        EXPECT_EQ(!low, entry.destination->zone.satisfies(3, 2, dbm::boundLS(-2)));
    }
    EXPECT_EQ(2u, seen.size());
}

TEST(SymbolicSuccessors, AStateOutsideItsInvariantIsRefusedAtTheInvariant)
{
    // Above an upper bound (x >= 6 in c, x <= 5), and below a lower bound (x = 0 in b,
    // x >= 1), where waiting would lead inside: a state is only ever inside its invariants.
    loaded_model upper(guarded_edge);
    loaded_model lower(
        nta("clock x;", xml_template("P", location("a") + location("b", "x &gt;= 1"), "a"), "system P;"));
    const struct
    {
        loaded_model& model;
        size_t location;
        bool aboveFive;
        const char* invariant;
    } cases[] = {{upper, 2, true, "x <= 5"}, {lower, 1, false, "x >= 1"}};
    for (const auto& c : cases) {
        pooled_state state = at(c.model, c.location);
        if (c.aboveFive) {
            state->zone.setInit();
            state->zone.constrain(0, 2, dbm::boundLE(-6));
        }
        try {
            c.model.session.successors(*state, nullptr);
            ADD_FAILURE() << c.invariant << ": accepted";
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_STREQ("Invalid invariant for this state", e.what());
            EXPECT_EQ(c.invariant, e.getContext());
            EXPECT_EQ(c.model.system().layout().processes[0]->locations[c.location]->invariant()->position.start,
                      e.getPosition().start);
        }
    }
}

TEST(SymbolicSuccessors, AnEdgeWhoseSuccessorBreaksALowerBoundInvariantLeadsNowhere)
{
    // Both edges lead into b (x >= 1): the first resets x, which breaks the invariant before
    // any time passes, and is listed as rejected (no destination); the second keeps x and
    // arrives from x >= 1 on.
    loaded_model model(nta("clock x;",
                           xml_template("P", location("a") + location("b", "x &gt;= 1"), "a",
                                        transition("a", "b", {{"assignment", "x = 0"}}) + transition("a", "b")),
                           "system P;"));
    pooled_state state = at(model, 0);
    const successor_list list = model.session.successors(*state, nullptr);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(model.system().layout().processes[0]->edges[0].get(), list[0].transition.edges[0]);
    EXPECT_EQ(nullptr, list[0].destination);
    EXPECT_EQ(model.system().layout().processes[0]->edges[1].get(), list[1].transition.edges[0]);
    ASSERT_NE(nullptr, list[1].destination);
    EXPECT_TRUE(same(delayed_zone(model, {{false, dbm::boundLE(-1)}}), list[1].destination->zone));
}

// What the session's pipeline did to the stage registered under "delay-filter" below.
struct stage_log
{
    std::vector<std::string> events;
    const void* record = nullptr;
    const void* strategy = reinterpret_cast<const void*>(1);
    const void* system = nullptr;
    int fail_at = 0;  // the put (from 1) that throws; 0 for none
    bool evaluation_fault = false;
    int puts = 0;
};
stage_log stage_events;

// Passes successors on, logging what it is told; can fail like a stage of the model would.
class logging_stage : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration*)
    {
        return std::make_unique<logging_stage>();
    }
    void init() override { stage_events.events.push_back("init"); }
    void finish() override { stage_events.events.push_back("finish"); }
    void setProperty(const char* key, const void* value) override
    {
        stage_events.events.push_back(key);
        if (key == pipeline::key::RECORD_SOURCE) stage_events.record = value;
        if (key == pipeline::key::STRATEGY) stage_events.strategy = value;
        if (key == pipeline::key::SYSTEM) stage_events.system = value;
    }
    bool put(pipeline::Successor* x) override
    {
        if (++stage_events.puts == stage_events.fail_at) {
            // A stage gives back the state it was handed before its fault leaves it.
            x->state->release();
            if (stage_events.evaluation_fault) {
                throw SymbolicEvaluationError("fault", QORL::position_t(3, 4), "here", 7);
            }
            throw std::runtime_error("stage failed");
        }
        return next->put(x);
    }
};

TEST(SymbolicSuccessors, EveryStageIsToldTheRecordStateTheStrategyAndTheSystem)
{
    loaded_model model(guarded_edge);
    model.session.model_checker().getFilterConfiguration().setFactory(pipeline::name::DELAY_FILTER,
                                                                      logging_stage::create);
    const auto strategy = std::make_shared<pipeline_testing::InertStrategy>();
    using strategy_pointer = std::shared_ptr<pipeline::StrategyInterface>;
    for (const strategy_pointer& given : {strategy_pointer(), strategy_pointer(strategy)}) {
        stage_events = stage_log();
        pooled_state state = at(model, 0);
        // Time passes freely: the edge and the deadlocked part beyond x = 2; the inert
        // strategy lets no time pass: the edge alone.
        EXPECT_EQ(given == nullptr ? 2u : 1u, model.session.successors(*state, given).size());
        EXPECT_EQ((std::vector<std::string>{"verifier:RECORD_SOURCE", "verifier:STRATEGY", "verifier:SYSTEM", "init",
                                            "finish"}),
                  stage_events.events);
        EXPECT_NE(nullptr, stage_events.record);
        EXPECT_EQ(given.get(), stage_events.strategy);
        EXPECT_EQ(&model.system(), stage_events.system);
    }
}

// Every state the pool handed out is back, once.
void expect_pool_whole(System& system, size_t expected_size)
{
    const std::set<SymbolicState*> distinct(system.pooledStates().begin(), system.pooledStates().end());
    EXPECT_EQ(system.pooledStates().size(), distinct.size()) << "a state was given back twice";
    EXPECT_EQ(expected_size, system.pooledStates().size()) << "a state was not given back";
}

TEST(SymbolicSuccessors, AFailureAnywhereGivesEveryStateBack)
{
    // Two edges, so the copy stage holds one successor back when the next arrives.
    loaded_model model(nta("clock x;",
                           xml_template("P", location("a") + location("b"), "a",
                                        transition("a", "b", {{"guard", "x &lt;= 2"}}) + transition("a", "b")),
                           "system P;"));
    model.session.model_checker().getFilterConfiguration().setFactory(pipeline::name::DELAY_FILTER,
                                                                      logging_stage::create);
    {
        pooled_state state = at(model, 0);
        stage_events = stage_log();
        EXPECT_EQ(2u, model.session.successors(*state, nullptr).size());
    }
    const size_t pooled = model.system().pooledStates().size();
    for (const int fail_at : {1, 2}) {
        for (const bool evaluation_fault : {false, true}) {
            SCOPED_TRACE(testing::Message() << "put " << fail_at << (evaluation_fault ? ", evaluation fault" : ""));
            {
                pooled_state state = at(model, 0);
                stage_events = stage_log();
                stage_events.fail_at = fail_at;
                stage_events.evaluation_fault = evaluation_fault;
                try {
                    model.session.successors(*state, nullptr);
                    ADD_FAILURE() << "no failure";
                } catch (const CannotEvaluateExpression& e) {
                    EXPECT_TRUE(evaluation_fault);
                    // Passed on with its message, place, context and index.
                    EXPECT_STREQ("fault", e.what());
                    EXPECT_EQ(3u, e.getPosition().start);
                    EXPECT_EQ(4u, e.getPosition().end);
                    EXPECT_EQ("here", e.getContext());
                    EXPECT_EQ(7, e.getIndex());
                    EXPECT_EQ("finish", stage_events.events.back()) << "the stages are finished first";
                } catch (const std::runtime_error& e) {
                    EXPECT_FALSE(evaluation_fault);
                    EXPECT_STREQ("stage failed", e.what());
                }
            }
            expect_pool_whole(model.system(), pooled);
        }
    }
}

TEST(SymbolicSuccessors, AStrategyThatIsNotZoneStableIsRefusedWithNothingLeftBehind)
{
    struct unstable : pipeline_testing::InertStrategy
    {
        bool isZoneStable() const override { return false; }
    };
    loaded_model model(guarded_edge);
    {
        pooled_state state = at(model, 0);
        model.session.successors(*state, nullptr);
    }
    const size_t pooled = model.system().pooledStates().size();
    {
        pooled_state state = at(model, 0);
        EXPECT_THROW(model.session.successors(*state, std::make_shared<unstable>()), LogicError);
    }
    expect_pool_whole(model.system(), pooled);
}

// A strategy the symbolic simulator cannot follow is refused when it is chosen, not at every
// step after it: the choice stays as it was, the concrete simulator's choice too, and the
// successors are still computed under the strategy chosen before.
TEST(SymbolicSuccessors, AZoneStrategyThatIsNotZoneStableIsRefusedWhenChosen)
{
    struct unstable : pipeline_testing::InertStrategy
    {
        bool isZoneStable() const override { return false; }
    };
    loaded_model model(guarded_edge);
    auto& strategies = model.session.model_checker().getStrategies();
    const auto stable = std::make_shared<pipeline_testing::InertStrategy>();
    strategies["Stable"] = stable;
    strategies["Learned"] = std::make_shared<unstable>();

    model.session.set_strategy("Stable");
    model.session.set_zone_strategy("Stable");
    ASSERT_EQ(stable, model.session.zone_strategy());
    EXPECT_THROW(model.session.set_zone_strategy("Learned"), pipeline::UnstableZoneStrategyUnsupported);
    EXPECT_EQ(stable, model.session.zone_strategy());
    EXPECT_EQ(stable, model.session.strategy());
    pooled_state state = at(model, 0);
    EXPECT_NO_THROW(model.session.successors(*state, model.session.zone_strategy()));

    model.session.set_zone_strategy("");
    EXPECT_THROW(model.session.set_zone_strategy("Learned"), pipeline::UnstableZoneStrategyUnsupported);
    EXPECT_EQ(nullptr, model.session.zone_strategy());
}

// Under a won safety strategy, P's move into b (c[1] >= 3) is shown from the valuations the
// strategy moves from: where the clock the update copies into c[1] is at least 3. A clock
// copied onto itself, in any spelling, kept no bound in the strategy, and the move was shown
// from every valuation, c[1] = 0 included, as if it led into b from there.
TEST(SymbolicSuccessors, UnderAZoneStrategyAMoveStartsWhereTheCopiedClockMeetsTheTargetsLowerBound)
{
    // Clocks: #t(0), #time, x, c[0], c[1].
    constexpr uint32_t X = 2;
    constexpr uint32_t C1 = 4;
    const struct
    {
        const char* update;
        // The clock the move needs at 3 or more.
        uint32_t clock;
    } cases[] = {
        {"c[1] = c[1]", C1},           {"cp(c[1], c[1])", C1}, {"c[i] = c[j]", C1}, {"cp(c[i], c[j])", C1}, {"", C1},
        {"c[0] = x, c[1] = c[1]", C1}, {"c[1] = x", X}};
    for (const auto& c : cases) {
        loaded_model model(nta("clock x; clock c[2]; int i = 1, j = 1; void cp(clock &amp;d, clock &amp;e) { d = e; }",
                               xml_template("P", location("a") + location("b", "c[1] &gt;= 3") + location("bad"), "a",
                                            transition("a", "b", {{"assignment", c.update}})) +
                                   xml_template("Q", location("q"), "q",
                                                "<transition controllable='false'><source ref='q'/><target ref='q'/>"
                                                "<label kind='assignment'>x = 0</label></transition>"),
                               "system P, Q;"));
        ASSERT_EQ(0,
                  std::get<protocol::SymResult>(model.session.check_query("strategy S = control: A[] !P.bad")).status)
            << c.update;
        model.session.set_zone_strategy("S");
        pooled_state state = model.initial();
        const successor_list list = model.session.successors(*state, model.session.zone_strategy());
        size_t moves = 0;
        for (const symbolic_successor& entry : list) {
            if (entry.transition.edges[0] == nullptr || entry.transition.edges[0]->process->number != 0) continue;
            ++moves;
            ASSERT_NE(nullptr, entry.destination) << c.update;
            EXPECT_FALSE(entry.source->zone.isEmpty()) << c.update;
            dbm::fed_t below = entry.source->zone;
            below.constrain(c.clock, 0, dbm::boundLS(3));
            EXPECT_TRUE(below.isEmpty()) << c.update << ": the move is shown from a valuation below 3";
        }
        EXPECT_GT(moves, 0u) << c.update;
    }
}

}  // namespace
