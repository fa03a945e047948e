// Expression nodes: accessors, factories, structural predicates, findSymbol and equal.
#include "modeldoc/expression.h"

#include <gtest/gtest.h>

#include <bit>

#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

// Queries on a handle without a node answer with a default instead of failing. The notable one is
// isTrue: an absent expression counts as true, while the other predicates here give false.
TEST(Expression, EmptyHandle)
{
    expression_t e;
    EXPECT_TRUE(e.empty());
    EXPECT_EQ(e.getSize(), 0u);
    EXPECT_TRUE(e == expression_t());
    EXPECT_TRUE(e.isTrue());
    EXPECT_FALSE(e.isDynamic());
    EXPECT_FALSE(e.hasDynamicSub());
    EXPECT_FALSE(e.usesFP());
    EXPECT_FALSE(e.usesClock());
    EXPECT_FALSE(e.usesHybrid());
    EXPECT_FALSE(e.containsDeadlock());
    EXPECT_TRUE(e.findSymbol().empty());
    EXPECT_EQ(e.toString(), "");
}

TEST(Expression, HandlesShareNodesAndCompareByIdentity)
{
    scope_t s;
    expression_t x = id(s.declare("x"));
    expression_t sum = bin(PLUS, x, num(1));
    expression_t alias = sum;
    EXPECT_TRUE(alias == sum);
    // Compare with equal, which would accept this pair; == does not, because bin made a second
    // node.
    EXPECT_FALSE(bin(PLUS, x, num(1)) == sum);  // equal content, another node

    // A type set through a sub-expression reference is seen by every holder of the node.
    sum[0].setType(prim(DOUBLE));
    // x and sum[0] are two handles to one node, so the new type shows through x too, and
    // alias.usesFP finds the double below the sum. Code that sets a type on an operand changes it
    // for every tree that holds that node.
    EXPECT_EQ(x.getType().getKind(), DOUBLE);
    EXPECT_TRUE(alias.usesFP());
}

// The stored number is interpreted through the type: a boolean turns any non-zero value into 1, so
// 5 reads as 1, while integers, negative ones included, and string indices come back unchanged.
TEST(Expression, GetValueDependsOnTheType)
{
    EXPECT_EQ(typedConstant(5, BOOL).getValue(), 1);
    EXPECT_EQ(typedConstant(0, BOOL).getValue(), 0);
    EXPECT_EQ(num(5).getValue(), 5);
    EXPECT_EQ(num(-7).getValue(), -7);
    EXPECT_EQ(typedConstant(3, STRING).getValue(), 3);
    // A constant typed through qualifiers still counts as INT.
    expression_t c = num(9);
    // The outer kind of this type is CONSTANT, not INT, so getValue must look past the prefix to
    // return 9 instead of a boolean 1.
    c.setType(prim(INT).createPrefix(CONSTANT));
    EXPECT_EQ(c.getValue(), 9);
    // The n-ary count is stored in the value slot and reads as a boolean without a type.
    expression_t list = nary(LIST, {num(1), num(2), num(3), num(4)});
    // The list has four operands and no type: the stored 4 is reduced to 1 here. Use getSize for
    // the number of operands.
    EXPECT_EQ(list.getValue(), 1);
    EXPECT_EQ(list.getSize(), 4u);
}

// The value slot is one 64-bit area with several views. Reading the integer -1 as a double shows
// its raw bits: 32 ones in the low half and no sign extension above them.
TEST(Expression, ValueSlotViews)
{
    // An integer leaves the high half of the slot zero; a double fills all 64 bits.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(num(-1).getDoubleValue()), 0x00000000ffffffffULL);
    EXPECT_EQ(dbl(2.5).getDoubleValue(), 2.5);
    // A node made by create alone starts with a zero slot, so even a PLUS, which has no field,
    // answers 0.
    EXPECT_EQ(expression_t::create(PLUS, position_t()).getFieldIndex(), 0);
}

