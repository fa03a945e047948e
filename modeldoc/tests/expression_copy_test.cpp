// Expression copies: clone, subst, and the deep copies that keep, replace or re-resolve symbols.
#include <gtest/gtest.h>

#include "modeldoc/expression.h"
#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

/// Every node of a and b is a distinct object (no node shared between the two trees).
void expectNoSharedNodes(const expression_t& a, const expression_t& b)
{
    // Recursion ends here when either handle is empty, so a gap facing a real node passes
    // unnoticed. Agreement in shape is left to the separate equal checks in the tests.
    if (a.empty() || b.empty()) return;
    // On handles, == asks whether both refer to the same node, not whether the content matches.
    // Two separately built copies of x + 1 therefore pass. Nodes are paired by position: a[0] is
    // held against b[0], never against b[1].
    ASSERT_FALSE(a == b) << a.toString();
    // The sizes must agree before one index is used on both trees. A failing ASSERT leaves only
    // the current call, so the loops of the outer calls still go on to the remaining siblings.
    ASSERT_EQ(a.getSize(), b.getSize());
    for (std::uint32_t i = 0; i < a.getSize(); ++i) expectNoSharedNodes(a[i], b[i]);
}

}  // namespace

// A clone is a new top node with the same kind, position, type handle and operand handles.
// Identity (==) therefore fails for the top node but holds for each operand, while equal, which
// compares content, holds throughout.
TEST(ExpressionCopy, CloneSharesSubExpressions)
{
    scope_t s;
    symbol_t x = s.declare("x");
    type_t t = prim(INT);
    expression_t e = expression_t::createBinary(PLUS, id(x), num(1), position_t(4, 9), t);
    expression_t copy = e.clone();
    EXPECT_FALSE(copy == e);
    EXPECT_EQ(copy.getKind(), PLUS);
    EXPECT_EQ(copy.getPosition(), position_t(4, 9));
    EXPECT_TRUE(copy.getType() == t);
    EXPECT_TRUE(copy[0] == e[0]);
    EXPECT_TRUE(copy[1] == e[1]);
    EXPECT_TRUE(copy.equal(e));

    // Leaves have no operands to share, so this checks that the payload travels with the new node:
    // the symbol of an identifier and the full double of a constant.
    expression_t leaf = id(x).clone();
    EXPECT_TRUE(leaf.getSymbol() == x);
    EXPECT_EQ(dbl(0.75).clone().getDoubleValue(), 0.75);
    // Replacing a sub-expression of the clone leaves the original alone.
    copy[1] = num(2);
    // The assignment above rebinds an operand slot of the clone and does not write into the node
    // num(1) that both trees held. If the clone shared its slots with e, this text would become x
    // + 2 as well.
    EXPECT_EQ(e.toString(), "x + 1");
    EXPECT_EQ(copy.toString(), "x + 2");
}

TEST(ExpressionCopy, Subst)
{
    scope_t s;
    symbol_t x = s.declare("x"), y = s.declare("y"), z = s.declare("z");
    expression_t yExpr = id(y);

    // The leaf rules come first: an empty handle gives an empty one, a leaf other than x comes
    // back as the very same node, and an identifier of x is answered with the replacement handle.
    EXPECT_TRUE(expression_t().subst(x, yExpr).empty());
    expression_t other = id(z);
    EXPECT_TRUE(other.subst(x, yExpr) == other);
    expression_t constant = num(3);
    EXPECT_TRUE(constant.subst(x, yExpr) == constant);
    expression_t xExpr = id(x);
    EXPECT_TRUE(xExpr.subst(x, yExpr) == yExpr);

    expression_t sum = bin(PLUS, id(x), num(1));
    expression_t result = sum.subst(x, yExpr);
    EXPECT_FALSE(result == sum);
    EXPECT_EQ(result.getKind(), PLUS);
    EXPECT_TRUE(result[0] == yExpr);   // the replacement handle itself
    EXPECT_TRUE(result[1] == sum[1]);  // untouched leaves stay shared
    EXPECT_EQ(sum.toString(), "x + 1");

    // Inner nodes are new all the way down, even where nothing below changed.
    expression_t tree = bin(MULT, bin(PLUS, id(z), num(2)), bin(MINUS, id(x), id(x)));
    // The replacement is built once and x occurs twice, so its text appears on both sides of the
    // minus. Only the right one is parenthesised, because y + 1 - y + 1 would group from the left
    // into another value.
    expression_t substituted = tree.subst(x, bin(PLUS, yExpr, num(1)));
    EXPECT_EQ(substituted.toString(), "(z + 2) * (y + 1 - (y + 1))");
    EXPECT_FALSE(substituted[0] == tree[0]);
    EXPECT_TRUE(substituted[0][0] == tree[0][0]);
    EXPECT_EQ(tree.toString(), "(z + 2) * (x - x)");
}

