// ExpressionBuilder's core: construction, leaf expressions, the string table, identifiers,
// process locations, calls (functions and process sets) and error reporting.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/template.h"
#include "parser/builder/not_supported_exception.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace expression_builder_core_test {
namespace {

// Gives the tests a small set of global names, so that a text can be parsed and the resulting tree
// compared in its printed form.
class ExpressionBuilderCore : public ExpressionBuilderTest
{
protected:
    // x has to be declared first, because a test below takes it as symbol 0 of the global frame. f
    // expects one argument and g none, which the argument count cases rely on.
    void SetUp() override
    {
        declareInt("x");
        declareInt("y");
        declareFunction("f", 1);
        declareFunction("g", 0);
    }

    // A case holds the text, the printed tree and the expected errors joined by " | ", where an
    // empty string means no error.
    void expectCases(const std::vector<BuiltCase>& cases)
    {
        for (const BuiltCase& c : cases) {
            expectBuilt(c);
        }
    }
};

// With only f(int) declared.
TEST_F(ExpressionBuilderTest, CallAndIdentifierAcceptance)
{
    declareFunction("f", 1);
    ASSERT_EQ(parse("f(1, 2)"), 0);
    EXPECT_EQ(errorTexts(document), "$Wrong_number_of_arguments");
    EXPECT_EQ(built(), "CALL(f, 1, 2)");
    // Errors collect in the document, not in the builder, so those of the first parse must be
    // removed before the second is checked.
    document.errors.clear();
    ASSERT_EQ(parse("1 + y"), 0);
    EXPECT_EQ(errorTexts(document), "$Unknown_identifier: y");
    EXPECT_EQ(built(), "PLUS(1, false)");
}

// This is the state a builder returns to after a complete text. The global frame is the document's
// own, so names declared there are visible at once, and the position stays unknown until a text is
// announced.
TEST_F(ExpressionBuilderCore, StartsWithTheGlobalFrameOnly)
{
    TestExpressionBuilder b(document);
    ASSERT_EQ(b.frames.size(), 1u);
    EXPECT_TRUE(b.frames.front() == document.globals.frame);
    EXPECT_EQ(b.exprStack().size(), 0u);
    EXPECT_TRUE(b.typeFragments.empty());
    EXPECT_EQ(b.currentTemplate, nullptr);
    EXPECT_EQ(b.scalarCount, 0u);
    EXPECT_TRUE(b.dynamicFrames.empty());
    EXPECT_TRUE(b.position.isUnknown());
    EXPECT_FALSE(b.isQueryBuilder());
}

TEST_F(ExpressionBuilderCore, Leaves)
{
    expectCases({
        {"true", "true", ""},
        {"false", "false", ""},
        {"42", "42", ""},
        {"-2147483648", "-2147483648", ""},
        {"1.5", "1.5", ""},
        {"x", "x", ""},
    });
}

// The tree alone cannot tell these types apart, as a string literal prints as a number. Each leaf
// must also have a known position, or later errors about it could not be located.
TEST_F(ExpressionBuilderCore, LeavesCarryTheirTypes)
{
    struct TypeCase
    {
        const char* text;
        kind_t type;
    };
    for (const TypeCase& c : std::vector<TypeCase>{
             {"true", BOOL}, {"false", BOOL}, {"7", INT}, {"2.5", DOUBLE}, {"\"s\"", STRING}, {"x", INT}}) {
        ASSERT_EQ(parse(c.text), 0) << c.text;
        const expression_t e = builder->exprStack().get(0);
        EXPECT_EQ(e.getType().strip().getKind(), c.type) << c.text;
        EXPECT_FALSE(e.getPosition().isUnknown()) << c.text;
    }
}

TEST_F(ExpressionBuilderCore, AnIdentifierDesignatesItsSymbol)
{
    // x is the first name declared in SetUp. The comparison is between symbols, so another symbol
    // that merely has the same name would not do.
    const symbol_t x = document.globals.frame[0];
    ASSERT_EQ(parse("x"), 0);
    EXPECT_TRUE(builder->exprStack().get(0).getSymbol() == x);
}

// The placeholder keeps the operand stack at its expected depth, so the surrounding operation can
// still be built. For u(v) both names are reported and replaced by false, then the call finds
// false in place of a function, reports that too and leaves 0.
TEST_F(ExpressionBuilderCore, UnknownIdentifierLeavesAFalsePlaceholder)
{
    expectCases({
        {"1 + y", "PLUS(1, y)", ""},
        {"1 + z", "PLUS(1, false)", "$Unknown_identifier: z"},
        {"z", "false", "$Unknown_identifier: z"},
        {"u(v)", "0", "$Unknown_identifier: u | $Unknown_identifier: v | $Function_expected"},
    });
}

TEST_F(ExpressionBuilderCore, ErrorsLandAtTheRangeOfTheOperation)
{
    ASSERT_EQ(parse("1 + zz"), 0);
    ASSERT_EQ(document.errors.size(), 1u);
    const position_t range = document.errors[0].position;
    // The range is that of the failing identifier, not of the whole six-character text.
    EXPECT_EQ(range.end - range.start, 2u);  // the identifier "zz"
    EXPECT_EQ(document.errors[0].context, "");
}

// A string literal is built as the index of its text in the document's table, which is what the
// trees print. "abc" gets 0 and "de" gets 1, and the second "abc" finds 0 again. The table belongs
// to the document, so the indexes stay valid for later builders.
TEST_F(ExpressionBuilderCore, StringLiteralsShareOneTableEntryPerText)
{
    ASSERT_EQ(parse("\"abc\", \"de\", \"abc\"", FragmentKind::ExpressionList), 0);
    EXPECT_EQ(built(), "COMMA(COMMA(0, 1), 0)");
    // Another text of the same document, with another builder, finds the same entries.
    ASSERT_EQ(parse("\"de\", \"new\"", FragmentKind::ExpressionList), 0);
    EXPECT_EQ(built(), "COMMA(1, 2)");
    EXPECT_EQ(document.strings, (std::vector<std::string>{"abc", "de", "new"}));
}

// Other code may extend the table directly. A builder must notice entries added after it last
// looked, or it would append a duplicate and give equal texts different indexes.
TEST_F(ExpressionBuilderCore, StringTableEntriesAppendedElsewhereAreFound)
{
    document.strings = {"p", "q", "p"};
    ASSERT_EQ(parse("\"p\""), 0);
    EXPECT_EQ(built(), "0");  // the first of two equal entries, as a front-to-back search finds
    TestExpressionBuilder& b = *builder;
    // Added behind the builder's back as entry 3. The literal must then resolve to 3 and leave the
    // table at four entries.
    document.strings.push_back("late");
    b.exprString("\"late\"");
    EXPECT_EQ(tree(b.exprStack().get(0)), "3");
    EXPECT_EQ(document.strings.size(), 4u);
}

// The marker at the end of a 5003-character literal would be lost if a fixed-size buffer cut the
// text short.
TEST_F(ExpressionBuilderCore, StringLiteralsKeepEveryCharacter)
{
    const std::string longText(5000, 'w');
    const std::string withEnd = longText + "END";
    ASSERT_EQ(parse("\"" + withEnd + "\""), 0);
    EXPECT_EQ(errorTexts(document), "");
    ASSERT_EQ(document.strings.size(), 1u);
    EXPECT_EQ(document.strings[0], withEnd);

    TestExpressionBuilder b(document);
    struct Strip
    {
        const char* literal;
        const char* text;
    };
    // At most one quote is removed from each end, and only if present. A lone quote must not be
    // counted as both the opening and the closing one, or the length would go below zero.
    for (const Strip& s : std::vector<Strip>{{"\"a\"", "a"},
                                             {"\"\"", ""},
                                             {"\"", ""},
                                             {"plain", "plain"},
                                             {"\"open", "open"},
                                             {"shut\"", "shut"},
                                             {"", ""}}) {
        b.exprString(s.literal);
        // Results stay on the stack between rounds; get(0) reads the newest, which is the index of
        // the text just added or found.
        const std::int32_t index = b.exprStack().get(0).getValue();
        ASSERT_GE(index, 0);
        EXPECT_EQ(document.strings[static_cast<std::size_t>(index)], s.text) << s.literal;
    }
}

// A wrong number of arguments is reported, but the call is built with all arguments given, so
// nothing stays behind on the stack. Calling something that is not a function gives the constant 0
// instead, and the arguments are dropped: 1(2, 3) becomes 0.
TEST_F(ExpressionBuilderCore, FunctionCalls)
{
    expectCases({
        {"f(1)", "CALL(f, 1)", ""},
        {"g()", "CALL(g)", ""},
        {"f(1, 2)", "CALL(f, 1, 2)", "$Wrong_number_of_arguments"},
        {"f()", "CALL(f)", "$Wrong_number_of_arguments"},
        {"f(g(), x + 1)", "CALL(f, CALL(g), PLUS(x, 1))", "$Wrong_number_of_arguments"},
        {"x(1)", "0", "$Function_expected"},
        {"1(2, 3)", "0", "$Function_expected"},
    });
}

TEST_F(ExpressionBuilderCore, ACallIsTypedByTheReturnType)
{
    ASSERT_EQ(parse("f(1, 2)"), 0);
    const expression_t call = builder->exprStack().get(0);
    EXPECT_EQ(call.getKind(), CALL);
    // The function is operand 0 and the arguments follow, so two arguments make three operands.
    // The surplus argument does not affect the type.
    EXPECT_EQ(call.getSize(), 3u);
    EXPECT_EQ(call.getType().getKind(), INT);
}

// The callee's type decides the kind of call: an external function gives CALL_EXTERNAL, with the
// return type taken from its signature, here double.
TEST_F(ExpressionBuilderCore, ExternalFunctionCalls)
{
    function_t* external = nullptr;
    document.globals.addFunction(
        type_t::createExternalFunction(type_t::createPrimitive(DOUBLE), {type_t::createPrimitive(INT)}, {"n"}), "ext",
        position_t(), external);
    ASSERT_EQ(parse("ext(3)"), 0);
    EXPECT_EQ(built(), "CALL_EXTERNAL(ext, 3)");
    EXPECT_EQ(builder->exprStack().get(0).getType().getKind(), DOUBLE);
    EXPECT_EQ(errorTexts(document), "");
}

/// A template T with two free parameters of different range types, put in the system as the
/// process set T, and a template U without parameters with its process Q.
class ProcessExpressions : public ExpressionBuilderTest
{
protected:
    template_t* t = nullptr;
    // The ranges differ, 0 to 1 and 0 to 2, so that a test can tell which parameter an array
    // dimension belongs to.
    type_t first;
    type_t second;

