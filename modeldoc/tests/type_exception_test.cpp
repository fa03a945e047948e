// The standard messages of model faults.
#include "modeldoc/type_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace QORL;

// Checks the exact texts of the functions that build the standard model-fault exceptions, and that
// such an exception can be caught as a std::logic_error. A table pairs each function with the
// message it must give for the name "x".
TEST(TypeException, NamedConstructorsMakeTheirTexts)
{
    struct case_t
    {
        // The makers share one signature, so a plain function pointer lets a single loop call
        // them. Whole strings are compared because the name stands before the fixed text in some
        // messages and after it in others.
        TypeException (*make)(const std::string&);
        std::string text;
    };
    std::vector<case_t> cases = {
        {errUnknownIdentifier, "$Unknown_identifier: x"},
        {errNoMember, "$has_no_member_named x"},
        {errNotAStructure, "x $is_not_a_structure"},
        {errDuplicateDefinition, "$Duplicate_definition_of x"},
        {errInvalidType, "$Invalid_type x"},
        {errNoSuchProcess, "$No_such_process: x"},
        {errNotATemplate, "$Not_a_template: x"},
        {errNotAProcess, "x $is_not_a_process"},
        {errStrategyNotDeclared, "$strategy_not_declared: x"},
        {errUnknownDynamicTemplate, "Unknown dynamic template x"},
        {warnShadowsVariable, "x $shadows_a_variable"},
    };
    for (const case_t& cs : cases) EXPECT_EQ(std::string(cs.make("x").what()), cs.text);
}

TEST(TypeException, IsALogicError)
{
    try {
        throw errDuplicateDefinition("y");
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "$Duplicate_definition_of y");
    }
    // Both a C string and a std::string are accepted, and the text is passed on unchanged, with or
    // without a leading dollar sign.
    EXPECT_STREQ(TypeException("$Type_error").what(), "$Type_error");
    EXPECT_STREQ(TypeException(std::string("plain")).what(), "plain");
}
