// The kind byte against RTTI: one object of every class with a kind, each asked as every
// class with a kind. A kind test is exact (a subclass is not its base), agrees with
// dynamic_cast where the class has no subclass, names the class the table row names, and a
// listed kind without a row here fails, so a class added to the list is checked too.
#include "system_fixture.h"

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/clock_value_expressions.h"
#include "model/increment_variable.h"
#include "model/iteration_expressions.h"
#include "model/mitl_expressions.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace expression_kinds {

// An object and the name of its class as written here (not derived from the kind).
struct Row
{
    std::string own;
    Expression* expression;
};

// Every listed class but those made only by the byte-code machine (their rows are in vm/).
struct OneOfEachExpression
{
    model_testing::OneOfEachKind variables;
    std::vector<std::shared_ptr<Expression>> owned;
    std::vector<Row> rows;

    template <class T, class... Arguments>
    std::shared_ptr<T> add(const char* own, Arguments&&... arguments)
    {
        auto made = std::make_shared<T>(std::forward<Arguments>(arguments)...);
        owned.push_back(made);
        rows.push_back({own, made.get()});
        return made;
    }

    OneOfEachExpression()
    {
        auto one = std::make_shared<Constant>(1);
        auto slot = std::make_shared<StateVariable>("i", 0, 3, 0, 0);
        add<Constant>("Constant", 0);
        add<DoubleConstant>("DoubleConstant", 0.5);
        add<NotExpression>("NotExpression", one);
        add<CommaExpression>("CommaExpression", one, one);
        add<Product>("Product", one, one);
        add<IncrementVariable>("IncrementVariable", slot);
        add<ClockExpr>("ClockExpr", std::vector<ClockConstraint>{});
        add<DoubleClockExpr>("DoubleClockExpr", one, one, one, true, false);
        add<AndExpr>("AndExpr", one, one);
        add<OrExpr>("OrExpr", one, one);
        add<SumExpr>("SumExpr");
        add<ClockSupExpr>("ClockSupExpr", one, ExpressionAnalyser::indexrange_t{});
        add<ClockInfExpr>("ClockInfExpr", one, ExpressionAnalyser::indexrange_t{});
        add<ValueClockExpr>("ValueClockExpr", one);
        add<ForeachExpr>("ForeachExpr", "forall", slot.get(), -1, one);
        add<DynamicSumExpression>("DynamicSumExpression", one, slot.get(), -1);
        auto atom = add<MitlAtom>("MitlAtom", one, QORL::expression_t{});
        add<MitlTrue>("MitlTrue");
        add<MitlFalse>("MitlFalse");
        add<MitlNext>("MitlNext", atom);
        add<MitlConj>("MitlConj", atom, atom);
        add<MitlDisj>("MitlDisj", atom, atom);
        add<MitlUntil>("MitlUntil", atom, atom, 0.0, 1.0);
        add<MitlRelease>("MitlRelease", atom, atom, 0.0, 1.0);
        add<MitlExists>("MitlExists", slot, atom, 0);
        add<MitlForall>("MitlForall", slot, atom, 0);
        for (const auto& [own, variable] : variables.all()) {
            rows.push_back({own, variable});
        }
    }
};

// isExactly and exact_cast of T on the row, against typeid and dynamic_cast.
template <class T>
void expectAsked(const Row& row, const char* target)
{
    SCOPED_TRACE(row.own + " asked as " + target);
    Expression& e = *row.expression;
    const bool exact = typeid(e) == typeid(T);
    EXPECT_EQ(exact, row.own == target);
    EXPECT_EQ(isExactly<T>(e), exact);
    T* cast = exact_cast<T>(&e);
    EXPECT_EQ(cast, exact ? dynamic_cast<T*>(&e) : nullptr);
    const Expression* constant = &e;
    EXPECT_EQ(exact_cast<T>(constant), cast);
    if (std::is_final_v<T>) {
        // Without subclasses, exactly T is what dynamic_cast finds.
        EXPECT_EQ(cast, dynamic_cast<T*>(&e));
    }
}