    void SetUp() override
    {
        first = type_t::createRange(type_t::createPrimitive(INT), expression_t::createConstant(0, {}),
                                    expression_t::createConstant(1, {}));
        second = type_t::createRange(type_t::createPrimitive(INT), expression_t::createConstant(0, {}),
                                     expression_t::createConstant(2, {}));
        frame_t parameters = frame_t::createFrame();
        parameters.addSymbol("a", first, position_t());
        parameters.addSymbol("b", second, position_t());
        t = document.addTemplate("T", parameters, position_t(), true, "", "");
        t->addLocation("idle", expression_t(), expression_t(), position_t());
        // The template itself is added as a process while its parameters are still free, which
        // makes T a process set. Q below is an instance without open parameters and so a single
        // process.
        document.addProcess(*t, position_t());

        template_t* u = document.addTemplate("U", frame_t::createFrame(), position_t(), true, "", "");
        u->addLocation("busy", expression_t(), expression_t(), position_t());
        instance_t* q = document.addInstance("Q", *u, frame_t::createFrame(), {}, position_t());
        document.addProcess(*q, position_t());
        declareInt("x");
    }
};

// The call is rewritten as nested subscripts, with the first argument innermost. T(1, 2) first
// picks 1 for a, giving an array over b, and then 2 for b, giving a process.
TEST_F(ProcessExpressions, AProcessSetCallIsASubscriptPerParameter)
{
    ASSERT_EQ(parse("T(1, 2)"), 0);
    EXPECT_EQ(errorTexts(document), "");
    EXPECT_EQ(built(), "ARRAY(ARRAY(T, 1), 2)");
    const expression_t outer = builder->exprStack().get(0);
    const expression_t inner = outer[0];
    const expression_t set = inner[0];
    // T: array over a's type of arrays over b's type of processes.
    ASSERT_EQ(set.getType().getKind(), ARRAY);
    // In an array type, get(0) is the element type and get(1) the index type.
    EXPECT_TRUE(set.getType().get(1) == first);
    ASSERT_EQ(set.getType().get(0).getKind(), ARRAY);
    EXPECT_TRUE(set.getType().get(0).get(1) == second);
    EXPECT_TRUE(inner.getType() == set.getType().get(0));
    EXPECT_EQ(outer.getType().getKind(), PROCESS);
    // The parameters a and b were added before the location, so they take indexes 0 and 1 and idle
    // is 2.
    EXPECT_EQ(outer.getType().findIndexOf("idle"), 2);
}

// The number of subscripts is limited by the parameters. Applying the third argument would
// subscript a process, which is not an array, so it is left out.
TEST_F(ProcessExpressions, AProcessSetCallWithTooManyArgumentsSubscriptsOnlyItsParameters)
{
    ASSERT_EQ(parse("T(1, 2, 3)"), 0);
    EXPECT_EQ(errorTexts(document), "$Wrong_number_of_arguments");
    EXPECT_EQ(built(), "ARRAY(ARRAY(T, 1), 2)");
    EXPECT_EQ(builder->exprStack().get(0).getType().getKind(), PROCESS);
}

// With one of two parameters given, the result still needs a subscript. Its type says so, which
// lets later checks see that it is not yet a process.
TEST_F(ProcessExpressions, AProcessSetCallWithTooFewArgumentsStaysAnArray)
{
    ASSERT_EQ(parse("T(1)"), 0);
    EXPECT_EQ(errorTexts(document), "$Wrong_number_of_arguments");
    EXPECT_EQ(built(), "ARRAY(T, 1)");
    EXPECT_EQ(builder->exprStack().get(0).getType().getKind(), ARRAY);
}

// The dot carries the same number for Q and for an element of T, though their templates differ, so
// the result does not depend on the template's own members.
TEST_F(ProcessExpressions, LocationOfAProcess)
{
    ASSERT_EQ(parse("Q.location"), 0);
    EXPECT_EQ(errorTexts(document), "");
    EXPECT_EQ(built(), "DOT#2147483647(Q)");
    EXPECT_EQ(builder->exprStack().get(0).getType().getKind(), LOCATION_EXPR);

    ASSERT_EQ(parse("T(0, 1).location"), 0);
    EXPECT_EQ(built(), "DOT#2147483647(ARRAY(ARRAY(T, 0), 1))");
}

// The message begins with the offending expression as text. The operand stays on the stack
// unchanged, so the expression around it can still be built.
TEST_F(ProcessExpressions, LocationOfSomethingElseIsReportedAndLeftAlone)
{
    ASSERT_EQ(parse("(x + 1).location"), 0);
    EXPECT_EQ(errorTexts(document), "x + 1 $is_not_a_process");
    EXPECT_EQ(built(), "PLUS(x, 1)");
}

// Variables and functions are known names but not types, and an unknown name gives false without
// an error. Reading a variable as a type name would change how a text is parsed.
TEST_F(ExpressionBuilderCore, IsTypeNameAnswersForTypeDefinitionsOnly)
{
    declareTypedef("T", type_t::createPrimitive(BOOL));
    TestExpressionBuilder b(document);
    EXPECT_TRUE(b.isTypeName("T"));
    EXPECT_FALSE(b.isTypeName("x"));
    EXPECT_FALSE(b.isTypeName("f"));
    EXPECT_FALSE(b.isTypeName("nothing"));
}

TEST_F(ExpressionBuilderCore, ScopesResolveInnermostFirstAndNeverLoseTheGlobalFrame)
{
    TestExpressionBuilder b(document);
    // The child frame is linked to the global one, so a name missing in it is searched there. Its
    // x hides the global x only while the frame is on top.
    frame_t inner = frame_t::createChildFrame(document.globals.frame);
    const symbol_t shadow = inner.addSymbol("x", type_t::createPrimitive(BOOL), position_t());
    b.frames.push_back(inner);
    symbol_t found;
    ASSERT_TRUE(b.lookupSymbol("x", found));
    EXPECT_TRUE(found == shadow);
    ASSERT_TRUE(b.lookupSymbol("f", found));  // through the parent link
    EXPECT_EQ(found.getName(), "f");
    b.frames.pop_back();
    ASSERT_TRUE(b.lookupSymbol("x", found));
    EXPECT_FALSE(found == shadow);
}

TEST_F(ExpressionBuilderCore, ReportsGoToTheDocumentAtTheCurrentRange)
{
    TestExpressionBuilder b(document);
    // The record gives the text that starts at position 10. The range 12 to 15 lies behind it, so
    // the report takes its path from this record.
    b.addSourcePosition(10, 0, 1, "/nta/declaration");
    b.setSourceRange(12, 15);
    b.reportError(TypeException("$Some_error"));
    b.reportWarning(TypeException("$Some_warning"));
    ASSERT_EQ(document.errors.size(), 1u);
    ASSERT_EQ(document.warnings.size(), 1u);
    EXPECT_EQ(document.errors[0].message, "$Some_error");
    EXPECT_EQ(document.errors[0].position, position_t(12, 15));
    EXPECT_EQ(document.errors[0].start.path, "/nta/declaration");
    EXPECT_EQ(document.warnings[0].message, "$Some_warning");
}

// Without a position record there is no start to look up for the report. The message must be kept
// even so, and the lookup must not throw.
TEST_F(ExpressionBuilderCore, AReportBeforeAnyTextIsKept)
{
    TestExpressionBuilder b(document);
    EXPECT_NO_THROW(b.reportError(TypeException("$Early")));
    ASSERT_EQ(document.errors.size(), 1u);
    EXPECT_EQ(document.errors[0].message, "$Early");
    // Later texts still add their position records.
    EXPECT_EQ(parse("x"), 0);
}

// ExpressionBuilder handles the type calls that come first, so the parse gets as far as declVar.
// Unlike a type exception, NotSupportedException is not turned into a reported error but ends the
// parse and reaches the caller.
TEST_F(ExpressionBuilderCore, AMissingOperationEndsTheParseWithNotSupported)
{
    ExpressionBuilder plain(document);
    try {
        parseModelFragment("int v;", &plain, true, FragmentKind::Declarations, "");
        FAIL() << "expected NotSupportedException";
    } catch (const NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "declVar is not supported");
    }
    // The parser is free again for the next text.
    EXPECT_EQ(parse("x + 1"), 0);
    EXPECT_EQ(built(), "PLUS(x, 1)");
}

// Each operation checks the stack depth before it removes anything. Called directly, as here, it
// throws to the test; during a parse the exception would be reported as an error.
TEST_F(ExpressionBuilderCore, OperationsOnAShortStackAreReportedNotCrashes)
{
    TestExpressionBuilder b(document);
    b.addSourcePosition(1, 0, 1, "");
    EXPECT_THROW(b.exprBinary(PLUS), TypeException);
    EXPECT_THROW(b.exprCallEnd(2), TypeException);
    EXPECT_THROW(b.exprLocation(), TypeException);
    EXPECT_THROW(b.typePop(), TypeException);
    // One operand is present but the conditional needs three. It must fail without consuming that
    // one, so the size is still 1 afterwards.
    b.exprNar(1);
    EXPECT_THROW(b.exprInlineIf(), TypeException);
    EXPECT_EQ(b.exprStack().size(), 1u);  // nothing half done
}

}  // namespace
}  // namespace expression_builder_core_test
}  // namespace QORL::testing
