// Deeply nested statements: destruction must not exhaust the call stack; printing, visiting
// and `returns` recurse once per level and stay sound at a reasonable depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "modeldoc/statement.h"
#include "modeldoc/statement_visitor.h"
#include "modeldoc/tests/statement_builders.h"

using namespace modeldoc_test;

namespace {

/// depth blocks, each holding an if whose then branch holds the next block, around a return.
statement_ptr nestedIfs(int depth)
{
    statement_ptr inner = ret(num(1));
    for (int k = 0; k < depth; ++k) inner = block(ifStmt(num(1), std::move(inner), ret(num(0))));
    return inner;
}

class CountLeaves : public AbstractStatementVisitor
{
public:
    int leaves = 0;
    std::int32_t visitStatement(Statement*) override { return ++leaves; }
};

}  // namespace

TEST(DeepStatements, DestroyingVeryDeepNestingDoesNotRecurse)
{
    for (int kind = 0; kind < 4; ++kind) {
        statement_ptr s = empty();
        for (int k = 0; k < 200000; ++k) {
            switch (kind) {
            case 0: s = block(std::move(s)); break;
            case 1: s = ifStmt(num(1), std::move(s), empty()); break;
            case 2: s = whileStmt(num(1), std::move(s)); break;
            default: s = doWhile(std::move(s), num(1)); break;
            }
        }
        s.reset();  // would overflow the stack if each level's destructor called the next
    }
    function_t f;
    auto body = block(nestedIfs(100000));
    f.body.reset(body.release());
}

TEST(DeepStatements, ReasonableDepthPrintsVisitsAndReturns)
{
    const int depth = 2000;
    statement_ptr s = nestedIfs(depth);
    EXPECT_TRUE(s->returns());
    CountLeaves counter;
    s->accept(&counter);
    EXPECT_EQ(counter.leaves, depth + 1);
    // The text grows with the square of the depth (one tab per level on every line).
    const int printed = 300;
    std::string text = nestedIfs(printed)->toString("");
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '{')), 2 * printed);
    EXPECT_NE(text.find("return 1;"), std::string::npos);
}
