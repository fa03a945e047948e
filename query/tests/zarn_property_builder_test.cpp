// The game query builder: control, time-optimal, partially observable and learning queries,
// and named strategies with subjections and imitations.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "modeldoc/kind.h"
#include "query/property_type.h"
#include "query/tests/query_fixture.h"
#include "query/zarn_property_builder.h"
#include "typecheck/model_loading.h"

namespace query_test {
namespace {

using QORL::expression_t;
using Texts = std::vector<std::string>;

// The queries in these tests use safe, goal, ok and n from this model, so a name such as nosuch is
// unknown. The model has no invariant and its one guard, y >= 1, is not strict; the tests on
// strict bounds set the document's flags by hand.
const char gameModel[] = "bool safe, goal, ok; int n;\n"
                         "process P() { clock y; state a, g; init a; trans a -> g { guard y >= 1; }; }\n"
                         "system P;\n";

class ZarnBuilder : public QueryFixture
{
protected:
    void SetUp() override { loadText(gameModel); }

    /// A typed expression of the model, for nodes the query grammar has no text for.
    expression_t expr(const std::string& text)
    {
        expression_t e = QORL::loadExpressionText(text.c_str(), *doc, true);
        // The check also fails on errors left by an earlier step, which is one reason why
        // complete() clears them.
        EXPECT_TRUE(doc->errors.empty()) << text;
        return e;
    }
    static expression_t unary(QORL::kind_t kind, expression_t operand)
    {
        return expression_t::createUnary(kind, operand, operand.getPosition(), QORL::type_t());
    }
    /// Completes a hand-built property as the grammar would; returns the errors it left.
    Texts complete(ZarnPropertyBuilder& builder, expression_t formula)
    {
        // property() takes its formula from the expression stack, so pushing a tree there stands
        // in for parsing its text. A TypeException is turned into a reported error, so a refusal
        // shows up in the result just as it does with parse().
        builder.exprStack().push(formula);
        try {
            builder.property();
        } catch (const QORL::TypeException& e) {
            builder.reportError(e);
        }
        // Errors are copied before they are cleared; left in place they would show up again in the
        // next result and trip the check in expr().
        Texts result = errors();
        doc->errors.clear();
        return result;
    }
};

struct game_case_t
{
    std::string text;
    std::int32_t type;
    StrategyKind strategyKind;
    QORL::kind_t formulaKind;  ///< what the record keeps as its formula
};

TEST_F(ZarnBuilder, ClassifiesGameQueries)
{
    // The last column shows how much of the query is kept. For control: A<> goal the wrapper is
    // dropped and the AF objective stays, and control: A[] A<> goal keeps only the inner AF. Forms
    // with bounds or an observation list keep the whole node, as control_t*(5, 2) does with
    // CONTROL_TIME_OPT, because the objective alone would lose them; control_t* without bounds is
    // reduced to its objective again.
    const std::vector<game_case_t> cases = {
        {"control: A<> goal", PT_CONTROL_AF, SK_SYMBOLIC, QORL::AF},
        {"control: A[ok U goal]", PT_CONTROL_AU, SK_SYMBOLIC, QORL::A_UNTIL},
        {"control: A[] safe", PT_CONTROL_AG, SK_SYMBOLIC, QORL::AG},
        {"control: A[ok W goal]", PT_CONTROL_AW, SK_SYMBOLIC, QORL::A_WEAK_UNTIL},
        {"control: A[] A<> goal", PT_CONTROL_BUCHI, SK_SYMBOLIC, QORL::AF},
        {"control: A[] (safe && A<> goal)", PT_CONTROL_AG_AF, SK_SYMBOLIC, QORL::AG_AF},
        {"E<> control: A<> goal", PT_TEST_AF, SK_SYMBOLIC, QORL::AF},
        {"E<> control: A[ok U goal]", PT_TEST_AU, SK_SYMBOLIC, QORL::A_UNTIL},
        {"E<> control: A[] safe", PT_TEST_AG, SK_SYMBOLIC, QORL::AG},
        {"E<> control: A[ok W goal]", PT_TEST_AW, SK_SYMBOLIC, QORL::A_WEAK_UNTIL},
        {"control_t*(5, 2): A<> goal", PT_TIME_OPT2_AF, SK_SYMBOLIC, QORL::CONTROL_TIME_OPT},
        {"control_t*(5, 2): A[ok U goal]", PT_TIME_OPT2_AU, SK_SYMBOLIC, QORL::CONTROL_TIME_OPT},
        {"control_t*(5): A<> goal", PT_TIME_OPT1_AF, SK_SYMBOLIC, QORL::CONTROL_TIME_OPT_1},
        {"control_t*(5): A[ok U goal]", PT_TIME_OPT1_AU, SK_SYMBOLIC, QORL::CONTROL_TIME_OPT_1},
        {"control_t*: A<> goal", PT_TIME_OPT0_AF, SK_SYMBOLIC, QORL::AF},
        {"control_t*: A[ok U goal]", PT_TIME_OPT0_AU, SK_SYMBOLIC, QORL::A_UNTIL},
        {"{n} control: A<> goal", PT_PO_CONTROL_AF, SK_NONE, QORL::CONTROL_PARTIAL},
        {"{n} control: A[ok U goal]", PT_PO_CONTROL_AU, SK_NONE, QORL::CONTROL_PARTIAL},
        {"{n} control: A[] safe", PT_PO_CONTROL_AG, SK_NONE, QORL::CONTROL_PARTIAL},
        {"{n} control: A[ok W goal]", PT_PO_CONTROL_AW, SK_NONE, QORL::CONTROL_PARTIAL},
        {"minE(n) [<=10] : <> goal", PT_MIN_EXP, SK_LEARNED, QORL::MIN_EXP},
        {"maxE(n) [<=10] : <> goal", PT_MAX_EXP, SK_LEARNED, QORL::MAX_EXP},
        {"loadStrategy(\"s.json\")", PT_LOAD_STRATEGY, SK_LEARNED, QORL::LOAD_STRATEGY},
        // Everything else as the plain builder classifies it.
        {"A[] safe", PT_AG, SK_NONE, QORL::AG},
        {"E<> goal", PT_EF, SK_NONE, QORL::EF},
    };
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    for (const game_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        const Query* query = parseOne(*builder, c.text);
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->type, c.type);
        EXPECT_EQ(query->strategyKind, c.strategyKind);
        EXPECT_EQ(query->formula.getKind(), c.formulaKind);
    }
}

// Each game form as a client writes it yields a type of the game the form names, and every
// game type is reached by a form: the list's game kinds agree with the grammar.
TEST_F(ZarnBuilder, EveryGameFormYieldsATypeOfItsGameKind)
{
    using query::GameKind;
    struct form_t
    {
        std::string text;
        GameKind kind;
    };
    const std::vector<form_t> forms = {
        {"control: A<> goal", GameKind::control},
        {"control: A[ok U goal]", GameKind::control},
        {"control: A[] safe", GameKind::control},
        {"control: A[ok W goal]", GameKind::control},
        {"control: A[] A<> goal", GameKind::control},
        {"control: A[] (safe && A<> goal)", GameKind::control},
        {"E<> control: A<> goal", GameKind::testing},
        {"E<> control: A[ok U goal]", GameKind::testing},
        {"E<> control: A[] safe", GameKind::testing},
        {"E<> control: A[ok W goal]", GameKind::testing},
        {"control_t*(5, 2): A<> goal", GameKind::time_optimal},
        {"control_t*(5, 2): A[ok U goal]", GameKind::time_optimal},
        {"control_t*(5): A<> goal", GameKind::time_optimal},
        {"control_t*(5): A[ok U goal]", GameKind::time_optimal},
        {"control_t*: A<> goal", GameKind::time_optimal},
        {"control_t*: A[ok U goal]", GameKind::time_optimal},
        {"{n} control: A<> goal", GameKind::partially_observable},
        {"{n} control: A[ok U goal]", GameKind::partially_observable},
        {"{n} control: A[] safe", GameKind::partially_observable},
        {"{n} control: A[ok W goal]", GameKind::partially_observable},
        {"minE(n) [<=10] : <> goal", GameKind::expected},
        {"maxE(n) [<=10] : <> goal", GameKind::expected},
        // No game of the solver's own.
        {"loadStrategy(\"s.json\")", GameKind::none},
        {"A[] safe", GameKind::none},
        {"E<> goal", GameKind::none},
    };
    // Collects types from the parsed forms and from the hand-built ones, including forms of kind
    // none, so the loop at the end can look up each type of the game family.
    std::set<std::int32_t> reached;
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    for (const form_t& form : forms) {
        SCOPED_TRACE(form.text);
        const Query* query = parseOne(*builder, form.text);
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query::gameKind(query->type), form.kind);
        reached.insert(query->type);
    }
    // control[bound]: has no text of its own; built as the grammar would build it.
    for (expression_t objective :
         {unary(QORL::AF, expr("goal")),
          expression_t::createBinary(QORL::A_UNTIL, expr("ok"), expr("goal"), QORL::position_t(), QORL::type_t())}) {
        // The objective is the third operand; the two objectives lead to the two bounded types,
        // for A<> and for until.
        const expression_t bounded = expression_t::createTernary(QORL::CONTROL_BOUNDED, expr("10"), expr("1"),
                                                                 objective, objective.getPosition(), QORL::type_t());
        EXPECT_EQ(complete(*builder, bounded), Texts{});
        const PropertyType type = builder->getQueries().back().type;
        EXPECT_EQ(query::gameKind(type), GameKind::bounded) << type;
        reached.insert(type);
    }
    // Checks the other direction: it walks the whole enumeration and requires each type of the
    // game family to have been reached, so a new game type fails here until a form for it joins
    // the list.
    for (std::int32_t type = 0; type < query::PROPERTY_TYPE_END; ++type) {
        if (query::propertyFamily(static_cast<PropertyType>(type)) == query::PropertyFamily::game) {
            EXPECT_TRUE(reached.count(type) != 0) << type;
        }
    }
}