TEST(ExpressionCopy, CloneDeepCopiesEveryNode)
{
    scope_t s;
    symbol_t x = s.declare("x"), a = s.declare("a");
    // One node is used in two places, as the array index and as the last branch of the
    // conditional, so the deep copy also meets an operand that its source tree holds twice.
    expression_t shared = num(4);
    expression_t tree = bin(ASSIGN, bin(ARRAY, id(a), shared), tern(INLINE_IF, id(x), dbl(2.5), shared));
    expression_t copy = tree.cloneDeep();
    EXPECT_TRUE(copy.equal(tree));
    EXPECT_EQ(copy.toString(), tree.toString());
    expectNoSharedNodes(copy, tree);
    EXPECT_TRUE(copy[0][0].getSymbol() == a);
    EXPECT_TRUE(copy[1].getType() == tree[1].getType());  // type handles are shared, not copied
    EXPECT_EQ(copy[1][1].getDoubleValue(), 2.5);
    EXPECT_TRUE(expression_t().cloneDeep().empty());

    // Empty sub-expressions stay empty in the copy.
    expression_t withGap = bin(PLUS, id(x), expression_t());
    expression_t gapCopy = withGap.cloneDeep();
    EXPECT_TRUE(gapCopy[1].empty());
    // For equal, two gaps at the same position match. A copy that dropped the gap or filled it
    // with a node would fail here.
    EXPECT_TRUE(gapCopy.equal(withGap));
}

TEST(ExpressionCopy, CloneDeepReplacing)
{
    scope_t s;
    symbol_t x = s.declare("x"), y = s.declare("y"), a = s.declare("a");
    expression_t tree = bin(PLUS, bin(ARRAY, id(a), id(x)), bin(MULT, id(x), id(y)));
    // Takes a symbol as the replacement, where subst takes an expression. Both occurrences of x
    // change and the y already present stays as it is, hence y * y.
    expression_t copy = tree.cloneDeepReplacing(x, y);
    EXPECT_EQ(copy.toString(), "a[y] + y * y");
    EXPECT_TRUE(copy[0][1].getSymbol() == y);
    EXPECT_TRUE(copy[0][0].getSymbol() == a);
    EXPECT_EQ(tree.toString(), "a[x] + x * y");
    // Unlike subst, which keeps untouched leaves shared, this copy also makes new nodes for a and
    // y, although their symbols did not change.
    expectNoSharedNodes(copy, tree);
}

TEST(ExpressionCopy, CloneDeepResolving)
{
    scope_t global;
    symbol_t gx = global.declare("x"), gy = global.declare("y");
    frame_t local = frame_t::createChildFrame(global.frame);
    symbol_t lx = local.addSymbol("x", prim(INT), position_t());
    scope_t fallback;
    symbol_t fz = fallback.declare("z");
    scope_t elsewhere;
    // The tree is built from symbols of a frame that is in neither lookup path, so a match can
    // come only from the name. w is declared nowhere else and has to end up unresolved.
    symbol_t ox = elsewhere.declare("x"), oz = elsewhere.declare("z"), ow = elsewhere.declare("w");

    type_t wType = prim(BOOL);
    expression_t w = id(ow);
    // A separate type handle on w lets the check below tell a kept type from one that was looked
    // up or rebuilt.
    w.setType(wType);
    expression_t tree = nary(LIST, {id(ox), id(gy), id(oz), w, num(7)});
    expression_t copy = tree.cloneDeepResolving(local, fallback.frame);
    EXPECT_TRUE(copy[0].getSymbol() == lx);  // the innermost frame wins
    EXPECT_TRUE(copy[1].getSymbol() == gy);  // found through the parent
    EXPECT_TRUE(copy[2].getSymbol() == fz);  // found in the fallback
    EXPECT_EQ(copy[3].getKind(), IDENTIFIER);
    EXPECT_TRUE(copy[3].getSymbol().empty());  // found nowhere
    EXPECT_TRUE(copy[3].getType() == wType);   // the type is kept
    EXPECT_TRUE(copy[4].getSymbol().empty());
    EXPECT_EQ(copy[4].getValue(), 7);
    (void)gx;

    // Without a fallback a name missing from the frame chain resolves to nothing.
    expression_t noFallback = tree.cloneDeepResolving(local, frame_t());
    EXPECT_TRUE(noFallback[2].getSymbol().empty());
    EXPECT_TRUE(noFallback[0].getSymbol() == lx);
    EXPECT_TRUE(expression_t().cloneDeepResolving(local, frame_t()).empty());
}

TEST(ExpressionCopy, TypeSubstReplacesCarriedExpressions)
{
    scope_t s;
    symbol_t n = s.declare("N");
    expression_t upper = bin(MINUS, id(n), num(1));
    type_t array =
        type_t::createArray(prim(INT), type_t::createRange(prim(INT), num(0), upper, position_t()), position_t());
    type_t constant = array.createPrefix(CONSTANT);
    // The substitution has to pass through the constant prefix and the array down to the range of
    // its size, where N occurs in the upper bound.
    type_t result = constant.subst(n, num(5));
    EXPECT_FALSE(result == constant);
    EXPECT_EQ(result.getKind(), CONSTANT);
    auto [lo, hi] = result.getArraySize().getRange();
    // The bound is rewritten but not folded: N - 1 becomes the expression 5 - 1, not the constant
    // 4. The lower bound 0 has no N and keeps its value.
    EXPECT_EQ(hi.toString(), "5 - 1");
    EXPECT_EQ(lo.getValue(), 0);
    // The original is untouched.
    EXPECT_EQ(constant.getArraySize().getRange().second.toString(), "N - 1");
    EXPECT_TRUE(type_t().subst(n, num(5)).empty());
}
