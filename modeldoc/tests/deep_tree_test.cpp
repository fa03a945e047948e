// Very deep trees (a sum of 100,000 terms) print, copy, compare, walk and die without
// overflowing the call stack. Run under the sanitized build, whose frames are large.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modeldoc/expression.h"
#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

// Builds expression trees about TERMS levels deep and prints, clones, substitutes, compares,
// searches and destroys them, work that could exhaust the stack if it recursed once per level. The
// fixture supplies two symbols, the left-deep sum and the text expected for it. Left-deep sums
// print without parentheses, while right-deep ones need a pair at every nested level, so both
// shapes are tried, along with chains of unary operators. TERMS counts the leaves, which gives the
// left sum TERMS - 1 PLUS nodes.
constexpr int TERMS = 100000;

class DeepTree : public ::testing::Test
{
protected:
    // The scope must stay ahead of x and y: members are initialised in the order they are
    // declared, and both of them call it.
    scope_t s;
    symbol_t x = s.declare("x");
    symbol_t y = s.declare("y");

    /// x + 1 + 2 + ... grouped from the left: the left spine is TERMS deep.
    expression_t leftSum() const
    {
        expression_t e = id(x);
        for (int i = 1; i < TERMS; ++i) e = bin(PLUS, e, num(i));
        return e;
    }
    // Builds the expected text without touching the tree. With four terms it would be "x + 1 + 2 +
    // 3".
    static std::string leftSumText()
    {
        std::string text = "x";
        for (int i = 1; i < TERMS; ++i) text += " + " + std::to_string(i);
        return text;
    }
};

}  // namespace

TEST_F(DeepTree, LeftDeepSumPrintsAndCopies)
{
    expression_t sum = leftSum();
    const std::string text = leftSumText();
    EXPECT_EQ(sum.toString(), text);

    expression_t copy = sum.cloneDeep();
    // Here == asks whether two handles refer to the same node, while equal compares structure. A
    // deep copy must therefore fail the first and pass the second.
    EXPECT_FALSE(copy == sum);
    EXPECT_TRUE(copy.equal(sum));
    EXPECT_EQ(copy.toString(), text);

    expression_t replaced = sum.cloneDeepReplacing(x, y);
    EXPECT_FALSE(replaced.equal(sum));
    // x occurs once, as the leftmost leaf, so just the first character of the text changes.
    EXPECT_EQ(replaced.toString(), "y" + text.substr(1));

    frame_t other = frame_t::createFrame();
    // This frame has an x of its own. Resolving looks symbols up by name, so the text stays the
    // same while the leaf must now refer to this symbol.
    symbol_t otherX = other.addSymbol("x", prim(INT), position_t());
    expression_t resolved = sum.cloneDeepResolving(other, frame_t());
    EXPECT_EQ(resolved.toString(), text);
    // Follows the first operand in a loop down to the leaf at the bottom of the left spine, the
    // place where x sits.
    expression_t innermost = resolved;
    while (innermost.getKind() == PLUS) innermost = innermost[0];
    EXPECT_TRUE(innermost.getSymbol() == otherX);

    expression_t substituted = sum.subst(x, num(0));
    EXPECT_EQ(substituted.toString(), "0" + text.substr(1));
    EXPECT_EQ(sum.toString(), text);  // the original is unchanged
}

TEST_F(DeepTree, LeftDeepSumWalks)
{
    expression_t sum = leftSum();
    EXPECT_FALSE(sum.usesFP());
    EXPECT_FALSE(sum.usesClock());
    EXPECT_FALSE(sum.hasDynamicSub());
    EXPECT_FALSE(sum.containsDeadlock());
    std::set<symbol_t> read;
    sum.collectReadSymbols(read, false);
    // y is declared in the same scope but does not occur in the sum, so it must not be reported.
    EXPECT_EQ(read, std::set<symbol_t>{x});
    EXPECT_FALSE(sum.changesAnyVariable());

    expression_t assignment = bin(ASSIGN, id(y), sum);
    std::set<symbol_t> written;
    assignment.collectWrittenSymbols(written);
    // Only the target of the assignment counts as written; x on the right-hand side is merely
    // read.
    EXPECT_EQ(written, std::set<symbol_t>{y});
    EXPECT_TRUE(bin(PLUS, sum, dbl(0.5)).usesFP());
    EXPECT_TRUE(bin(PLUS, sum, expression_t::createDeadlock(position_t())).containsDeadlock());
}

TEST_F(DeepTree, RightDeepAndUnaryChains)
{
    // x + (1 + (2 + ...)): every level is wrapped.
    expression_t e = num(TERMS);
    // Counts down because each step wraps what is there already: the smallest number ends up
    // outermost, and x is then put in front of it.
    for (int i = TERMS - 1; i > 0; --i) e = bin(PLUS, num(i), e);
    e = bin(PLUS, id(x), e);
    std::string text = e.toString();
    EXPECT_EQ(text.substr(0, 14), "x + (1 + (2 + ");
    // Counts the closing parentheses at the end of the text. With TERMS = 3 the text is "x + (1 +
    // (2 + 3))", which ends in two, or TERMS - 1.
    EXPECT_EQ(text.size() - text.find_last_not_of(')') - 1, static_cast<std::size_t>(TERMS - 1));
    EXPECT_TRUE(e.cloneDeep().equal(e));

    expression_t negations = id(x);
    for (int i = 0; i < TERMS; ++i) negations = un(NOT, negations);
    EXPECT_EQ(negations.toString(), std::string(TERMS, '!') + "x");
    std::set<symbol_t> lvalues;
    expression_t increments = id(x);
    for (int i = 0; i < TERMS; ++i) increments = un(PRE_INCREMENT, increments);
    // The search has to pass through every increment to reach the one variable underneath.
    increments.collectLvalueSymbols(lvalues);
    EXPECT_EQ(lvalues, std::set<symbol_t>{x});
    EXPECT_TRUE(increments.findSymbol() == x);
}

TEST_F(DeepTree, DestructionWithSharedSubtrees)
{
    expression_t keep;
    {
        expression_t sum = leftSum();
        keep = sum;
        // Each step drops the last term. The root adds TERMS - 1, so after 1000 steps the handle
        // is at the node that adds TERMS - 1001, or 98999, and its text must end with that number.
        for (int i = 0; i < 1000; ++i) keep = keep[0];  // a handle deep inside the tree
        expression_t copy = sum.subst(y, num(1));       // new spine sharing the leaves
    }  // the spine above `keep` dies; `keep` and everything below it stays
    std::string text = keep.toString();
    EXPECT_TRUE(text.ends_with(" + " + std::to_string(TERMS - 1001))) << text.substr(text.size() - 20);
    EXPECT_TRUE(text.starts_with("x + 1 + 2"));
}
