// MITL formula nodes: text form, atoms, next operators, quantifier expansion and their
// inertness as ordinary expressions.
#include "model/basic_expressions.h"
#include "model/mitl_expressions.h"
#include "model/visitors.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Builds MITL formulas by hand from atoms parsed against a small model, then checks their text,
// their atoms and how they behave when treated as plain expressions. The fixture loads the model
// first, because the names in atoms are looked up in its document. The visitor here counts the
// constants it is shown, which reveals whether a formula passes a visitor on to its atoms.
struct ConstantCounter : ExpressionVisitor
{
    int constants = 0;
    void visitVariable(Variable&) override {}
    void visitConstant(Constant&) override { ++constants; }
};

class MitlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed load is fatal, so no test body runs without the declarations of a, b and c.
        ASSERT_TRUE(QORL::loadModelText("int a, b, c; process P() { state s; init s; } system P;", doc, true));
    }

    std::shared_ptr<MitlAtom> atom(const char* name)
    {
        QORL::expression_t source = QORL::loadExpressionText(name, doc, true);
        EXPECT_FALSE(source.empty()) << name;
        // Each atom gets a Constant of its own, so atoms can be told apart by pointer although all
        // hold 1.
        return std::make_shared<MitlAtom>(std::make_shared<Constant>(1), std::move(source));
    }

    static std::string text(const Expression& e)
    {
        std::ostringstream os;
        e.print(os);
        return os.str();
    }

    QORL::Document doc;
};

TEST_F(MitlTest, FormulaPrintsCollectsAtomsAndFindsNext)
{
    auto a = atom("a");
    auto b = atom("b");
    auto c = atom("c");
    auto until = std::make_shared<MitlUntil>(a, b, 0.0, 5.0);
    auto formula = std::make_shared<MitlConj>(until, std::make_shared<MitlNext>(c));
    EXPECT_EQ(text(*formula), "((aU[0;5]b)/\\(Xc))");
    std::vector<std::shared_ptr<Expression>> atoms;
    formula->collectAtoms(atoms);
    // Atoms come out from left to right, including the one under the next operator, and are
    // compared by address.
    EXPECT_EQ(atoms, (std::vector<std::shared_ptr<Expression>>{a->expression, b->expression, c->expression}));
    EXPECT_TRUE(formula->containsNext());
    EXPECT_FALSE(std::make_shared<MitlDisj>(until, c)->containsNext());

    // Bounds print with the stream's default six digits, so 1000000 appears as 1e+06.
    EXPECT_EQ(text(MitlRelease(a, b, 2.5, 1000000)), "(aR[2.5;1e+06]b)");
    EXPECT_EQ(text(MitlDisj(a, std::make_shared<MitlFalse>())), "(a\\/(false))");
}

TEST_F(MitlTest, ExhaustedQuantifiersAreTrivial)
{
    auto forall = std::make_shared<MitlForall>(nullptr, atom("a"), 0);
    auto exists = std::make_shared<MitlExists>(nullptr, atom("a"), 0);
    for (MitlQuantifier* q : {static_cast<MitlQuantifier*>(forall.get()), static_cast<MitlQuantifier*>(exists.get())}) {
        EXPECT_FALSE(q->isTrue());
        EXPECT_FALSE(q->isFalse());
        q->addInstance(3, atom("b"));
        EXPECT_TRUE(q->expanded);
        EXPECT_EQ(q->processes, (std::vector<int32_t>{3}));
    }
    EXPECT_EQ(text(*forall), "(b&&=");
    EXPECT_EQ(text(*exists), "(b||=");

    // The expanded flag stays set while the instances go. Only then is an empty forall true and an
    // empty exists false; before expansion both were undecided.
    forall->instances.clear();
    forall->processes.clear();
    exists->instances.clear();
    exists->processes.clear();
    EXPECT_TRUE(forall->isTrue());
    EXPECT_FALSE(forall->isFalse());
    EXPECT_EQ(text(*forall), "(true)\n");
    EXPECT_TRUE(exists->isFalse());
    EXPECT_FALSE(exists->isTrue());
}

TEST_F(MitlTest, NodesAreInertExpressions)
{
    auto formula = std::make_shared<MitlNext>(atom("a"));
    // Negation hands back the same node instead of building a negated one.
    EXPECT_EQ(negation(formula), formula);
    EXPECT_FALSE(formula->trivial);
    EXPECT_TRUE(MitlTrue().trivial);
    ConstantCounter visitor;
    static_cast<Expression&>(*formula).accept(visitor);
    // The atom inside holds a Constant, so a count of zero shows that the visitor never reached
    // it.
    EXPECT_EQ(visitor.constants, 0);
}

}  // namespace