TEST_F(ZarnBuilder, TheSafetyAndBuechiObjectiveKeepsBothParts)
{
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "control: A[] (safe && A<> goal)"), Texts{});
    const expression_t& formula = builder->getQueries().back().formula;
    // The kind is asserted first because the operands are indexed next. The second operand is
    // plain goal: the kind AG_AF already stands for the A<>, which is not kept in it.
    ASSERT_EQ(formula.getKind(), QORL::AG_AF);
    EXPECT_EQ(formula[0].toString(), "safe");
    EXPECT_EQ(formula[1].toString(), "goal");
}

// Time-optimal synthesis refuses safety and weak until, and control refuses leads-to and E<>. A
// refused query still leaves a record, whose type reads PT_AG, so the type alone does not tell it
// from a real A[] query.
TEST_F(ZarnBuilder, RefusedObjectives)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"control_t*: A[] safe", "$Invalid_type_of_time_optimal_control_synthesis_property"},
        {"control_t*(5): A[ok W goal]", "$Invalid_type_of_time_optimal_control_synthesis_property"},
        {"control: ok --> goal", "$Invalid_control_synthesis_property_type"},
        {"E<> control: E<> goal", "$Invalid_control_synthesis_property_type"},
    };
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse(*builder, text), Texts{message});
        // The record stays, unclassified.
        EXPECT_EQ(builder->getQueries().back().type, PT_AG);
    }
}

