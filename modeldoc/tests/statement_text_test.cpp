// Statement text: the layout of each statement class at an indentation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modeldoc/statement.h"
#include "modeldoc/tests/statement_builders.h"

using namespace modeldoc_test;

namespace {

class StatementText : public ::testing::Test
{
protected:
    scope_t s;
    symbol_t xs = s.declare("x");
    symbol_t is = s.declare("i");
    expression_t x = id(xs);
    expression_t i = id(is);

    expression_t inc(const expression_t& e) { return un(POST_INCREMENT, e); }
    expression_t assign(const expression_t& a, const expression_t& b) { return bin(ASSIGN, a, b); }
};

}  // namespace

TEST_F(StatementText, LeafStatements)
{
    struct case_t
    {
        statement_ptr statement;
        std::string text;
    };
    std::vector<case_t> cases;
    cases.push_back({empty(), ""});
    cases.push_back({exprStmt(inc(x)), "\tx++;"});
    cases.push_back({std::make_unique<AssertStatement>(bin(LT, x, num(3))), "\tassert(x < 3);"});
    cases.push_back({ret(x), "\treturn x;"});
    cases.push_back({ret(), "\treturn ;"});  // a return without value keeps its blank
    cases.push_back({std::make_unique<BreakStatement>(), "\tbreak;"});
    cases.push_back({std::make_unique<ContinueStatement>(), "\tcontinue;"});
    for (auto& cs : cases) EXPECT_EQ(cs.statement->toString("\t"), cs.text);
}

TEST_F(StatementText, BlocksPrintTheirStatementsWithoutBraces)
{
    auto inner = block(exprStmt(inc(x)));
    auto outer = block(exprStmt(assign(x, num(0))), empty(), std::move(inner), ret(x));
    EXPECT_EQ(outer->toString("\t"), "\tx = 0;\n\n\tx++;\n\n\treturn x;\n");
    EXPECT_EQ(block()->toString("\t"), "");
    ExternalBlockStatement external(frame_t::createFrame(), nullptr, true);
    EXPECT_EQ(external.toString("\t"), "");
}

TEST_F(StatementText, ForLoops)
{
    auto loop = forStmt(assign(i, num(0)), bin(LT, i, num(3)), inc(i), block(exprStmt(inc(x))));
    EXPECT_EQ(loop->toString("\t"), "\tfor (i = 0; i < 3; i++)\n{\n\t\tx++;\n}");
    EXPECT_EQ(forStmt({}, {}, {}, block())->toString("\t"), "\tfor (; ; )\n{\n}");
}

TEST_F(StatementText, WhileAndDoWhile)
{
    EXPECT_EQ(whileStmt(bin(LT, x, num(3)), exprStmt(inc(x)))->toString("\t"), "\twhile(x < 3)\n\t{\n\t\tx++;\t}");
    EXPECT_EQ(whileStmt(x, block(exprStmt(inc(x))))->toString("\t"), "\twhile(x)\n\t{\n\t\tx++;\n\t}");
    EXPECT_EQ(doWhile(block(exprStmt(inc(x))), bin(LT, x, num(3)))->toString("\t"),
              "\tdo {\n\t\tx++;\n\t} while(x < 3);");
}

TEST_F(StatementText, IfWithAndWithoutElse)
{
    EXPECT_EQ(ifStmt(x, block(ret(num(1))))->toString("\t"), "\tif (x)\n\t{\n\t\treturn 1;\n\t}");
    EXPECT_EQ(ifStmt(x, block(ret(num(1))), block(ret(num(2))))->toString("\t"),
              "\tif (x)\n\t{\n\t\treturn 1;\n\t}else {\n\t\treturn 2;\n\t}");
}

TEST_F(StatementText, IterationPrintsTheTypeName)
{
    // for (i : T): the loop variable's type is const over a label type naming T.
    type_t named = type_t::createRange(prim(INT), num(0), num(3)).createLabel("T");
    frame_t loopFrame = frame_t::createFrame();
    symbol_t v = loopFrame.addSymbol("v", named.createPrefix(CONSTANT), position_t());
    IterationStatement loop(loopFrame, v, block(exprStmt(inc(x))));
    EXPECT_EQ(loop.toString("\t"), "\tfor (v : T)\n{\n\t\tx++;\n}");

    // A range written in place is written out, so that the loop reads back with its variable.
    symbol_t w =
        loopFrame.addSymbol("w", type_t::createRange(prim(INT), num(0), num(3)).createPrefix(CONSTANT), position_t());
    IterationStatement unnamed(loopFrame, w, block());
    EXPECT_EQ(unnamed.toString(""), "for (w : int[0,3])\n{\n}");
}

TEST_F(StatementText, BlocksWriteTheDeclarationsOfTheirScope)
{
    // A block's locals stand at its top; a block directly inside a block is braced when it
    // declares anything, so that its locals stay in its scope. The record of a local is the
    // user data of its symbol.
    variable_t y{};
    frame_t inner = frame_t::createFrame();
    y.uid = inner.addSymbol("y", prim(INT), position_t(), &y);
    y.init = num(2);
    inner.addSymbol("R", type_t::createTypeDef("R", type_t::createRange(prim(INT), num(0), num(3))), position_t());
    auto declaring = std::make_unique<BlockStatement>(inner);
    declaring->push(exprStmt(inc(id(y.uid))));
    EXPECT_EQ(declaring->toString("\t"), "\tint y = 2;\n\ttypedef int[0,3] R;\n\ty++;\n");

    auto outer = block(exprStmt(inc(x)), std::move(declaring), block(exprStmt(inc(x))));
    EXPECT_EQ(outer->toString("\t"),
              "\tx++;\n"
              "\t{\n\t\tint y = 2;\n\t\ttypedef int[0,3] R;\n\t\ty++;\n\t}\n"
              "\tx++;\n\n");  // a block without declarations keeps the plain layout

    // As the body of a loop, the loop's braces are the block's.
    variable_t z{};
    frame_t body = frame_t::createFrame();
    z.uid = body.addSymbol("z", prim(BOOL), position_t(), &z);
    auto loopBody = std::make_unique<BlockStatement>(body);
    loopBody->push(exprStmt(inc(x)));
    EXPECT_EQ(whileStmt(x, std::move(loopBody))->toString("\t"), "\twhile(x)\n\t{\n\t\tbool z;\n\t\tx++;\n\t}");
}

TEST_F(StatementText, SwitchCaseAndDefault)
{
    auto sw = std::make_unique<SwitchStatement>(frame_t::createFrame(), x);
    auto c1 = std::make_unique<CaseStatement>(frame_t::createFrame(), num(1));
    c1->push(exprStmt(inc(x)));
    c1->push(std::make_unique<BreakStatement>());
    auto df = std::make_unique<DefaultStatement>(frame_t::createFrame());
    df->push(ret(num(0)));
    sw->push(std::move(c1));
    sw->push(std::move(df));
    EXPECT_EQ(sw->toString("\t"), "\tswitch(x)\n\t{\n"
                                  "\t\tcase 1:\n\t\t\tx++;\n\t\t\tbreak;\n\n"
                                  "\t\treturn 0;\n\n"
                                  "\t}");
}
