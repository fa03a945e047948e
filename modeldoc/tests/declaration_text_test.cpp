// Declaration text of variables and functions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modeldoc/declarations.h"
#include "modeldoc/document.h"
#include "modeldoc/statement.h"
#include "modeldoc/tests/statement_builders.h"

using namespace modeldoc_test;

namespace {

// Checks the text that toString gives for variable and function records, by building types and
// expressions by hand, declaring them in a Document and comparing the whole string. Variables go
// through the fixture's variable(), which declares into the globals and prints the record it gets
// back. The function tests add a function_t to the globals, place locals in child frames, attach a
// body and print the function. Each test runs on a new fixture and so on a new Document, which
// lets names such as "a" and "f" be declared again from one test to the next.
type_t bounded(int lower, int upper)
{
    return type_t::createRange(prim(INT), num(lower), num(upper));
}
// An array dimension is an index range, not a count. For n = 3 the range is int[0, 3 - 1], with
// the upper bound given as a MINUS expression, and the tests expect it to print back as the size,
// [3].
type_t sizeRange(int n)
{
    return type_t::createRange(prim(INT), num(0), bin(MINUS, num(n), num(1)));
}
// Nested calls build the dimensions from the inside out: arrayOf(arrayOf(BOOL, 3), 2) is 2
// elements of 3 bools each and prints as [2][3], outer size first.
type_t arrayOf(type_t element, int n)
{
    return type_t::createArray(std::move(element), sizeRange(n));
}

class DeclarationText : public ::testing::Test
{
protected:
    Document doc;

    // Names must differ within one test, because a second declaration of a name in the globals
    // makes addVariable throw. Leaving out init passes an empty expression, and the text then has
    // no " = " part.
    std::string variable(type_t type, const char* name, expression_t init = expression_t())
    {
        return doc.addVariable(doc.globals, std::move(type), name, std::move(init), position_t())->toString();
    }
};

}  // namespace

TEST_F(DeclarationText, Variables)
{
    struct case_t
    {
        type_t type;
        const char* name;
        expression_t init;
        std::string text;
    };
    // The table covers where a prefix sits as well as what it is: const is put on the whole array
    // type (k) and broadcast on the element type (m), yet both must print in front of the element
    // type. A labelled range prints its label, so n gives T and not int[0,3].
    std::vector<case_t> cases = {
        {prim(INT), "a", expression_t(), "int a"},
        {prim(INT), "b", num(3), "int b = 3"},
        {bounded(0, 5).createPrefix(CONSTANT), "c", num(2), "const int[0,5] c = 2"},
        {prim(CLOCK), "d", expression_t(), "clock d"},
        {prim(CHANNEL).createPrefix(URGENT), "e", expression_t(), "urgent chan e"},
        {arrayOf(prim(INT), 3), "f", expression_t(), "int f[3]"},
        // The name goes between the element type and the dimensions, also when the element
        // type has brackets of its own.
        {arrayOf(bounded(0, 5), 3), "g", expression_t(), "int[0,5] g[3]"},
        {arrayOf(arrayOf(prim(BOOL), 3), 2), "h", expression_t(), "bool h[2][3]"},
        {arrayOf(prim(INT), 4).createPrefix(CONSTANT), "k", expression_t(), "const int k[4]"},
        {arrayOf(prim(CHANNEL).createPrefix(BROADCAST), 2), "m", expression_t(), "broadcast chan m[2]"},
        {arrayOf(bounded(0, 3).createLabel("T"), 2), "n", expression_t(), "T n[2]"},
        {prim(INT).createPrefix(META), "o", expression_t(), "meta int o"},
        {prim(CLOCK).createPrefix(HYBRID), "p", expression_t(), "hybrid clock p"},
    };
    for (case_t& cs : cases) EXPECT_EQ(variable(cs.type, cs.name, cs.init), cs.text);
}

