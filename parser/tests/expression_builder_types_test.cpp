// ExpressionBuilder's type events: primitive types with their prefixes, bounded integers,
// named types, scalar sets and the placeholders of failed type operations.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/template.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

// Parses short declarations and compares each declared name and its printed type, with bounds
// shown as expressions. Type events push onto typeFragments and a declaration takes its type from
// there, so expectDeclarations also requires that this stack and the expression stack end up
// empty. Other tests call the type events directly to see what a single event pushes, also when it
// fails.
struct Case
{
    const char* text;
    std::vector<std::string> declared;
    const char* errors;
};

class ExpressionBuilderTypes : public ExpressionBuilderTest
{
protected:
    void expectDeclarations(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            document.errors.clear();
            // The status is 0 for refused types as well; these show up as an error text and a VOID
            // type.
            EXPECT_EQ(parse(c.text, FragmentKind::Declarations), 0) << c.text;
            EXPECT_EQ(builder->declared, c.declared) << c.text;
            EXPECT_EQ(errorTexts(document), c.errors) << c.text;
            // A type or bound left behind would be taken by a later declaration in place of its
            // own.
            EXPECT_TRUE(builder->typeFragments.empty()) << c.text;
            EXPECT_EQ(builder->exprStack().size(), 0u) << c.text;
        }
    }
};

const char* const INT16 = "RANGE(INT, -32768, 32767)";

// An int without bounds becomes the 16-bit range unless it is const, which stays a plain INT. When
// both channel prefixes are given, BROADCAST wraps URGENT.
TEST_F(ExpressionBuilderTypes, PrimitiveTypesAndPrefixes)
{
    expectDeclarations({
        {"int v;", {std::string("v:") + INT16}, ""},
        {"const int v = 1;", {"v:CONSTANT(INT)"}, ""},
        {"meta int v;", {std::string("v:META(") + INT16 + ")"}, ""},
        {"bool b; double d; clock c; chan ch;", {"b:BOOL", "d:DOUBLE", "c:CLOCK", "ch:CHANNEL"}, ""},
        {"const bool b = true;", {"b:CONSTANT(BOOL)"}, ""},
        {"urgent chan u;", {"u:URGENT(CHANNEL)"}, ""},
        {"broadcast chan u;", {"u:BROADCAST(CHANNEL)"}, ""},
        {"urgent broadcast chan u;", {"u:BROADCAST(URGENT(CHANNEL))"}, ""},
        {"hybrid clock h;", {"h:HYBRID(CLOCK)"}, ""},
        {"meta bool m;", {"m:META(BOOL)"}, ""},
        {"const string s = \"x\";", {"s:CONSTANT(STRING)"}, ""},
        {"int a, b;", {std::string("a:") + INT16, std::string("b:") + INT16}, ""},
    });
}

// Bounds are stored as expressions and not evaluated: n has no value here, yet n+1 is kept and
// printed as "n + 1".
TEST_F(ExpressionBuilderTypes, BoundedIntegersKeepTheirBoundExpressions)
{
    declareInt("n");
    expectDeclarations({
        {"int[0,5] r;", {"r:RANGE(INT, 0, 5)"}, ""},
        {"const int[1,n+1] r = 1;", {"r:CONSTANT(RANGE(INT, 1, n + 1))"}, ""},
        {"meta int[-2,2] r;", {"r:META(RANGE(INT, -2, 2))"}, ""},
    });
}

// VOID takes the place of the refused type, so the declaration of s still finds one on the stack
// and goes through.
TEST_F(ExpressionBuilderTypes, AStringMustBeConst)
{
    expectDeclarations({{"string s;", {"s:VOID"}, "$Strings_should_always_be_const"},
                        {"meta string s;", {"s:VOID"}, "$Strings_should_always_be_const"}});
}

// The label lies directly around the named type and a prefix goes outside it, as in
// CONSTANT(LABEL<Rng>(...)).
TEST_F(ExpressionBuilderTypes, NamedTypesAreLabelled)
{
    declareTypedef("T", type_t::createPrimitive(BOOL));
    declareTypedef("Rng", type_t::createRange(type_t::createPrimitive(INT), expression_t::createConstant(0, {}),
                                              expression_t::createConstant(9, {})));
    expectDeclarations({
        {"T t;", {"t:LABEL<T>(BOOL)"}, ""},
        {"const Rng r = 1;", {"r:CONSTANT(LABEL<Rng>(RANGE(INT, 0, 9)))"}, ""},
    });
}

TEST_F(ExpressionBuilderTypes, ANameThatIsNotATypeLeavesAPlaceholder)
{
    declareInt("x");
    TestExpressionBuilder b(document);
    // x is declared but is a variable, and missing is not declared at all; both give the same
    // message.
    for (const char* name : {"x", "missing"}) {
        try {
            b.typeName(0, name);
            FAIL() << name;
        } catch (const TypeException& e) {
            EXPECT_STREQ(e.what(), "$Identifier_is_undeclared_or_not_a_type_name");
        }
    }
    // Each failed call pushed its placeholder before throwing, so the stack keeps one entry per
    // type event.
    ASSERT_EQ(b.typeFragments.size(), 2u);
    EXPECT_EQ(typeTree(b.typeFragments[0]), "VOID");
    EXPECT_EQ(typeTree(b.typeFragments[1]), "VOID");
}

