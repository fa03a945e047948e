// MITL formulas as node trees: time bounds evaluated, atoms compiled as formulas, quantifiers
// over dynamic templates with their hidden loop variables and the bindings of their names,
// and the refusals. Queries are parsed by the type checker's test builder, since the query
// builders sit above the compiler.
#include "compiler_fixture.h"

#include "model/exceptions.h"
#include "model/mitl_expressions.h"
#include "model/variable.h"
#include "modeldoc/template.h"
#include "parser/parser.h"
#include "typecheck/tests/query_fixture.h"
#include "typecheck/type_checker.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using compiler_testing::CompilerTest;

// Loads a model with two integers and one dynamic template, and turns query text into type-checked
// trees. The tests hand subtrees of these to compileMitl and look at the nodes that come back, or
// at the Bug it throws. Queries and compiler work on the same document, so the names in a query
// resolve to the declarations the compiler knows.
class MitlFormulaTest : public CompilerTest
{
protected:
    void SetUp() override
    {
        load("int p, q; dynamic T(int a); process T(int a) { int v; state s; init s; }");
        dynamicT = doc.findDynamicTemplate("T");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use dynamicT
        // without checking it.
        ASSERT_NE(dynamicT, nullptr);
    }

    // The type-checked MITL_FORMULA node of a one-line query.
    QORL::expression_t query(const std::string& text)
    {
        // The builder works on doc, so parse errors gather in doc.errors, where the checks below
        // look for them.
        typecheck_test::TestQueryBuilder builder(doc);
        EXPECT_EQ(QORL::parseQueryText(text.c_str(), &builder, ""), 0)
            << text << ": " << (doc.errors.empty() ? "" : doc.errors.front().message);
        // Throws because gtest's ASSERT macros need a function returning void. Going on with an
        // empty list would make front() undefined.
        if (builder.properties.size() != 1) {
            throw std::runtime_error("not one query: " + text);
        }
        QORL::TypeChecker checker(doc, false);
        checker.checkProperty(builder.properties.front());
        EXPECT_TRUE(doc.errors.empty()) << text << ": " << (doc.errors.empty() ? "" : doc.errors.front().message);
        EXPECT_EQ(builder.properties.front().getKind(), QORL::MITL_FORMULA) << text;
        return builder.properties.front();
    }

    // The reference points into the node e owns, so the caller must keep that pointer alive; the
    // tests therefore store each compileMitl result in a local first. A null e fails the cast like
    // a wrong node type and throws too.
    template <typename Node>
    static Node& as(const std::shared_ptr<MitlExpr>& e)
    {
        auto* node = dynamic_cast<Node*>(e.get());
        if (node == nullptr) {
            throw std::logic_error("unexpected MITL node");
        }
        return *node;
    }

    // source is the plain expression below the atom node of the query tree, not the atom node
    // itself.
    static void expectAtom(const std::shared_ptr<MitlExpr>& e, const QORL::expression_t& source)
    {
        const MitlAtom& atom = as<MitlAtom>(e);
        EXPECT_NE(atom.expression, nullptr);
        EXPECT_TRUE(atom.source.equal(source));
    }

