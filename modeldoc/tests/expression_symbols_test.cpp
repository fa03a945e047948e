// Symbol sets of expressions: lvalues, written symbols (with calls) and read symbols.
#include <gtest/gtest.h>

#include <set>

#include "modeldoc/declarations.h"
#include "modeldoc/expression.h"
#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

// Googletest builds a new fixture for each test, so the symbols and the function record below are
// not carried from one test to the next.
class ExpressionSymbols : public ::testing::Test
{
protected:
    ExpressionSymbols()
    {
        // The frame has to exist before the first declare, which adds its symbol to it.
        globals.frame = frame_t::createFrame();
        a = declare("a");
        b = declare("b");
        c = declare("c");
        i = declare("i");
        u = declare("u");
        v = declare("v");
        x = declare("x");
        y = declare("y");
        g = declare("g");
        h = declare("h");
        // f(int& p, const int& q) changes g and reads h.
        type_t ref = prim(INT).createPrefix(REF);
        // The prefixes wrap from the inside out: a reference to a constant int. This is what keeps
        // the second argument of f out of the written symbols.
        type_t constRef = prim(INT).createPrefix(CONSTANT).createPrefix(REF);
        type_t signature = type_t::createFunction(prim(VOID_TYPE), {ref, constRef}, {"p", "q"});
        function_t* record = nullptr;
        // addFunction hands back the new record through its last parameter. There is no body to
        // analyse, so the changes and depends sets are filled by hand, and the record's uid serves
        // as the callee symbol in the calls.
        globals.addFunction(signature, "f", position_t(), record);
        record->changes.insert(g);
        record->depends.insert(h);
        f = record->uid;
    }

    symbol_t declare(const std::string& name) { return globals.frame.addSymbol(name, prim(INT), position_t()); }

    // The collectors add to a set owned by the caller. These helpers give each check a fresh one,
    // so results do not pile up.
    static std::set<symbol_t> written(const expression_t& e)
    {
        std::set<symbol_t> out;
        e.collectWrittenSymbols(out);
        return out;
    }
    static std::set<symbol_t> read(const expression_t& e, bool marker = false)
    {
        std::set<symbol_t> out;
        e.collectReadSymbols(out, marker);
        return out;
    }
    static std::set<symbol_t> lvalues(const expression_t& e)
    {
        std::set<symbol_t> out;
        e.collectLvalueSymbols(out);
        return out;
    }

    declarations_t globals;
    symbol_t a, b, c, i, u, v, x, y, g, h, f;
};

}  // namespace

TEST_F(ExpressionSymbols, Lvalues)
{
    // Only the base of an access is the lvalue; the index i is left out.
    EXPECT_EQ(lvalues(bin(ARRAY, id(a), id(i))), std::set<symbol_t>{a});
    // Either branch may be the target, so both are collected, and the condition c is not. The next
    // case shows the same for a conditional nested in a branch.
    EXPECT_EQ(lvalues(tern(INLINE_IF, id(c), id(x), id(y))), (std::set<symbol_t>{x, y}));
    EXPECT_EQ(lvalues(tern(INLINE_IF, id(c), tern(INLINE_IF, id(b), id(a), id(x)), id(y))),
              (std::set<symbol_t>{a, x, y}));
    // A comma expression stands for its right operand, so x is dropped.
    EXPECT_EQ(lvalues(bin(COMMA, id(x), id(y))), std::set<symbol_t>{y});
    EXPECT_EQ(lvalues(expression_t::createDot(bin(ARRAY, id(a), id(i)), 0, {}, {})), std::set<symbol_t>{a});
    // Prefix increment and assignment yield their operand as an lvalue; the postfix form further
    // down yields a plain value and gives an empty set.
    EXPECT_EQ(lvalues(un(PRE_INCREMENT, id(x))), std::set<symbol_t>{x});
    EXPECT_EQ(lvalues(bin(ASSIGN, id(x), id(y))), std::set<symbol_t>{x});
    // Unlike findSymbol, calls and scenarios are not lvalues.
    EXPECT_TRUE(lvalues(nary(CALL, {id(f), id(u), id(v)})).empty());
    EXPECT_TRUE(lvalues(un(SCENARIO, id(x))).empty());
    EXPECT_TRUE(lvalues(un(POST_INCREMENT, id(x))).empty());
    EXPECT_TRUE(lvalues(expression_t()).empty());
}

