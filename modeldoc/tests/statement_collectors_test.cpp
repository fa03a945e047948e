// Collectors over function bodies: written symbols, read symbols and dynamic expressions.
#include "modeldoc/statement_collectors.h"

#include <gtest/gtest.h>

#include <list>
#include <set>

#include "modeldoc/tests/statement_builders.h"

using namespace modeldoc_test;

namespace {

class Collectors : public ::testing::Test
{
protected:
    scope_t globals;
    symbol_t g = globals.declare("g");
    symbol_t h = globals.declare("h");
    symbol_t p = globals.declare("P");
    // Must stay below globals: members are initialised in declaration order, and this one reads
    // globals.frame.
    frame_t local = frame_t::createChildFrame(globals.frame);
    symbol_t i = local.addSymbol("i", prim(INT), position_t());

    /// g = h; i++; return i;
    std::unique_ptr<BlockStatement> body()
    {
        // Built by hand because block() would start a new root frame instead of using local, where
        // i is declared.
        auto b = std::make_unique<BlockStatement>(local);
        b->push(exprStmt(bin(ASSIGN, id(g), id(h))));
        b->push(exprStmt(un(POST_INCREMENT, id(i))));
        b->push(ret(id(i)));
        return b;
    }
};

}  // namespace

TEST_F(Collectors, ChangesHoldEveryWrittenSymbol)
{
    std::set<symbol_t> changes;
    CollectChangesVisitor visitor(changes);
    body()->accept(&visitor);
    // g is written by the assignment and i by the increment. h is only read, so its presence would
    // mean that reads are mixed with writes.
    EXPECT_EQ(changes, (std::set<symbol_t>{g, i}));  // removing the locals is the caller's work
}

TEST_F(Collectors, DependenciesHoldEveryReadSymbolAndAccumulate)
{
    std::set<symbol_t> depends;
    CollectDependenciesVisitor visitor(depends);
    body()->accept(&visitor);
    EXPECT_TRUE(depends.count(h));
    EXPECT_TRUE(depends.count(i));
    EXPECT_FALSE(depends.count(symbol_t()));  // no random marker
    // The same visitor then walks a second body that reads only P. Exactly one more symbol shows
    // that the earlier ones stayed in the set.
    std::size_t before = depends.size();
    auto other = block(exprStmt(id(p)));
    other->accept(&visitor);
    EXPECT_EQ(depends.size(), before + 1);  // never cleared
}

TEST_F(Collectors, RandomFunctionsAddNoMarker)
{
    std::set<symbol_t> depends;
    CollectDependenciesVisitor visitor(depends);
    // Here a random call really is in the body, so the missing default symbol says more than it
    // does in the test above, which has none.
    auto b = block(exprStmt(bin(ASSIGN, id(g), un(RANDOM, num(3)))));
    b->accept(&visitor);
    EXPECT_FALSE(depends.count(symbol_t()));
}

TEST_F(Collectors, DynamicExpressionsAreListedOncePerVisitInOrder)
{
    expression_t spawn1 = nary(SPAWN, {id(p), num(1)});
    // Two spawns under one sum: the list must hold the whole sum once, not one entry for each
    // spawn.
    expression_t spawn2 = bin(PLUS, nary(SPAWN, {id(p), num(2)}), nary(SPAWN, {id(p), num(3)}));
    std::list<expression_t> found;
    CollectDynamicExpressions visitor(found);
    // The assignment in the middle holds no spawn and must add nothing. The sum stands in an if
    // condition, so conditions have to be searched as well as plain expression statements.
    auto b = block(exprStmt(spawn1), exprStmt(bin(ASSIGN, id(g), num(1))), ifStmt(spawn2, empty()));
    b->accept(&visitor);
    EXPECT_EQ(found, (std::list<expression_t>{spawn1, spawn2}));
}