TEST_F(DeclarationText, FunctionWithParametersLocalsAndBody)
{
    // Parameter types and names are parallel lists, matched by index.
    type_t signature = type_t::createFunction(prim(INT), {prim(INT), prim(BOOL)}, {"a", "b"});
    function_t* f = nullptr;
    doc.globals.addFunction(signature, "f", position_t(), f);
    frame_t body = frame_t::createChildFrame(doc.globals.frame);
    // Only a is entered in the body frame, as a plain symbol with no variable record. The header
    // still has to show b, so the parameter list comes from the signature, and a must not be
    // printed a second time as a local.
    symbol_t a = body.addSymbol("a", prim(INT), position_t());
    // This adds both a record in f's variables and a symbol in body. The record's uid is what the
    // statements below use to refer to x.
    variable_t* x = doc.addVariableToFunction(*f, body, prim(INT), "x", num(1), position_t());
    f->body.reset(new BlockStatement(body));
    f->body->push(exprStmt(bin(ASSIGN, id(x->uid), id(a))));
    f->body->push(ret(id(x->uid)));
    // Declarations of locals are indented with four spaces and statements with a tab, so the
    // expected string mixes the two.
    EXPECT_EQ(f->toString(), "int f(int a, bool b)\n{\n    int x = 1;\n\tx = a;\n\treturn x;\n}");
}

TEST_F(DeclarationText, ParametersWithoutSeparatorAfterTheLast)
{
    function_t* g = nullptr;
    // An empty parameter list must leave bare parentheses.
    doc.globals.addFunction(type_t::createFunction(prim(VOID_TYPE), {}, {}), "g", position_t(), g);
    g->body = block();
    EXPECT_EQ(g->toString(), "void g()\n{\n}");

    // Reference and array parameters read back as declarations: "int &r", "int v[3]".
    function_t* h = nullptr;
    // The fourth parameter has no name and does not appear in the text. Its separator goes with
    // it, so the list ends in "const int k)" with no comma left over.
    type_t signature = type_t::createFunction(
        prim(BOOL), {prim(INT).createPrefix(REF), arrayOf(prim(INT), 3), prim(INT).createPrefix(CONSTANT), prim(INT)},
        {"r", "v", "k", ""});
    doc.globals.addFunction(signature, "h", position_t(), h);
    h->body = block(ret(num(1)));
    EXPECT_EQ(h->toString(), "bool h(int &r, int v[3], const int k)\n{\n\treturn 1;\n}");
}

TEST_F(DeclarationText, InitialiserListsAreBraced)
{
    // A LIST prints without braces; as an initialiser it needs them, nested for every level, and
    // with the field names that the list's record type carries.
    auto list = [](std::vector<expression_t> elements, std::vector<std::string> names) {
        // The field types are counted before the next line moves elements away; swapped, the count
        // could come out as zero. Each field is typed int whatever the element is, so a bool
        // prints as true or false because of the constant's own type.
        std::vector<type_t> types(elements.size(), prim(INT));
        expression_t e = nary(LIST, std::move(elements));
        e.setType(type_t::createRecord(types, names));
        return e;
    };
    // Empty field names give bare elements with no "name:" in front.
    EXPECT_EQ(variable(arrayOf(prim(INT), 2), "a", list({num(1), num(2)}, {"", ""})), "int a[2] = {1, 2}");
    EXPECT_EQ(variable(arrayOf(arrayOf(prim(INT), 2), 2), "b",
                       list({list({num(1), num(2)}, {"", ""}), list({num(3), num(4)}, {"", ""})}, {"", ""})),
              "int b[2][2] = {{1, 2}, {3, 4}}");
    // The label makes the type print as pair; without it the fields would be written out as a
    // struct.
    type_t pair = type_t::createRecord({prim(INT), prim(BOOL)}, {"x", "ok"}).createLabel("pair");
    EXPECT_EQ(variable(pair, "c", list({num(1), typedConstant(1, BOOL)}, {"x", "ok"})), "pair c = {x: 1, ok: true}");
    // The names come from the list's own type and not from the variable's. Here the first name is
    // empty, so 1 stands alone although the field of pair is called x.
    EXPECT_EQ(variable(pair, "d", list({num(1), typedConstant(0, BOOL)}, {"", "ok"})), "pair d = {1, ok: false}");
    // An untyped list (no record type) still gets its braces.
    EXPECT_EQ(variable(arrayOf(prim(INT), 1), "e", nary(LIST, {num(7)})), "int e[1] = {7}");
}

