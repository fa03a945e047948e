// Checking trees that the real parser and expression builder make from expression and query
// texts, over declarations made directly in the fixture's document.
//
// The query builders of the query subsystem sit above the type checker, so the tests bring a
// small builder of their own that keeps every finished property.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parser/builder/expression_builder.h"
#include "parser/parser.h"
#include "parser/source_position.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {

/// An expression builder that takes the events a query line ends with and keeps the property.
class TestQueryBuilder : public QORL::ExpressionBuilder
{
public:
    using ExpressionBuilder::ExpressionBuilder;

    std::vector<expression_t> properties;  ///< in the order the lines finished

    void property() override
    {
        properties.push_back(fragments.get(0));
        fragments.pop();
    }
    void scenario(const char*) override {}
    void subjection(const char*) override {}
    void strategyDeclaration(const char*) override {}
    void imitation(const char*) override {}
    bool isQueryBuilder() override { return true; }
};

class QueryFixture : public CheckerFixture
{
protected:
    // The parser's position space is process-wide: every test's document starts it anew.
    QueryFixture() { QORL::resetSourcePositions(); }

    /// The messages of the document's errors, whoever reported them.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> result;
        for (const QORL::error_t& entry : doc.errors) result.push_back(entry.message);
        return result;
    }

    /// Parses query text into its properties. With clean set, a parse error fails the test
    /// and the document is left without errors for the checker's reports.
    std::vector<expression_t> parseQueries(const std::string& text, bool clean = true)
    {
        TestQueryBuilder builder(doc);
        int result = QORL::parseQueryText(text.c_str(), &builder, "");
        if (clean) {
            EXPECT_EQ(result, 0) << text;
            EXPECT_TRUE(doc.errors.empty()) << text << ": " << ::testing::PrintToString(messages());
            doc.errors.clear();
        }
        return builder.properties;
    }

    /// The one property of a one-line query text.
    expression_t query(const std::string& text)
    {
        std::vector<expression_t> properties = parseQueries(text);
        EXPECT_EQ(properties.size(), 1u) << text;
        return properties.empty() ? expression_t() : properties.front();
    }

    /// An expression of the modelling language, parsed as such (without clearing errors, so
    /// the builder's own reports stay visible to the caller).
    expression_t parseExpression(const std::string& text)
    {
        TestQueryBuilder builder(doc);
        EXPECT_EQ(QORL::parseModelFragment(text.c_str(), &builder, true, QORL::FragmentKind::Expression, ""), 0)
            << text;
        QORL::ExprStack& stack = builder.exprStack();
        EXPECT_EQ(stack.size(), 1u) << text;
        return stack.empty() ? expression_t() : stack.get(0);
    }

    /// An expression that must parse without any report.
    expression_t expression(const std::string& text)
    {
        expression_t e = parseExpression(text);
        EXPECT_TRUE(doc.errors.empty()) << text << ": " << ::testing::PrintToString(messages());
        doc.errors.clear();
        return e;
    }

    /// One text per row: the kind its check must give, or UNKNOWN for "$Type_error" at the
    /// whole node and nothing else.
    struct text_row_t
    {
        std::string text;
        kind_t expected;
    };
    void expectQueryTypes(const std::vector<text_row_t>& rows)
    {
        for (const text_row_t& row : rows) {
            SCOPED_TRACE(row.text);
            expression_t e = query(row.text);
            expectType(e, row.expected);
        }
    }
    void expectExpressionTypes(const std::vector<text_row_t>& rows)
    {
        for (const text_row_t& row : rows) {
            SCOPED_TRACE(row.text);
            expression_t e = expression(row.text);
            expectType(e, row.expected);
        }
    }

    /// The operand of a built tree that a report stands at.
    using picker_t = std::function<expression_t(const expression_t&)>;
    /// A query whose check reports these messages, in order, each at the picked node; no
    /// reports means the query passes as a FORMULA.
    struct fault_row_t
    {
        std::string text;
        std::vector<std::pair<std::string, picker_t>> reports;
    };
    void expectQueryFaults(const std::vector<fault_row_t>& rows)
    {
        for (const fault_row_t& row : rows) {
            SCOPED_TRACE(row.text);
            expression_t built = query(row.text);
            if (built.empty()) continue;
            bool passed = check(built);
            std::vector<report_t> want;
            for (const auto& [message, pick] : row.reports) want.push_back(at(message, pick(built)));
            EXPECT_EQ(errors(), want);
            EXPECT_EQ(passed, want.empty());
            if (want.empty()) {
                EXPECT_EQ(typeKind(built), FORMULA);
            }
            doc.errors.clear();
        }
    }

private:
    void expectType(const expression_t& e, kind_t expected)
    {
        if (e.empty()) return;
        doc.errors.clear();
        bool passed = check(e);
        if (expected == UNKNOWN) {
            EXPECT_FALSE(passed);
            EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, e)});
        } else {
            EXPECT_TRUE(passed);
            EXPECT_EQ(typeKind(e), expected);
            EXPECT_EQ(errors(), std::vector<report_t>{});
        }
        doc.errors.clear();
    }
};

// Pickers: the node itself, or operand I (of operand J) of it.
inline expression_t node(const expression_t& e)
{
    return e;
}
template <std::uint32_t I>
expression_t op(const expression_t& e)
{
    return e[I];
}
template <std::uint32_t I, std::uint32_t J>
expression_t op(const expression_t& e)
{
    return e[I][J];
}

}  // namespace typecheck_test