    // Only a Bug with exactly this message passes. An exception of another type leaves this
    // helper, and gtest reports it as a failure of the test.
    static void expectBug(const std::function<void()>& f, const std::string& message)
    {
        try {
            f();
            ADD_FAILURE() << "no Bug " << message;
        } catch (const Bug& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }

    QORL::template_t* dynamicT = nullptr;
};

TEST_F(MitlFormulaTest, UntilReleaseNextAndConjunction)
{
    const QORL::expression_t formula = query("Pr (p U[2,5] q)");
    // Child 0 steps past the MITL_FORMULA root, which compileMitl refuses, as the Refusals test
    // shows.
    const QORL::expression_t until = formula[0];
    const std::shared_ptr<MitlExpr> compiled = compiler->compileMitl(until);
    const MitlUntil& node = as<MitlUntil>(compiled);
    // The bounds are plain numbers after compilation. Small whole numbers are exact as doubles, so
    // comparing with == is sound here.
    EXPECT_EQ(node.lower, 2.0);
    EXPECT_EQ(node.upper, 5.0);
    EXPECT_EQ(node.position, until.getPosition());
    // The operands are children 0 and 3 of the until node. Each is an atom whose own child 0 is
    // the expression, so until[0][0] is p and until[3][0] is q.
    expectAtom(node.left, until[0][0]);
    expectAtom(node.right, until[3][0]);

    const QORL::expression_t release = query("Pr (p R[1,4] q)")[0];
    const std::shared_ptr<MitlExpr> compiledRelease = compiler->compileMitl(release);
    const MitlRelease& released = as<MitlRelease>(compiledRelease);
    EXPECT_EQ(released.lower, 1.0);
    EXPECT_EQ(released.upper, 4.0);

    // Conjunction and disjunction have no text of their own: made by hand from the atoms.
    const QORL::position_t at{};
    for (const QORL::kind_t kind : {QORL::MITL_CONJ, QORL::MITL_DISJ}) {
        // One tree covers two node kinds: the conjunction or disjunction of the atoms sits under a
        // next node. The hand-made nodes carry an empty type and position.
        const QORL::expression_t next = QORL::expression_t::createUnary(
            QORL::MITL_NEXT, QORL::expression_t::createBinary(kind, until[0], until[3], at, QORL::type_t()), at,
            QORL::type_t());
        const std::shared_ptr<MitlExpr> compiledNextNode = compiler->compileMitl(next);
        const MitlNext& compiledNext = as<MitlNext>(compiledNextNode);
        // The cast gives both branches of the conditional the common base type. as() has by then
        // checked the exact node type, so a disjunction compiled as a conjunction would throw.
        const MitlBinary& binary = kind == QORL::MITL_CONJ
                                       ? static_cast<const MitlBinary&>(as<MitlConj>(compiledNext.formula))
                                       : as<MitlDisj>(compiledNext.formula);
        expectAtom(binary.left, until[0][0]);
        expectAtom(binary.right, until[3][0]);
    }
}

TEST_F(MitlFormulaTest, QuantifiersBindTheirNameWhileTheBodyCompiles)
{
    System& system = *compiler->system;
    // Both counts are taken before the query is compiled, so the later checks measure what the
    // quantifier adds.
    const size_t variables = system.layout().variables.size();
    const size_t members = dynamicT->instanceExpressions.size();
    const QORL::expression_t exists = query("Pr exists (i : T) ((i.v > 0 U[0,5] q))")[0];
    ASSERT_EQ(exists.getKind(), QORL::MITL_EXISTS);
    const std::shared_ptr<MitlExpr> compiled = compiler->compileMitl(exists);
    const MitlExists& node = as<MitlExists>(compiled);
    EXPECT_EQ(node.templateIndex, dynamicT->dynamicIndex);
    // Compilation leaves the quantifier unexpanded: one body, and no instances yet.
    EXPECT_FALSE(node.expanded);
    EXPECT_TRUE(node.instances.empty());
    EXPECT_EQ(node.position, exists.getPosition());
    const MitlUntil& body = as<MitlUntil>(node.body);
    EXPECT_EQ(body.upper, 5.0);
    // The atom read i's member through the binding: a new member expression of T.
    EXPECT_EQ(dynamicT->instanceExpressions.size(), members + 1);
    // The name i is bound only while the body compiles; a binding left here would still be in
    // force for the next formula.
    EXPECT_TRUE(compiler->templateBindings.empty());

    // A new static loop variable, one per quantifier compiled.
    ASSERT_EQ(system.layout().variables.size(), variables + 1);
    const Variable& loop = *system.layout().variables.back();
    // Compares addresses: the node and the layout share one variable object, not two equal ones.
    EXPECT_EQ(node.variable.get(), &loop);
    EXPECT_EQ(loop.getName(), "EXISTS");
    EXPECT_EQ(loop.getInitial(), -1);
    EXPECT_EQ(loop.min, -1);
    EXPECT_EQ(loop.max, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(system.dynamicParts().variables.empty());

    const QORL::expression_t forall = query("Pr forall (j : T) ((q U[1,3] j.v > 1))")[0];
    ASSERT_EQ(forall.getKind(), QORL::MITL_FORALL);
    const std::shared_ptr<MitlExpr> compiledForall = compiler->compileMitl(forall);
    const MitlForall& all = as<MitlForall>(compiledForall);
    EXPECT_EQ(all.variable->getName(), "FORALL");
    // The count still starts from before the first formula, so two quantifiers have added two
    // variables in all.
    EXPECT_EQ(system.layout().variables.size(), variables + 2);
    EXPECT_TRUE(compiler->templateBindings.empty());
}

TEST_F(MitlFormulaTest, Refusals)
{
    const QORL::expression_t formula = query("Pr (p U[2,5] q)");
    expectBug([&] { compiler->compileMitl(formula); }, "Not an MITL formula");

    const QORL::expression_t exists = query("Pr exists (i : T) ((i.v > 0 U[0,5] q))")[0];
    const QORL::position_t at{};
    System& system = *compiler->system;

    // A body that fails leaves no binding behind.
    const QORL::expression_t badBody =
        QORL::expression_t::createNary(QORL::MITL_EXISTS, {exists[0], exists[1], formula}, at, QORL::type_t());
    // The quantifier itself is well formed, but its body is a whole MITL_FORMULA node. The failure
    // thus comes from compiling the body, and the binding has to go when the exception passes.
    expectBug([&] { compiler->compileMitl(badBody); }, "Not an MITL formula");
    EXPECT_TRUE(compiler->templateBindings.empty());

    // Over a name that is no dynamic template: the loop variable made first stays.
    const size_t variables = system.layout().variables.size();
    // Puts q, an integer variable, where the quantifier expects its template; name and body come
    // from the valid formula.
    const QORL::expression_t notTemplate =
        QORL::expression_t::createNary(QORL::MITL_FORALL, {exists[0], formula[0][3][0], exists[2]}, at, QORL::type_t());
    expectBug([&] { compiler->compileMitl(notTemplate); }, "temp should not be nullptr at this time");
    // variables was counted again after the first refusal, so the extra one belongs to this
    // quantifier alone.
    EXPECT_EQ(system.layout().variables.size(), variables + 1);
    EXPECT_EQ(system.layout().variables.back()->getName(), "FORALL");
    EXPECT_TRUE(compiler->templateBindings.empty());
}

}  // namespace