// The prefix is matched as a whole number. Of the combined values tried, only 6 has a meaning; 3,
// 5 and 24 give the bare type without an error, and so does the unknown 32.
TEST_F(ExpressionBuilderTypes, PrefixValuesAreSingleValuesNotBits)
{
    TestExpressionBuilder b(document);
    struct PrefixCase
    {
        std::uint32_t prefix;
        const char* type;
    };
    for (const PrefixCase& c : std::vector<PrefixCase>{{0, "BOOL"},
                                                       {1, "CONSTANT(BOOL)"},
                                                       {2, "URGENT(BOOL)"},
                                                       {4, "BROADCAST(BOOL)"},
                                                       {6, "BROADCAST(URGENT(BOOL))"},
                                                       {8, "META(BOOL)"},
                                                       {16, "HYBRID(BOOL)"},
                                                       {3, "BOOL"},
                                                       {5, "BOOL"},
                                                       {24, "BOOL"},
                                                       {32, "BOOL"}}) {
        // The types pile up on the stack, so back() is the one just pushed.
        b.typeBool(c.prefix);
        EXPECT_EQ(typeTree(b.typeFragments.back()), c.type) << c.prefix;
    }
    // Any int but a constant one is a 16-bit range, prefix or not.
    b.typeInt(2);
    EXPECT_EQ(typeTree(b.typeFragments.back()), std::string("URGENT(") + INT16 + ")");
    // 3 contains the const value 1 but is not equal to it, so the int gets its range and no
    // wrapper.
    b.typeInt(3);
    EXPECT_EQ(typeTree(b.typeFragments.back()), INT16);
}

TEST_F(ExpressionBuilderTypes, TypeStackOperations)
{
    TestExpressionBuilder b(document);
    b.typeClock(0);
    b.typeDuplicate();
    ASSERT_EQ(b.typeFragments.size(), 2u);
    EXPECT_TRUE(b.typeFragments[0] == b.typeFragments[1]);  // the same node, shared
    b.typePop();
    b.typeVoid();
    EXPECT_EQ(typeTree(b.typeFragments.back()), "VOID");
    // Clock, duplicate and void make three pushes, with one pop so far, so two more empty the
    // stack.
    b.typePop();
    b.typePop();
    EXPECT_TRUE(b.typeFragments.empty());
    // With nothing to copy, the event throws instead of reading past the stack.
    EXPECT_THROW(b.typeDuplicate(), TypeException);
}

// Two sets of the same size get different labels, which keeps s1 and s2 apart as types. The upper
// bound is the size minus one, left as the expression "3 - 1" or "N - 1". Numbering starts at 0
// again for the second text, so a label is unique only within one parse. A meta prefix goes inside
// the label.
TEST_F(ExpressionBuilderTypes, EveryScalarSetIsATypeOfItsOwn)
{
    declare("N", type_t::createPrimitive(INT).createPrefix(CONSTANT), expression_t::createConstant(4, {}));
    expectDeclarations(
        {{"scalar[3] s1; scalar[3] s2; scalar[N] s3;",
          {"s1:LABEL<#scalarset0>(RANGE(SCALAR, 0, 3 - 1))", "s2:LABEL<#scalarset1>(RANGE(SCALAR, 0, 3 - 1))",
           "s3:LABEL<#scalarset2>(RANGE(SCALAR, 0, N - 1))"},
          ""},
         {"meta scalar[2] m;", {"m:LABEL<#scalarset0>(META(RANGE(SCALAR, 0, 2 - 1)))"}, ""}});
}

TEST_F(ExpressionBuilderTypes, AScalarSetInATemplateRestrictsTheSymbolsOfItsSize)
{
    const symbol_t m =
        declare("M", type_t::createPrimitive(INT).createPrefix(CONSTANT), expression_t::createConstant(2, {}));
    // N is defined as M + 1, so restricting N must also follow its initialiser to M. K appears in
    // neither and must stay out of the set.
    const symbol_t n = declare("N", type_t::createPrimitive(INT).createPrefix(CONSTANT),
                               expression_t::createBinary(PLUS, expression_t::createIdentifier(m, {}),
                                                          expression_t::createConstant(1, {}), {}, type_t()));
    const symbol_t unrelated = declareInt("K");
    template_t* t = document.addTemplate("P", frame_t::createFrame(), position_t(), true, "", "");

    builder = std::make_unique<TestExpressionBuilder>(document);
    // The template must be set before parsing, as it supplies the outer P:: label and receives the
    // restricted symbols. parseModelFragment is called directly so that this prepared builder is
    // the one used.
    builder->currentTemplate = t;
    ASSERT_EQ(parseModelFragment("scalar[N] s;", builder.get(), true, FragmentKind::Declarations, ""), 0);
    EXPECT_EQ(builder->declared,
              (std::vector<std::string>{"s:LABEL<P::>(LABEL<#scalarset0>(RANGE(SCALAR, 0, N - 1)))"}));
    EXPECT_EQ(t->restricted, (std::set<symbol_t>{m, n}));
    EXPECT_EQ(t->restricted.count(unrelated), 0u);
    EXPECT_EQ(errorTexts(document), "");
}

}  // namespace
}  // namespace QORL::testing