TEST(ExpressionKinds, EveryKindTestIsExactAndAgreesWithRtti)
{
    OneOfEachExpression all;
    for (const Row& row : all.rows) {
        EXPECT_STREQ(kindName(row.expression->kind), row.own.c_str());
#define TOLMAR_ASK(Class) expectAsked<Class>(row, #Class);
#define TOLMAR_ASK_VARIABLE(Class, code) TOLMAR_ASK(Class)
        TOLMAR_EXPRESSION_KINDS(TOLMAR_ASK)
        TOLMAR_VARIABLE_KINDS(TOLMAR_ASK_VARIABLE)
#undef TOLMAR_ASK
#undef TOLMAR_ASK_VARIABLE
    }
    EXPECT_EQ(exact_cast<Constant>(static_cast<Expression*>(nullptr)), nullptr);
}

TEST(ExpressionKinds, EveryListedKindHasARow)
{
    OneOfEachExpression all;
    std::set<std::string> rows;
    for (const Row& row : all.rows) {
        EXPECT_TRUE(rows.insert(row.own).second) << row.own << " twice";
    }
    // Made only by the byte-code machine: asked in vm/tests/program_expression_test.cpp.
    const std::set<std::string> elsewhere{"ProgramExpression", "ComparisonExpression"};
#define TOLMAR_EXPECT_ROW(Class) EXPECT_TRUE(rows.count(#Class) + elsewhere.count(#Class) == 1) << #Class;
#define TOLMAR_EXPECT_VARIABLE_ROW(Class, code) TOLMAR_EXPECT_ROW(Class)
    TOLMAR_EXPRESSION_KINDS(TOLMAR_EXPECT_ROW)
    TOLMAR_MACHINE_EXPRESSION_KINDS(TOLMAR_EXPECT_ROW)
    TOLMAR_LOCAL_EXPRESSION_KINDS(TOLMAR_EXPECT_ROW)
    TOLMAR_VARIABLE_KINDS(TOLMAR_EXPECT_VARIABLE_ROW)
#undef TOLMAR_EXPECT_ROW
#undef TOLMAR_EXPECT_VARIABLE_ROW
}

// The variable codes as the listing and the engines know them (5 is not used, and the two
// integer state kinds share 3), each read through the variable's kind.
TEST(ExpressionKinds, EachVariableKindGivesItsFixedCode)
{
    const std::vector<std::pair<std::string, int32_t>> codes{
        {"ConstantVariable", 0},  {"ConstantFPVariable", 1}, {"ClockVariable", 2},        {"StateVariable", 3},
        {"StateMetaVariable", 3}, {"StateBitVariable", 4},   {"StateMetaBitVariable", 6}, {"FPVariable", 7},
        {"LocationVariable", 8},  {"SystemMetaVariable", 9}, {"SystemMetaFPVariable", 10}};
    model_testing::OneOfEachKind kinds;
    const auto all = kinds.all();
    ASSERT_EQ(all.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        const auto& [own, variable] = all[i];
        EXPECT_EQ(own, codes[i].first);
        EXPECT_EQ(static_cast<int32_t>(variable->getKind()), codes[i].second) << own;
        EXPECT_EQ(variableCode(variable->kind), variable->getKind()) << own;
    }
}

// A class outside the list keeps Other; a subclass of a listed class stamps Other itself, and
// one that forgets is stopped by the first kind test in a debug build.
class Opaque final : public TrivialExpression
{
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext&) override { return 1; }
    std::ostream& print(std::ostream& os) const override { return os; }
};

class OwnStateVariable final : public StateVariable
{
public:
    OwnStateVariable() : StateVariable("o", 0, 1, 0, 0) { kind = ExpressionKind::Other; }
};

class ForgetfulStateVariable final : public StateVariable
{
public:
    ForgetfulStateVariable() : StateVariable("f", 0, 1, 0, 0) {}
};

TEST(ExpressionKinds, AClassOutsideTheListIsOther)
{
    Opaque opaque;
    EXPECT_EQ(opaque.kind, ExpressionKind::Other);
    EXPECT_FALSE(isExactly<Constant>(opaque));
    OwnStateVariable own;
    EXPECT_FALSE(isExactly<StateVariable>(own));
    EXPECT_EQ(exact_cast<StateVariable>(static_cast<Variable*>(&own)), nullptr);
}

TEST(ExpressionKinds, ASubclassKeepingItsBasesKindStopsADebugBuild)
{
#ifdef NDEBUG
    GTEST_SKIP() << "checked in debug builds only";
#else
    ForgetfulStateVariable forgetful;
    EXPECT_DEATH(isExactly<StateVariable>(forgetful), "typeid");
#endif
}

}  // namespace expression_kinds
