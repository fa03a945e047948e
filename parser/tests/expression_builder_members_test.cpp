// ExpressionBuilder's member access: structure fields, members of processes as seen from the
// process, locations, members of dynamic process variables, and the errors of each.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/template.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

// Checks what the dot operator builds, which type the result has and what it reports, using models
// put together by hand. SetUp declares the structures s and c and a process P of template T with n
// bound to 3; the texts are then parsed against those names. The dynamic tests use a second
// fixture with a dynamic template D and its own document. parsedTree clears the error list before
// parsing while typeOf does not, so an errorTexts check covers everything parsed since the last
// parsedTree.
class ExpressionBuilderMembers : public ExpressionBuilderTest
{
protected:
    void SetUp() override
    {
        // A field's place in this list is the index that DOT carries: x is 0 and y is 1.
        structType = type_t::createRecord({type_t::createPrimitive(INT), type_t::createPrimitive(BOOL)}, {"x", "y"});
        declare("s", structType);
        declare("c", structType.createPrefix(CONSTANT));
        declareInt("i");

        // Template T(const int n) { int a[n]; scalar-set-typed k; location idle }, process P = T(3).
        frame_t parameters = frame_t::createFrame();
        // The symbol is kept because the array bound below must refer to this very parameter.
        n = parameters.addSymbol("n", type_t::createPrimitive(INT).createPrefix(CONSTANT), position_t());
        // Members are numbered after the parameter, in the order they are added: n is 0, a is 1, k
        // is 2 and idle is 3. The DOT indices expected for P depend on this order.
        t = document.addTemplate("T", parameters, position_t(), true, "", "");
        // The upper bound n - 1 is left as an expression over the parameter, so that a test can
        // see whether the argument 3 replaces n when a is reached through P.
        const expression_t last = expression_t::createBinary(MINUS, expression_t::createIdentifier(n, {}),
                                                             expression_t::createConstant(1, {}), {}, type_t());
        const type_t size =
            type_t::createRange(type_t::createPrimitive(INT), expression_t::createConstant(0, {}), last);
        document.addVariable(*t, type_t::createArray(type_t::createPrimitive(INT), size), "a", expression_t(),
                             position_t());
        // The labels nest, the last one outermost: the scalar set's name lies inside and the
        // template's "T::" outside.
        const type_t scalar = type_t::createRange(type_t::createPrimitive(SCALAR), expression_t::createConstant(0, {}),
                                                  expression_t::createConstant(1, {}))
                                  .createLabel("#scalarset0")
                                  .createLabel("T::");
        document.addVariable(*t, scalar, "k", expression_t(), position_t());
        t->addLocation("idle", expression_t(), expression_t(), position_t());
        // The single argument 3 stands for the single parameter n.
        instance_t* p =
            document.addInstance("P", *t, frame_t::createFrame(), {expression_t::createConstant(3, {})}, position_t());
        document.addProcess(*p, position_t());
    }

    std::string parsedTree(const std::string& text)
    {
        document.errors.clear();
        EXPECT_EQ(parse(text), 0) << text;
        return built();
    }

    type_t typeOf(const std::string& text)
    {
        EXPECT_EQ(parse(text), 0) << text;
        return builder->exprStack().get(0).getType();
    }

    type_t structType;
    symbol_t n;
    template_t* t = nullptr;
};

TEST_F(ExpressionBuilderMembers, StructureFields)
{
    // Both the index and the binding strength are checked: the dot applies to s before the
    // addition in s.x + 1.
    EXPECT_EQ(parsedTree("s.y"), "DOT#1(s)");
    EXPECT_EQ(errorTexts(document), "");
    EXPECT_EQ(typeOf("s.y").getKind(), BOOL);
    EXPECT_EQ(typeOf("s.x").getKind(), INT);
    EXPECT_EQ(parsedTree("s.x + 1"), "PLUS(DOT#0(s), 1)");
}

TEST_F(ExpressionBuilderMembers, AConstStructureGivesConstFields)
{
    const type_t field = typeOf("c.x");
    // The const is the outermost layer of the type, so getKind sees CONSTANT, while is(INT) looks
    // through that prefix.
    EXPECT_EQ(field.getKind(), CONSTANT);
    EXPECT_TRUE(field.is(INT));
}

TEST_F(ExpressionBuilderMembers, Errors)
{
    struct Case
    {
        const char* text;
        const char* tree;
        const char* errors;
    };
    // A failed access leaves its operand as the result, so parsing goes on and returns 0. Thus s.z
    // + 1 becomes PLUS(s, 1) with a single message. A missing member is reported by its name, a
    // wrong operand by its own text.
    for (const Case& c : std::vector<Case>{
             {"s.z", "s", "$has_no_member_named z"},
             {"i.y", "i", "i $is_not_a_structure"},
             {"(i + 1).y", "PLUS(i, 1)", "i + 1 $is_not_a_structure"},
             {"P.nothing", "P", "$has_no_member_named nothing"},
             {"s.z + 1", "PLUS(s, 1)", "$has_no_member_named z"},
         }) {
        EXPECT_EQ(parsedTree(c.text), c.tree) << c.text;
        EXPECT_EQ(errorTexts(document), c.errors) << c.text;
    }
}