TEST_F(DeclarationText, QualifiersInTheOrderTheGrammarTakes)
{
    // The builder wraps an urgent channel in the broadcast prefix; the grammar has only
    // "urgent broadcast".
    EXPECT_EQ(variable(prim(CHANNEL).createPrefix(URGENT).createPrefix(BROADCAST), "ub"), "urgent broadcast chan ub");
    // The prefixes sit on the element type here, so the reordering has to work below an array as
    // well.
    EXPECT_EQ(variable(arrayOf(prim(CHANNEL).createPrefix(URGENT).createPrefix(BROADCAST), 3), "ubs"),
              "urgent broadcast chan ubs[3]");
}

TEST_F(DeclarationText, TypesWrittenInPlace)
{
    // A record type, a scalar set (labelled by the builder with its number) and an array indexed
    // by a named type are written back in a form the grammar reads.
    type_t record = type_t::createRecord({prim(INT), arrayOf(prim(BOOL), 2)}, {"a", "b"});
    // An array field is written like an array variable, with its size after the field name.
    EXPECT_EQ(variable(record, "r"), "struct { int a; bool b[2]; } r");
    // The bounds 0 and 3 - 1 must read back as scalar[3], and the label must not show up as a type
    // name.
    type_t scalar = type_t::createRange(prim(SCALAR), num(0), bin(MINUS, num(3), num(1))).createLabel("#scalarset0");
    EXPECT_EQ(variable(scalar, "s"), "scalar[3] s");
    // When the index range has a label, the label goes between the brackets in place of a size.
    EXPECT_EQ(variable(type_t::createArray(prim(INT), bounded(1, 4).createLabel("T")), "t"), "int t[T]");
}

TEST_F(DeclarationText, LocalsAreWrittenInTheScopesThatDeclareThem)
{
    // int f() { typedef int[0,3] R; R x = 1; { int y = x; y++; } for (i : R) { int z = i; } return x; }
    function_t* f = nullptr;
    doc.globals.addFunction(type_t::createFunction(prim(INT), {}, {}), "f", position_t(), f);
    frame_t body = frame_t::createChildFrame(doc.globals.frame);
    type_t r = bounded(0, 3);
    // The typedef exists only as a symbol of the body frame and has no variable record. It is
    // entered ahead of x, whose type uses its name, and must be printed ahead of it too.
    body.addSymbol("R", type_t::createTypeDef("R", r), position_t());
    variable_t* x = doc.addVariableToFunction(*f, body, r.createLabel("R"), "x", num(1), position_t());

    frame_t inner = frame_t::createChildFrame(body);
    // The records of x, y, i and z all land in f's one list of variables. Only the frame passed
    // here says which scope a local belongs to, so printing has to go by frame, or y would appear
    // at the top of the function.
    variable_t* y = doc.addVariableToFunction(*f, inner, prim(INT), "y", id(x->uid), position_t());
    auto innerBlock = std::make_unique<BlockStatement>(inner);
    innerBlock->push(exprStmt(un(POST_INCREMENT, id(y->uid))));

    frame_t loopFrame = frame_t::createChildFrame(body);
    // The loop variable is declared in a frame of its own and must show only in the loop header,
    // as "i : R", without its const prefix.
    variable_t* i =
        doc.addVariableToFunction(*f, loopFrame, r.createLabel("R").createPrefix(CONSTANT), "i", {}, position_t());
    // The loop's block gets a further frame below loopFrame, which keeps z, declared inside the
    // braces, apart from i.
    frame_t loopBody = frame_t::createChildFrame(loopFrame);
    doc.addVariableToFunction(*f, loopBody, prim(INT), "z", id(i->uid), position_t());
    auto loop = std::make_unique<IterationStatement>(loopFrame, i->uid, std::make_unique<BlockStatement>(loopBody));

    f->body.reset(new BlockStatement(body));
    // The blocks are handed over by move, and the order of the push calls is the order of the
    // statements in the text.
    f->body->push(std::move(innerBlock));
    f->body->push(std::move(loop));
    f->body->push(ret(id(x->uid)));
    // The layout is compared exactly: locals of the function have four spaces, those of the nested
    // scopes two tabs, and the braces of the loop body start at the left margin.
    EXPECT_EQ(f->toString(), "int f()\n{\n"
                             "    typedef int[0,3] R;\n"
                             "    R x = 1;\n"
                             "\t{\n\t\tint y = x;\n\t\ty++;\n\t}\n"
                             "\tfor (i : R)\n{\n\t\tint z = i;\n}\n"
                             "\treturn x;\n"
                             "}");
}
