// The plan of a search depends on the options, the model and the query only: whatever ran
// before on the same checker (a game, a scenario composed into a model of its own, a sup
// search that widened its clock bounds, a query refused by the options), the next query is
// planned, published and answered as on a fresh checker. The game part of the plan is what
// the registry holds of the game stages, and it too depends on nothing that ran before.
#include "checker/model_checker.h"
#include "checker/search_plan.h"
#include "games/backward_filter.h"
#include "games/game_plan.h"
#include "games/keys.h"
#include "games/storage_state_set.h"
#include "games/tests/game_checker_fixture.h"
#include "games/waiting_list.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/filter_names.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace search_plan_test {
namespace {

using games_testing::GameSession;

// pingpong.xml with an uncontrollable answer: P sends c within one time unit of its last d,
// Q answers d within one time unit of c (the environment's move). Ping charts c then d.
constexpr const char* MODEL = R"(<nta><declaration>chan c, d; clock x, y; int n;</declaration>
<template><name>P</name>
<location id="p0"><name>p0</name><label kind="invariant">x &lt;= 1</label></location>
<location id="p1"><name>p1</name></location><init ref="p0"/>
<transition><source ref="p0"/><target ref="p1"/><label kind="synchronisation">c!</label>
<label kind="assignment">n = (n + 1) % 3</label></transition>
<transition><source ref="p1"/><target ref="p0"/><label kind="synchronisation">d?</label><label kind="assignment">x = 0</label></transition>
</template>
<template><name>Q</name>
<location id="q0"><name>q0</name></location>
<location id="q1"><name>q1</name><label kind="invariant">y &lt;= 1</label></location><init ref="q0"/>
<transition><source ref="q0"/><target ref="q1"/><label kind="synchronisation">c?</label><label kind="assignment">y = 0</label></transition>
<transition controllable="false"><source ref="q1"/><target ref="q0"/><label kind="synchronisation">d!</label></transition>
</template>
<lsc><name>Ping</name><instance id="i"><name>P</name></instance><instance id="j"><name>Q</name></instance>
<message><source ref="i"/><target ref="j"/><lsclocation>1</lsclocation><label kind="message">c</label></message>
<message><source ref="j"/><target ref="i"/><lsclocation>2</lsclocation><label kind="message">d</label></message></lsc>
<system>system P, Q;</system></nta>)";

// What a client sees of a query: the status letter, the message and the trace length, or
// the text of the error.
struct Answer
{
    std::string verdict;  // with the trace length
    std::string message;
};

struct Session
{
    GameSession game;

    explicit Session(const Options& options)
    {
        game.loadXmlText(MODEL, options);
        game.checker->setModelLoader([] {
            auto copy = std::make_unique<QORL::Document>();
            QORL::loadXmlModelBuffer(MODEL, *copy, true, {});
            return copy;
        });
    }

    Answer ask(const std::string& query)
    {
        auto job = game.job(query);
        try {
            game.run(job);
        } catch (const std::exception& e) {
            return {"error", e.what()};
        }
        const size_t steps = job->trace != nullptr ? static_cast<size_t>(job->trace->size()) : 0;
        return {std::string(1, games_testing::letter(*job)) + " trace " + std::to_string(steps),
                game.checker->getMessage()};
    }

    // The search context and the process-wide state are the view of the applied plan over
    // this checker's system.
    void expectPublished() const
    {
        const checker::SearchPlan& plan = game.checker->getPlan();
        const System* system = game.checker->getSystem().get();
        EXPECT_EQ(SymbolicState::getCostFunction(), plan.stateCost);
        EXPECT_EQ(system->depthCounter(), system->getVariable("#depth"));
        EXPECT_EQ(system->distanceVariable(), system->getVariable("#dist"));
        const pipeline::SearchContext& context = game.checker->getFilterConfiguration().searchContext();
        EXPECT_EQ(context.options.reuseStatespace, plan.reuseStatespace);
        EXPECT_EQ(context.options.optimalityCriterion, game.checker->getOptions().optimalityCriterion);
        EXPECT_EQ(context.system, system);
        EXPECT_EQ(context.cost, plan.stateCost);
        expectGameStagesRegistered();
    }

    // The registry's game stages are those the plan's game part names: the backward stages,
    // the game graph, the waiting lists, and the forward exploration's extrapolation (the
    // substitute, else the search's own).
    void expectGameStagesRegistered() const
    {
        const checker::SearchPlan& plan = game.checker->getPlan();
        ASSERT_TRUE(plan.game.has_value());
        pipeline::FilterConfiguration& registry = game.checker->getFilterConfiguration();
        EXPECT_EQ(registry.lookupFactory(zarn::name::AUNTIL_BACKWARD), plan.game->untilBackward);
        EXPECT_EQ(registry.lookupFactory(zarn::name::AWEAK_BACKWARD), plan.game->weakBackward);
        EXPECT_EQ(registry.lookupFactory(zarn::name::WAITING_LIST), plan.game->waitingList);
        EXPECT_EQ(registry.lookupFactory(zarn::name::PO_WAITING_LIST), plan.game->setWaitingList);
        const std::optional<Extrapolation> substituted = plan.game->substitutedExtrapolation;
        const char* forward = !substituted ? pipeline::name::EXTRAPOLATION_FILTER
                              : *substituted == Extrapolation::DIFFERENCE
                                  ? pipeline::name::DIFFERENCE_EXTRAPOLATION_FILTER
                                  : pipeline::name::LOCAL_EXTRAPOLATION_FILTER;
        EXPECT_EQ(registry.lookupFactory(pipeline::name::ZARN_EXTRAPOLATION_FILTER), registry.lookupFactory(forward));
        // A substitute stands only where the search extrapolates at all.
        if (substituted) EXPECT_NE(plan.extrapolation, Extrapolation::NONE);
    }
};