// Fixed kinds such as PLUS or INLINE_IF have a size that follows from the kind, while CALL, LIST
// and SPAWN take theirs from the operand list. The callee counts as operand 0, so f with two
// arguments has size 3.
TEST(Expression, SizeFollowsTheKind)
{
    scope_t s;
    expression_t f = id(s.declare("f"));
    expression_t call = nary(CALL, {f, num(1), num(2)});
    EXPECT_EQ(call.getSize(), 3u);
    EXPECT_EQ(bin(PLUS, num(1), num(2)).getSize(), 2u);
    EXPECT_EQ(num(1).getSize(), 0u);
    // An n-ary node may be built from an empty list and then has no operands at all.
    EXPECT_EQ(nary(SPAWN, {}).getSize(), 0u);
    EXPECT_EQ(tern(INLINE_IF, num(1), num(2), num(3)).getSize(), 3u);
    EXPECT_EQ(call.get(2).getValue(), 2);
    EXPECT_TRUE(call.at(0) == f);
    // get, at, sub and the index operator reach the same operands; here the identity of the node
    // is compared, not just its content.
    EXPECT_TRUE(call.sub(1) == call[1]);
}

TEST(Expression, Factories)
{
    position_t p(3, 8);
    expression_t c = expression_t::createConstant(4, p);
    EXPECT_EQ(c.getKind(), CONSTANT);
    EXPECT_EQ(c.getPosition(), p);
    EXPECT_EQ(c.getType().getKind(), INT);
    // The position p belongs to the expression only. The int type that the factory attaches has no
    // source position of its own.
    EXPECT_TRUE(c.getType().getPosition().isUnknown());
    EXPECT_EQ(c.getType().getSize(), 0u);

    expression_t r = expression_t::createRefIndex(2, p);
    EXPECT_EQ(r.getKind(), REF_INDEX);
    EXPECT_EQ(r.getValue(), 2);
    EXPECT_EQ(r.getType().getKind(), INT);

    expression_t d = expression_t::createDouble(1.25, p);
    EXPECT_EQ(d.getKind(), CONSTANT);
    EXPECT_EQ(d.getType().getKind(), DOUBLE);
    EXPECT_EQ(d.getDoubleValue(), 1.25);

    // These two leaves get a type from their factory: void for exit, and constraint for deadlock,
    // so that it can stand where a guard or property is expected.
    EXPECT_EQ(expression_t::createExit(p).getType().getKind(), VOID_TYPE);
    EXPECT_EQ(expression_t::createDeadlock(p).getType().getKind(), CONSTRAINT);
    EXPECT_EQ(expression_t::createDeadlock(p).getKind(), DEADLOCK);

    scope_t s;
    expression_t ch = id(s.declare("c", prim(CHANNEL)));
    expression_t sync = expression_t::createSync(ch, 1, p);
    EXPECT_EQ(sync.getKind(), SYNC);
    EXPECT_EQ(sync.getSync(), 1);
    EXPECT_TRUE(sync[0] == ch);
    // A synchronisation gets no type from its factory, unlike the constants above. Code that asks
    // for one has to cope with an empty type.
    EXPECT_TRUE(sync.getType().empty());

    type_t fieldType = prim(BOOL);
    expression_t dot = expression_t::createDot(id(s.declare("r")), 2, p, fieldType);
    EXPECT_EQ(dot.getKind(), DOT);
    // For a DOT node getIndex and getFieldIndex are two ways to read the same number, the position
    // of the member.
    EXPECT_EQ(dot.getIndex(), 2);
    EXPECT_EQ(dot.getFieldIndex(), 2);
    EXPECT_TRUE(dot.getType() == fieldType);

    symbol_t x = s.declare("x", prim(CLOCK));
    expression_t ident = expression_t::createIdentifier(x, p);
    EXPECT_TRUE(ident.getType() == x.getType());
    EXPECT_TRUE(ident.getSymbol() == x);
    // An empty symbol is accepted: the result is still an identifier node, with an empty symbol
    // and an empty type. Deep copying with resolution leaves identifiers without a symbol too.
    expression_t anonymous = expression_t::createIdentifier(symbol_t(), p);
    EXPECT_EQ(anonymous.getKind(), IDENTIFIER);
    EXPECT_TRUE(anonymous.getType().empty());
    EXPECT_TRUE(anonymous.getSymbol().empty());

    type_t t = prim(INT);
    expression_t n = expression_t::createNary(LIST, {num(1), num(2)}, p, t);
    EXPECT_EQ(n.getSize(), 2u);
    EXPECT_TRUE(n.getType() == t);
}