TEST_F(ZarnBuilder, HandBuiltBuechiAndBoundedControl)
{
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    // control: A[] A<> goal
    EXPECT_EQ(complete(*builder, unary(QORL::CONTROL, unary(QORL::AG, unary(QORL::AF, expr("goal"))))), Texts{});
    // Classification peels off CONTROL and AG, so the tree built here ends as the same record as
    // the parsed text does: type PT_CONTROL_BUCHI with the formula A<> goal.
    EXPECT_EQ(builder->getQueries().back().type, PT_CONTROL_BUCHI);
    EXPECT_EQ(builder->getQueries().back().formula.getKind(), QORL::AF);
    EXPECT_EQ(builder->getQueries().back().formula[0].toString(), "goal");

    // control[<=10]: A<> goal, and A[ok U goal]
    auto bounded = [&](expression_t objective) {
        return expression_t::createTernary(QORL::CONTROL_BOUNDED, expr("10"), expr("1"), objective,
                                           objective.getPosition(), QORL::type_t());
    };
    EXPECT_EQ(complete(*builder, bounded(unary(QORL::AF, expr("goal")))), Texts{});
    EXPECT_EQ(builder->getQueries().back().type, PT_BOUNDED_CONTROL_AF);
    EXPECT_EQ(builder->getQueries().back().strategyKind, SK_LEARNED);
    // The bounded form keeps its whole node, as the bound would be lost with it.
    EXPECT_EQ(builder->getQueries().back().formula.getKind(), QORL::CONTROL_BOUNDED);
    const expression_t until =
        expression_t::createBinary(QORL::A_UNTIL, expr("ok"), expr("goal"), QORL::position_t(), QORL::type_t());
    EXPECT_EQ(complete(*builder, bounded(until)), Texts{});
    EXPECT_EQ(builder->getQueries().back().type, PT_BOUNDED_CONTROL_AU);
    // Safety has no place under a bound, so A[] is refused here although control: A[] safe is
    // accepted.
    EXPECT_EQ(complete(*builder, bounded(unary(QORL::AG, expr("safe")))),
              Texts{"$Invalid_control_synthesis_property_type"});

    // This builder is told of the handshake channel h. The bounded and the expected-value query,
    // both with learned strategies, are refused because of it, while the symbolic control: A<>
    // goal passes.
    auto handshake = ZarnPropertyBuilder::create(*doc, handshakeChannels());
    EXPECT_EQ(complete(*handshake, bounded(unary(QORL::AF, expr("goal")))),
              Texts{"All channels must be broadcast: h is a handshake channel"});
    EXPECT_EQ(parse(*handshake, "minE(n) [<=10] : <> goal"),
              Texts{"All channels must be broadcast: h is a handshake channel"});
    EXPECT_EQ(parse(*handshake, "control: A<> goal"), Texts{});
}