struct OptionSet
{
    const char* name;
    Options options;
};

std::vector<OptionSet> optionSets()
{
    Options small;
    small.hashtableSize = 16;  // the tables of a small model
    Options reuse = small;
    reuse.reuseStatespace = true;
    Options shortest = small;
    shortest.diagnosticTrace = DiagnosticTrace::OPTIMAL;
    shortest.optimalityCriterion = OptimalityCriterion::SHORTEST;
    shortest.searchOrder = SearchOrder::OPTIMAL_FIRST;
    // Games refuse the fastest trace: the refused query is one of those that run before.
    Options fastest = small;
    fastest.diagnosticTrace = DiagnosticTrace::OPTIMAL;
    fastest.optimalityCriterion = OptimalityCriterion::FASTEST;
    fastest.extrapolation = Extrapolation::LOWER_UPPER;
    // The other game stages: backward steps that propagate everything and a compact graph
    // (without extrapolation the sup search before would not end).
    Options plain = small;
    plain.statespaceConsumption = StatespaceConsumption::NONE;
    plain.stateRepresentation = StateRepresentation::COMPACT_DBM;
    plain.priorityOrder = PriorityOrder::BACKWARD_FIRST;
    return {{"reuse", reuse},
            {"shortest", shortest},
            {"fastest, lower/upper", fastest},
            {"no optimisation, compact", plain}};
}