// isDynamic looks at the top node alone, and hasDynamicSub looks only below it. To ask about a
// whole tree, both are needed: a spawn with plain operands answers true to the first and false to
// the second.
TEST(Expression, DynamicPredicates)
{
    scope_t s;
    expression_t x = id(s.declare("x"));
    expression_t spawn = nary(SPAWN, {x, num(1)});
    EXPECT_TRUE(spawn.isDynamic());
    EXPECT_FALSE(spawn.hasDynamicSub());
    // The dynamic loop kind is not counted as dynamic itself, despite its name.
    EXPECT_FALSE(tern(FOREACH_DYNAMIC, x, x, x).isDynamic());
    EXPECT_TRUE(expression_t::createExit(position_t()).isDynamic());
    // The NUMOF sits two levels down, which shows that the search goes through the operands of
    // operands.
    expression_t nested = bin(PLUS, x, bin(MULT, num(2), un(NUMOF, x)));
    EXPECT_FALSE(nested.isDynamic());
    EXPECT_TRUE(nested.hasDynamicSub());
}

TEST(Expression, TypePredicatesLookThroughWrappers)
{
    scope_t s;
    expression_t i = id(s.declare("i"));
    // A clock behind a HYBRID prefix has to be recognised as both: usesClock looks past the prefix
    // and usesHybrid finds it. The plain clock k at the end gives the opposite answer for hybrid.
    expression_t clock = id(s.declare("c", prim(CLOCK).createPrefix(HYBRID)));
    expression_t real = id(s.declare("d", prim(DOUBLE).createPrefix(CONSTANT)));

    EXPECT_FALSE(bin(PLUS, i, num(1)).usesFP());
    EXPECT_TRUE(bin(PLUS, i, real).usesFP());
    EXPECT_TRUE(un(SQRT, i).usesFP());  // a floating-point function, whatever its type
    EXPECT_FALSE(un(ABS, i).usesFP());  // abs is integral
    // The comparison and the sum contain no floating-point function, so the result comes from the
    // constant 0.5 in the inner operand.
    EXPECT_TRUE(bin(LT, bin(PLUS, i, dbl(0.5)), num(3)).usesFP());

    EXPECT_TRUE(bin(LE, clock, num(3)).usesClock());
    EXPECT_TRUE(bin(LE, clock, num(3)).usesHybrid());
    EXPECT_FALSE(bin(LE, i, num(3)).usesClock());
    EXPECT_FALSE(bin(LE, id(s.declare("k", prim(CLOCK))), num(3)).usesHybrid());
}

TEST(Expression, ContainsDeadlock)
{
    scope_t s;
    expression_t x = id(s.declare("x"));
    // Here the deadlock is an operand of the conjunction, in the next line it is the node itself;
    // both count.
    EXPECT_TRUE(bin(AND, bin(GT, x, num(0)), expression_t::createDeadlock(position_t())).containsDeadlock());
    EXPECT_TRUE(expression_t::createDeadlock(position_t()).containsDeadlock());
    EXPECT_FALSE(bin(GT, x, num(0)).containsDeadlock());
}

// True means a constant whose value reads as exactly 1, not any non-zero number: an integer 2
// fails, but a boolean stored as 7 passes because it reads as 1. The double 1.0 is not accepted
// either.
TEST(Expression, IsTrue)
{
    EXPECT_TRUE(num(1).isTrue());
    EXPECT_FALSE(num(2).isTrue());
    EXPECT_FALSE(num(0).isTrue());
    EXPECT_FALSE(dbl(1.0).isTrue());
    EXPECT_TRUE(typedConstant(1, BOOL).isTrue());
    EXPECT_TRUE(typedConstant(7, BOOL).isTrue());  // a boolean's value reads as 0 or 1
    scope_t s;
    // An identifier is never taken as true, whatever its variable may hold.
    EXPECT_FALSE(id(s.declare("one")).isTrue());
}