TEST_F(ZarnBuilder, StrictInvariantsRefuseSymbolicGamesOnly)
{
    doc->strictInvariant = true;
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    const std::string message = "$ZARN_properties_cannot_be_checked_for_systems_with_strict_invariants";
    EXPECT_EQ(parse(*builder, "control: A<> goal"), Texts{message});
    // The query is classified although it is refused: the record has its real type, unlike one
    // with an invalid objective, which stays at PT_AG.
    EXPECT_EQ(builder->getQueries().back().type, PT_CONTROL_AF);
    EXPECT_EQ(parse(*builder, "E<> control: A[] safe"), Texts{message});
    EXPECT_EQ(parse(*builder, "control_t*: A<> goal"), Texts{message});
    // loadStrategy is refused too, although its strategy kind is SK_LEARNED, so the kind alone
    // does not decide this check.
    EXPECT_EQ(parse(*builder, "loadStrategy(\"s.json\")"), Texts{message});
    EXPECT_EQ(parse(*builder, "minE(n) [<=10] : <> goal"), Texts{});
    EXPECT_EQ(parse(*builder, "E<> goal"), Texts{});
    EXPECT_EQ(complete(*builder,
                       expression_t::createTernary(QORL::CONTROL_BOUNDED, expr("10"), expr("1"),
                                                   unary(QORL::AF, expr("goal")), QORL::position_t(), QORL::type_t())),
              Texts{});
}

TEST_F(ZarnBuilder, StrictGuardsOnControllableEdgesRefusePartialObservation)
{
    doc->strictGuardOnControllable = true;
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "{n} control: A[] safe"),
              Texts{"$(PO)ZARN_properties_cannot_be_checked_for_systems_with_strict_lower_bounds_in_guards"});
    EXPECT_EQ(builder->getQueries().back().type, PT_PO_CONTROL_AG);
    // The same objective under full observation passes with the same builder, so the flag matters
    // to the partially observable form and not to this one.
    EXPECT_EQ(parse(*builder, "control: A[] safe"), Texts{});
}

TEST_F(ZarnBuilder, ARedeclaredStrategyNameRefersToTheNewQuery)
{
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "strategy S = control: A[] safe"), Texts{});
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(parse(*builder, "strategy S = control: A[] safe"), Texts{});
    // A repeated name is a warning, not an error: parse() returns nothing and both records stay,
    // but the name now leads to the second.
    EXPECT_EQ(warnings(), Texts{"$Duplicate_definition_of S"});
    const std::deque<Query>& queries = builder->getQueries();
    // Pointers into the list stay valid while queries are appended, because a deque does not move
    // its elements when it grows at the end. Strategy references depend on this.
    EXPECT_EQ(builder->findStrategy("S"), &queries[1]);
    EXPECT_EQ(queries[0].strategyName, "S");
    EXPECT_EQ(queries[1].strategyName, "S");

    EXPECT_EQ(parse(*builder, "E<> goal under S"), Texts{});
    ASSERT_EQ(queries.size(), 3u);
    // Both records are named S, so the pointers are compared, not the names.
    EXPECT_EQ(queries[2].subjections, (std::vector<const Query*>{&queries[1]}));
    EXPECT_EQ(queries[2].imitation, nullptr);
}