TEST(SearchPlanTest, WhatRanBeforeLeavesTheNextQueriesPlanAndAnswerAsOnAFreshChecker)
{
    const std::array<const char*, 3> before = {"control: A<> P.p1 && n == 2", "sat: Ping", "sup: x, y"};
    const std::vector<const char*> probes = {
        "E<> Q.q1 && y > 0 && n == 1", "A[] not deadlock", "P.p1 --> P.p0", "sup{Q.q1}: y", "control: A[] n != 2",
        "{ P.p0 } control: A[] n != 2"};
    for (const OptionSet& set : optionSets()) {
        SCOPED_TRACE(set.name);
        std::vector<Answer> alone;
        std::vector<checker::SearchPlan> plans;
        for (const char* probe : probes) {
            Session fresh(set.options);
            // Loading the model prepared the checker: its game stages stand before any query.
            fresh.expectGameStagesRegistered();
            alone.push_back(fresh.ask(probe));
            plans.push_back(fresh.game.checker->getPlan());
            fresh.expectPublished();
        }
        // Every order of the three, each followed by every probe: a probe runs after each
        // of the three and after the other probes.
        Session session(set.options);
        std::array<size_t, 3> order = {0, 1, 2};
        do {
            for (size_t i : order) session.ask(before[i]);
            for (size_t p = 0; p < probes.size(); ++p) {
                SCOPED_TRACE(std::string(probes[p]) + " after " + before[order[0]] + "; " + before[order[1]] + "; " +
                             before[order[2]]);
                const Answer answer = session.ask(probes[p]);
                // A game's message also tells whether an earlier game left a strategy, which
                // the checker keeps between queries.
                EXPECT_EQ(answer.verdict, alone[p].verdict);
                if (!session.game.checker->getJob()->isGame()) EXPECT_EQ(answer.message, alone[p].message);
                EXPECT_TRUE(session.game.checker->getPlan() == plans[p]);
                session.expectPublished();
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The plan is a function of its request: planned twice, equal; the checker's reuse value is
// what the published options carry, the checker's own options keep theirs.
TEST(SearchPlanTest, AGameCheckerPublishesReuseWithoutChangingItsOptions)
{
    Session session(Options{});
    session.ask("E<> P.p1");
    EXPECT_TRUE(session.game.checker->getPlan().reuseStatespace);
    EXPECT_TRUE(session.game.checker->getFilterConfiguration().searchContext().options.reuseStatespace);
    EXPECT_FALSE(session.game.checker->getOptions().reuseStatespace);

    const ExtrapolationInfo bounds;
    const System& system = *session.game.checker->getSystem();
    const checker::SearchRequest request{.options = session.game.checker->getOptions(),
                                         .system = system,
                                         .job = session.game.checker->getJob().get(),
                                         .bounds = bounds};
    EXPECT_TRUE(checker::planSearch(request) == checker::planSearch(request));
    EXPECT_FALSE(checker::planSearch(request).reuseStatespace);
}

// The game part by hand: the options name the backward stages, the game graph and the waiting
// lists, and a game substitutes an extrapolation only where the search extrapolates at all.
TEST(SearchPlanTest, TheGamePartFollowsTheOptionsAndTheQuery)
{
    struct Case
    {
        const char* name;
        std::optional<PropertyType> type;
        Extrapolation option;   // --extrapolation
        Extrapolation planned;  // the search plan's choice
        std::optional<Extrapolation> substituted;
    };
    const Case cases[] = {
        {"no job", std::nullopt, Extrapolation::LOWER_UPPER, Extrapolation::LOWER_UPPER, std::nullopt},
        {"symbolic query", PT_AG, Extrapolation::LOWER_UPPER, Extrapolation::LOWER_UPPER, std::nullopt},
        {"control, lower/upper", PT_CONTROL_AF, Extrapolation::LOWER_UPPER, Extrapolation::LOWER_UPPER,
         Extrapolation::LOCATION_BASED},
        {"control, automatic", PT_CONTROL_AF, Extrapolation::AUTOMATIC, Extrapolation::LOCATION_BASED, std::nullopt},
        {"control, difference", PT_CONTROL_AF, Extrapolation::DIFFERENCE, Extrapolation::DIFFERENCE, std::nullopt},
        {"testing game, lower/upper", PT_TEST_AF, Extrapolation::LOWER_UPPER, Extrapolation::LOWER_UPPER,
         Extrapolation::LOCATION_BASED},
        {"learning, lower/upper", PT_MIN_EXP, Extrapolation::LOWER_UPPER, Extrapolation::LOWER_UPPER, std::nullopt},
        {"partially observable", PT_PO_CONTROL_AF, Extrapolation::LOCATION_BASED, Extrapolation::LOCATION_BASED,
         Extrapolation::DIFFERENCE},
        {"partially observable, automatic", PT_PO_CONTROL_AF, Extrapolation::AUTOMATIC, Extrapolation::LOCATION_BASED,
         Extrapolation::DIFFERENCE},
        {"partially observable, none", PT_PO_CONTROL_AF, Extrapolation::NONE, Extrapolation::NONE, std::nullopt},
    };
    using Factory = checker::GamePlan::Factory;
    struct Lists
    {
        PriorityOrder priority;
        Factory game;
        Factory sets;
    };
    const Lists lists[] = {
        {PriorityOrder::AUTOMATIC, &zarn::SingleWaitingList::create, &zarn::SingleSetWaitingList::create},
        {PriorityOrder::MIXED, &zarn::SingleWaitingList::createMixed, &zarn::SingleSetWaitingList::createMixed},
        {PriorityOrder::FORWARD_FIRST, &zarn::DoubleWaitingList::createForwardFirst,
         &zarn::DoubleSetWaitingList::createForwardFirst},
        {PriorityOrder::BACKWARD_FIRST, &zarn::DoubleWaitingList::createBackwardFirst,
         &zarn::DoubleSetWaitingList::createBackwardFirst},
        {PriorityOrder::ALTERNATE, &zarn::AlternateWaitingList::create, &zarn::AlternateSetWaitingList::create},
    };
    for (const Case& c : cases) {
        for (const StatespaceConsumption consumption :
             {StatespaceConsumption::NONE, StatespaceConsumption::AGGRESSIVE}) {
            for (const StateRepresentation representation :
                 {StateRepresentation::DBM, StateRepresentation::COMPACT_DBM, StateRepresentation::CONVEX_HULL}) {
                for (const Lists& list : lists) {
                    SCOPED_TRACE(c.name);
                    Options options;
                    options.extrapolation = c.option;
                    options.statespaceConsumption = consumption;
                    options.stateRepresentation = representation;
                    options.priorityOrder = list.priority;
                    const checker::GamePlan plan = zarn::planGameStages(options, c.type, c.planned);
                    EXPECT_EQ(plan.substitutedExtrapolation, c.substituted);
                    const bool conservative = consumption != StatespaceConsumption::NONE;
                    const Factory until = conservative ? &zarn::BackPropagationFilter<true, false>::create
                                                       : &zarn::BackPropagationFilter<true, true>::create;
                    const Factory weak = conservative ? &zarn::BackPropagationFilter<false, true>::create
                                                      : &zarn::BackPropagationFilter<true, true>::create;
                    EXPECT_EQ(plan.untilBackward, until);
                    EXPECT_EQ(plan.weakBackward, weak);
                    const bool compact = representation == StateRepresentation::COMPACT_DBM;
                    const checker::GamePlan::SharedFactory graph =
                        compact ? &zarn::makeCompactStateSet : &zarn::makeStateSet;
                    EXPECT_EQ(plan.stateSet, graph);
                    EXPECT_EQ(plan.waitingList, list.game);
                    EXPECT_EQ(plan.setWaitingList, list.sets);
                    checker::SearchPlan search;
                    search.extrapolation = c.planned;
                    search.game = plan;
                    EXPECT_EQ(search.appliedExtrapolation(), c.substituted.value_or(c.planned));
                }
            }
        }
    }
}

}  // namespace
}  // namespace search_plan_test