TEST_F(ExpressionBuilderMembers, AProcessMemberIsSeenWithTheProcessArguments)
{
    EXPECT_EQ(parsedTree("P.a[1]"), "ARRAY(DOT#1(P), 1)");
    EXPECT_EQ(errorTexts(document), "");
    const type_t array = typeOf("P.a");
    ASSERT_EQ(array.getKind(), ARRAY);
    // The argument is substituted but not evaluated: the bound reads 3 - 1, not 2.
    EXPECT_EQ(typeTree(array.getArraySize()), "RANGE(INT, 0, 3 - 1)");
    // The template's own declaration still speaks of its parameter.
    EXPECT_EQ(typeTree(t->variables.front().uid.getType().getArraySize()), "RANGE(INT, 0, n - 1)");
}

TEST_F(ExpressionBuilderMembers, AProcessMemberOfATemplateTypeIsRelabelled)
{
    // Only the outer label changes, from T:: to P::; the scalar set's own label stays.
    EXPECT_EQ(typeTree(typeOf("P.k")), "LABEL<P::>(LABEL<#scalarset0>(RANGE(SCALAR, 0, 1)))");
}

TEST_F(ExpressionBuilderMembers, ALocationOfAProcessIsABoolean)
{
    EXPECT_EQ(parsedTree("P.idle"), "DOT#3(P)");
    EXPECT_EQ(typeOf("P.idle").getKind(), BOOL);
}

/// A dynamic template D whose body has begun, declaring count and location run.
class DynamicMembers : public ExpressionBuilderTest
{
protected:
    void SetUp() override
    {
        d = document.addDynamicTemplate("D", frame_t::createFrame(), position_t());
        // Quantifying over a template without this flag reports "Template referenced before used".
        d->isDefined = true;
        document.addVariable(*d, type_t::createPrimitive(INT), "count", expression_t(), position_t());
        d->addLocation("run", expression_t(), expression_t(), position_t());
        declareInt("count");  // a global of the same name must not be found through p
    }
    template_t* d = nullptr;
};

TEST_F(DynamicMembers, AMemberOfAProcessVariable)
{
    ASSERT_EQ(parse("forall (p : D) (p.count > 0)"), 0);
    EXPECT_EQ(errorTexts(document), "");
    EXPECT_EQ(built(), "FORALL_DYNAMIC(p, D, GT(PROCESS_VAR_MEMBER(count, p), 0))");
    // The quantifier's operands are variable, template and body, so [2] is the comparison and [0]
    // its left side. Within the member node, operand 0 is the member and operand 1 the process
    // variable.
    const expression_t member = builder->exprStack().get(0)[2][0];
    // The global and the template's variable both print as "count"; only comparing symbols shows
    // which one was found.
    EXPECT_TRUE(member[0].getSymbol() == d->variables.front().uid);
    EXPECT_EQ(member.getType().getKind(), INT);
    EXPECT_EQ(builder->frames.size(), 1u);
}

TEST_F(DynamicMembers, ALocationOfAProcessVariableIsABoolean)
{
    ASSERT_EQ(parse("exists (p : D) (p.run)"), 0);
    EXPECT_EQ(errorTexts(document), "");
    const expression_t member = builder->exprStack().get(0)[2];
    ASSERT_EQ(member.getKind(), PROCESS_VAR_MEMBER);
    EXPECT_EQ(member.getType().getKind(), BOOL);
}

TEST_F(DynamicMembers, AnUnknownMemberBecomesFalse)
{
    ASSERT_EQ(parse("forall (p : D) (p.missing)"), 0);
    EXPECT_EQ(errorTexts(document), "$Unknown_identifier: missing");
    // The whole access p.missing is replaced by the constant false, and the quantifier still
    // closes its scope.
    EXPECT_EQ(built(), "FORALL_DYNAMIC(p, D, false)");
    EXPECT_EQ(builder->frames.size(), 1u);
}

TEST_F(DynamicMembers, AProcessVariableOutsideItsQuantifierHasNoMembers)
{
    TestExpressionBuilder b(document);
    b.addSourcePosition(1, 0, 1, "");
    // The builder never enters this frame, so q has the type of a process variable without any
    // open quantifier that ties it to a template.
    frame_t scope = frame_t::createChildFrame(document.globals.frame);
    const symbol_t q = scope.addSymbol("q", type_t::createPrimitive(PROCESSVAR), position_t());
    b.exprStack().push(expression_t::createIdentifier(q, {}));
    try {
        // Called directly, the failure arrives as an exception. FAIL marks the case where none is
        // thrown.
        b.exprDot("count");
        FAIL() << "expected a TypeException";
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "$Unknown_identifier: q");
    }
    // The throw must leave the operand and the scopes as they were.
    EXPECT_EQ(tree(b.exprStack().get(0)), "q");
    EXPECT_EQ(b.frames.size(), 1u);
}

}  // namespace
}  // namespace QORL::testing