TEST_F(ExpressionSymbols, Written)
{
    // Neither the index i nor the right side b is written, only the array behind the target.
    EXPECT_EQ(written(bin(ASSIGN, bin(ARRAY, id(a), id(i)), id(b))), std::set<symbol_t>{a});
    EXPECT_EQ(written(un(POST_INCREMENT, id(x))), std::set<symbol_t>{x});
    EXPECT_EQ(written(un(PRE_DECREMENT, id(x))), std::set<symbol_t>{x});
    EXPECT_EQ(written(bin(ASSIGN, tern(INLINE_IF, id(c), id(x), id(y)), num(1))), (std::set<symbol_t>{x, y}));
    // Writes are gathered from the whole tree: x from the outer operator, y from the assignment
    // used as its right operand.
    EXPECT_EQ(written(bin(ASSIGN_PLUS, id(x), bin(ASSIGN, id(y), num(1)))), (std::set<symbol_t>{x, y}));
    // The call writes what the function changes and what goes to its non-constant reference.
    EXPECT_EQ(written(nary(CALL, {id(f), id(u), id(v)})), (std::set<symbol_t>{u, g}));
    // An argument for a reference parameter is treated like an assignment target: a[i] contributes
    // a, while g comes from the record of f.
    EXPECT_EQ(written(nary(CALL, {id(f), bin(ARRAY, id(a), id(i)), id(v)})), (std::set<symbol_t>{a, g}));
    EXPECT_EQ(written(bin(PLUS, num(1), nary(CALL, {id(f), id(u), id(v)}))), (std::set<symbol_t>{u, g}));
    // A call with fewer arguments than parameters only looks at those given.
    EXPECT_EQ(written(nary(CALL, {id(f)})), std::set<symbol_t>{g});
    // A symbol without a declaration record contributes nothing from the call.
    EXPECT_TRUE(written(nary(CALL, {id(x), id(u)})).empty());
    EXPECT_TRUE(written(bin(PLUS, id(x), num(1))).empty());
    EXPECT_TRUE(written(expression_t()).empty());

    EXPECT_FALSE(bin(PLUS, id(x), num(1)).changesAnyVariable());
    EXPECT_TRUE(bin(ASSIGN, id(x), num(1)).changesAnyVariable());
    // The call has no arguments, so the answer rests on the changes set of f alone, which holds g.
    EXPECT_TRUE(nary(CALL, {id(f)}).changesAnyVariable());
}

TEST_F(ExpressionSymbols, Read)
{
    // The target a counts as read together with its index, even though a plain assignment only
    // stores to it.
    EXPECT_EQ(read(bin(ASSIGN, bin(ARRAY, id(a), id(i)), id(b))), (std::set<symbol_t>{a, i, b}));
    // Three sources meet here: the callee's own symbol f, the argument u, and h from the depends
    // set. g, which f only changes, is absent.
    EXPECT_EQ(read(nary(CALL, {id(f), id(u)})), (std::set<symbol_t>{f, u, h}));
    // External calls add only their identifiers.
    EXPECT_EQ(read(nary(CALL_EXTERNAL, {id(f), id(u)})), (std::set<symbol_t>{f, u}));
    EXPECT_EQ(read(bin(PLUS, num(1), num(2))), std::set<symbol_t>{});

    expression_t draw = un(RANDOM, num(10));
    // With the marker on, a random draw is recorded as an empty symbol in the set, so a caller can
    // tell that the value is not fixed by the symbols alone.
    EXPECT_EQ(read(draw, true), std::set<symbol_t>{symbol_t()});
    EXPECT_TRUE(read(draw, false).empty());
    // Only the top node sets the marker.
    EXPECT_TRUE(read(bin(PLUS, draw, num(1)), true).empty());
    EXPECT_EQ(read(un(RANDOM, id(x)), true), (std::set<symbol_t>{symbol_t(), x}));
}
