// The default answers of AbstractBuilder, and what the parser does with a builder that lacks
// an operation.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "parser/builder/abstract_builder.h"
#include "parser/builder/not_supported_exception.h"
#include "parser/parser.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace {

// Checks that a builder lacking an operation answers with an exception whose text names that
// operation. The table of DefaultCase entries calls operations directly on a MinimalBuilder, while
// the later tests let parseModelFragment make the calls, so the name in the exception shows which
// missing operation the parser reached first.
struct DefaultCase
{
    // The whole expected text of the exception, also used to identify the case when nothing is
    // thrown.
    const char* message;
    std::function<void(ParserBuilder&)> call;
};

TEST(AbstractBuilder, DefaultsThrowNotSupportedWithTheOperationName)
{
    const DefaultCase cases[] = {
        {"typeDuplicate is not supported", [](ParserBuilder& b) { b.typeDuplicate(); }},
        {"declVar is not supported", [](ParserBuilder& b) { b.declVar("x", false); }},
        {"queryBegin not implemented is not supported", [](ParserBuilder& b) { b.queryBegin(); }},
        {"breakStatement is not supported", [](ParserBuilder& b) { b.breakStatement(); }},
        {"defaultEnd is not supported", [](ParserBuilder& b) { b.defaultEnd(); }},
        {"procMessage is not supported", [](ParserBuilder& b) { b.procMessage(1); }},
        {"procCondition is not supported", [](ParserBuilder& b) { b.procCondition({"a"}, 0, false, true); }},
        {"exprOptimize is not supported", [](ParserBuilder& b) { b.exprOptimize(0, 0, 0, 0); }},
        {"exprDynamicProcessExpr is not supported", [](ParserBuilder& b) { b.exprDynamicProcessExpr(0); }},
        {"queryEnd is not supported", [](ParserBuilder& b) { b.queryEnd(); }},
        {"property is not supported", [](ParserBuilder& b) { b.property(); }},
        {"exprMitlNext is not supported", [](ParserBuilder& b) { b.exprMitlNext(); }},
        {"exprProbaUntil is not supported", [](ParserBuilder& b) { b.exprProbaUntil(); }},
    };
    for (const DefaultCase& c : cases) {
        // A new builder for each case keeps a call from depending on what an earlier one left
        // behind.
        MinimalBuilder builder;
        try {
            c.call(builder);
            // ADD_FAILURE does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const NotSupportedException& e) {
            // Compares the full text, not a part of it: queryBegin carries extra words before the
            // common ending.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(AbstractBuilder, NonThrowingDefaults)
{
    MinimalBuilder builder;
    // Until setSourceRange is called the position is the unknown one, not an empty range at 0.
    EXPECT_EQ(builder.position, position_t::unknown());
    EXPECT_TRUE(builder.lscTemplateNames.empty());
    // Even a type name from the prelude is unknown here, because this builder has recorded no
    // declarations.
    EXPECT_FALSE(builder.isTypeName("int8_t"));
    EXPECT_NO_THROW(builder.documentEnd());
    EXPECT_NO_THROW(builder.expectationComment("true"));
    builder.setSourceRange(4, 9);
    EXPECT_EQ(builder.position, position_t(4, 9));
}

TEST(AbstractBuilder, MissingOperationEndsTheParseAndLeavesTheEntryPoint)
{
    MinimalBuilder builder;
    try {
        // FAIL returns from the test, so the second parse below runs only after the expected
        // exception.
        parseModelFragment("int x;", &builder, true, FragmentKind::Declarations, "");
        FAIL() << "expected NotSupportedException";
    } catch (const NotSupportedException& e) {
        // The first event that this builder lacks is the type of the declaration.
        EXPECT_STREQ(e.what(), "typeInt is not supported");
    }
    // The parser is idle again: the next parse works.
    Parsed parsed = parseFragment("int x;", FragmentKind::Declarations);
    // Parser state lives in module-level variables, so a parse abandoned by an exception could
    // disturb the next one. The complete log shows that nothing is left over.
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.log(), "typeInt(0) typeDuplicate declVar(x,false) typePop");
}

// A builder that understands types but not variable declarations.
class TypesOnlyBuilder : public MinimalBuilder
{
public:
    // Accepting the type and its duplicate lets the parse go on to the declarator, where the next
    // missing operation shows.
    void typeInt(std::uint32_t) override {}
    void typeDuplicate() override {}
};

TEST(AbstractBuilder, DeclVarOnATypesOnlyBuilderIsNotSupported)
{
    TypesOnlyBuilder builder;
    try {
        parseModelFragment("int x = 1;", &builder, true, FragmentKind::Declarations, "");
        FAIL() << "expected NotSupportedException";
    } catch (const NotSupportedException& e) {
        // The initialiser is reported before the variable it belongs to, so the constant 1 fails
        // before declVar is reached.
        EXPECT_STREQ(e.what(), "exprNar is not supported");
    }
    try {
        parseModelFragment("int x;", &builder, true, FragmentKind::Declarations, "");
        FAIL() << "expected NotSupportedException";
    } catch (const NotSupportedException& e) {
        // Without an initialiser nothing stands between typeDuplicate and declVar. The same
        // builder is used again after the earlier exception.
        EXPECT_STREQ(e.what(), "declVar is not supported");
    }
}

}  // namespace
}  // namespace QORL::testing