TEST_F(ZarnBuilder, SubjectionsAndImitationsAttachToTheirOwnQuery)
{
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "strategy S = control: A[] safe\nstrategy T = minE(n) [<=10] : <> goal"), Texts{});
    // The second line has neither under nor imitate. Its query must come out bare, which shows
    // that what was pending for the first is used up when its record is made.
    EXPECT_EQ(parse(*builder, "minE(n) [<=10] : <> goal under S imitate T\nE<> goal"), Texts{});
    const std::deque<Query>& queries = builder->getQueries();
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries[2].subjections, (std::vector<const Query*>{&queries[0]}));
    EXPECT_EQ(queries[2].imitation, &queries[1]);
    EXPECT_TRUE(queries[3].subjections.empty());
    EXPECT_EQ(queries[3].imitation, nullptr);
    // A job runs over a copy, which still points into the builder's list.
    const Query copy = queries[2];
    // Copying a query copies the pointer, not the strategy, so the builder and its list have to
    // outlive the copy's use of it.
    EXPECT_EQ(copy.imitation, &queries[1]);
}

TEST_F(ZarnBuilder, UndeclaredStrategies)
{
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    // An undeclared strategy leaves no record at all, unlike a refused objective, whose record
    // stays in the list.
    EXPECT_EQ(parse(*builder, "E<> goal under U"), Texts{"$strategy_not_declared: U"});
    EXPECT_EQ(parse(*builder, "minE(n) [<=10] : <> goal imitate V"), Texts{"$strategy_not_declared: V"});
    EXPECT_TRUE(builder->getQueries().empty());
}

TEST_F(ZarnBuilder, ADeclarationAfterARefusedPropertyNamesNothing)
{
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    // The first line leaves a record and the second fails before it gets one. If the declaration
    // simply named the latest record, S would end up on the first query, which was given no name.
    EXPECT_EQ(parse(*builder, "control: A[] safe\nstrategy S = control: A[] nosuch"),
              Texts{"$Unknown_identifier: nosuch"});
    ASSERT_EQ(builder->getQueries().size(), 1u);
    EXPECT_EQ(builder->getQueries()[0].strategyName, "");
    EXPECT_EQ(builder->findStrategy("S"), nullptr);
    // Nor does a declaration before any record.
    auto fresh = ZarnPropertyBuilder::create(*doc, nullptr);
    // Here the list is empty when the declaration is met, so there is not even an earlier record
    // to name; S must also stay unknown to a later under S.
    EXPECT_EQ(parse(*fresh, "strategy S = control: A[] nosuch"), Texts{"$Unknown_identifier: nosuch"});
    EXPECT_EQ(fresh->findStrategy("S"), nullptr);
    EXPECT_EQ(parse(*fresh, "E<> goal under S"), Texts{"$strategy_not_declared: S"});
}

TEST_F(ZarnBuilder, ClearingTheQueriesForgetsTheStrategiesThatPointedIntoThem)
{
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "strategy S = control: A[] safe"), Texts{});
    builder->subjection("S");  // pending for a property that never comes
    builder->imitation("S");
    // Clearing has to drop the table of names, the pending subjection and the pending imitation
    // along with the records. The checks below cover each of the three; a leftover in one of them
    // would designate a query that no longer exists.
    builder->clearQueries();
    EXPECT_EQ(builder->findStrategy("S"), nullptr);
    EXPECT_EQ(parse(*builder, "E<> goal"), Texts{});
    ASSERT_EQ(builder->getQueries().size(), 1u);
    EXPECT_TRUE(builder->getQueries()[0].subjections.empty());
    EXPECT_EQ(builder->getQueries()[0].imitation, nullptr);
    EXPECT_EQ(parse(*builder, "E<> goal under S"), Texts{"$strategy_not_declared: S"});
}

TEST_F(ZarnBuilder, OptimisationObjectivesAreAcceptedAndIgnored)
{
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    // The call must leave the expression stack as it was; a push or pop here would shift the
    // operands of the next expression.
    EXPECT_NO_THROW(builder->exprOptimize(QORL::MIN_EXP, 0, 0, 10));
    EXPECT_EQ(builder->exprStack().size(), 0u);
}

}  // namespace
}  // namespace query_test