// findSymbol follows one operand per node down to a single symbol. For a[i].f = 3 it goes from the
// assignment to its left side, through the member access and the array access, and ends at a.
TEST(Expression, FindSymbol)
{
    scope_t s;
    symbol_t a = s.declare("a"), i = s.declare("i"), x = s.declare("x"), y = s.declare("y"), c = s.declare("c");
    symbol_t f = s.declare("f"), ch = s.declare("ch");
    struct case_t
    {
        const char* what;
        expression_t e;
        symbol_t expected;
    };
    // A conditional gives only its first branch, where collectLvalueSymbols gives both. Calls and
    // scenarios do have a symbol here. Postfix steps, arithmetic and constants have none and give
    // an empty symbol.
    const std::vector<case_t> cases = {
        {"a[i].f = 3", bin(ASSIGN, expression_t::createDot(bin(ARRAY, id(a), id(i)), 0, {}, {}), num(3)), a},
        {"c ? x : y", tern(INLINE_IF, id(c), id(x), id(y)), x},
        {"x, y", bin(COMMA, id(x), id(y)), y},
        {"f(x)", nary(CALL, {id(f), id(x)}), f},
        {"++x", un(PRE_INCREMENT, id(x)), x},
        {"x++", un(POST_INCREMENT, id(x)), symbol_t()},
        {"x--", un(POST_DECREMENT, id(x)), symbol_t()},
        {"--x", un(PRE_DECREMENT, id(x)), x},
        {"ch!", expression_t::createSync(id(ch), 1, {}), ch},
        {"x += 2", bin(ASSIGN_PLUS, id(x), num(2)), x},
        {"scenario", un(SCENARIO, id(c)), c},
        {"x + y", bin(PLUS, id(x), id(y)), symbol_t()},
        {"3", num(3), symbol_t()},
    };
    for (const case_t& cs : cases) {
        EXPECT_TRUE(cs.e.findSymbol() == cs.expected) << cs.what;
        // getSymbol has to agree with findSymbol for each form, not only for identifiers.
        EXPECT_TRUE(cs.e.getSymbol() == cs.expected) << cs.what;
    }
}

TEST(Expression, StructuralEquality)
{
    scope_t s;
    symbol_t x = s.declare("x");
    // The frame accepts a second x and returns a distinct symbol, which lets the table show that
    // equality goes by symbol and not by name.
    symbol_t otherX = s.declare("x");  // same name, another symbol
    struct case_t
    {
        const char* what;
        expression_t a;
        expression_t b;
        bool equal;
    };
    expression_t shared = bin(PLUS, id(x), num(1));
    // Kind, value, symbol, operand count and operands decide; position and type do not. Thus 3 at
    // two positions is equal, and so are an integer 1 and a boolean 1.
    const std::vector<case_t> cases = {
        {"constants at different positions", expression_t::createConstant(3, {1, 2}),
         expression_t::createConstant(3, {5, 9}), true},
        {"different doubles", dbl(1.5), dbl(2.5), false},
        {"equal doubles", dbl(1.5), dbl(1.5), true},
        {"empty and non-empty", expression_t(), num(1), false},
        {"both empty", expression_t(), expression_t(), true},
        {"same node", shared, shared, true},
        {"same trees", bin(PLUS, id(x), num(1)), bin(PLUS, id(x), num(1)), true},
        {"different kinds", bin(PLUS, id(x), num(1)), bin(MINUS, id(x), num(1)), false},
        {"different symbols of one name", id(x), id(otherX), false},
        {"different leaf deep down", bin(PLUS, id(x), bin(MULT, num(2), num(3))),
         bin(PLUS, id(x), bin(MULT, num(2), num(4))), false},
        {"different counts", nary(LIST, {num(1)}), nary(LIST, {num(1), num(2)}), false},
        {"types are not compared", num(1), typedConstant(1, BOOL), true},
        {"empty operand on one side", bin(PLUS, id(x), expression_t()), bin(PLUS, id(x), num(1)), false},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(c.a.equal(c.b), c.equal) << c.what;
        // Each pair is also compared the other way round, since a comparison driven by the left
        // tree could miss an operand that is empty or lacking only there.
        EXPECT_EQ(c.b.equal(c.a), c.equal) << c.what;
    }
}
