// The symbol tree of a compiled document: its shapes by declared type, lookups by parser
// symbol through nested scopes, the dump, and the compiler's two layout lookups.
#include "compiler_fixture.h"
#include "model/exceptions.h"

#include "model/evaluation_context.h"
#include "model/variable.h"

#include <sstream>

namespace {

using compiler_testing::CompilerTest;

// The names of the last `count` children (all of them when count is 0): the global scope
// starts with the predefined constants of every model.
std::vector<std::string> childNames(const Symbol& node, size_t count = 0)
{
    std::vector<std::string> names;
    // The check that count is not above the size comes before the unsigned subtraction, which
    // would otherwise wrap to a huge start. With 12 children and count 5 the copy starts at 7;
    // with 3 children and count 5 it starts at 0.
    const size_t first = count == 0 || count > node.children.size() ? 0 : node.children.size() - count;
    for (size_t i = first; i < node.children.size(); ++i) {
        names.push_back(node.children[i]->name);
    }
    return names;
}

// Looks in the frame of the first template, so the document must have one. A name that does not
// resolve is reported without stopping the test, and the caller then gets a default symbol.
QORL::symbol_t templateSymbol(QORL::Document& doc, const std::string& name)
{
    QORL::symbol_t found;
    EXPECT_TRUE(doc.templates.front().frame.resolve(name, found)) << name;
    return found;
}

TEST_F(CompilerTest, DumpStartsWithTheRootAndIndentsChildren)
{
    load("int x; const int N = 4;");
    std::ostringstream out;
    compiler->rootSymbol->dump(out, "");
    std::istringstream lines(out.str());
    std::string first;
    std::string second;
    // The root is printed before its children and with the empty prefix passed to dump, so the
    // first line can be compared whole. The second belongs to a child, indented by four spaces.
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, "name: '', array: 0 to 0, size: 0, offset: 0, ref: 0, type: unknown");
    // The first child is one of the predefined constants of every model.
    EXPECT_EQ(second.rfind("    name: '", 0), 0u) << second;
    EXPECT_EQ(compiler->scope, compiler->rootSymbol);
}

TEST_F(CompilerTest, GlobalFrameBecomesTheRootsChildrenInOrder)
{
    load("int x; chan c; typedef int T; const int N = 4; clock y;");
    // The type definition gets no node; the process of the system line does.
    EXPECT_EQ(childNames(*compiler->rootSymbol, 5), (std::vector<std::string>{"x", "c", "N", "y", "P"}));
    const Symbol& n = global("N");
    // index is the position in the document's frame and can be handed back to the frame to reach
    // the same symbol. Because a type definition gets no node, it need not equal the position in
    // children.
    EXPECT_EQ(n.index, doc.globals.frame.getIndexOfSymbol(n.symbol));
    EXPECT_EQ(doc.globals.frame[n.index].getName(), "N");
    EXPECT_TRUE(n.hasExpression);
    EXPECT_EQ(n.expression.toString(), "4");
    EXPECT_FALSE(global("c").hasExpression);
    EXPECT_EQ(compiler->rootSymbol->find(n.symbol), &n);
}

TEST_F(CompilerTest, ArraysAndRecordsHaveElementAndFieldNodes)
{
    load("int a[3] = {1, 2, 3}; typedef struct { int f; bool g; } Rec; Rec r;");
    const Symbol& a = global("a");
    // One element node stands for all three elements of the array; the length does not multiply
    // the nodes.
    ASSERT_EQ(a.children.size(), 1u);
    const Symbol& element = *a.children.front();
    EXPECT_EQ(element.name, "");
    // The array and its element both carry the initialiser.
    EXPECT_EQ(a.expression, element.expression);
    EXPECT_TRUE(element.hasExpression);
    EXPECT_EQ(a.expression.toString(), "1, 2, 3");

    const Symbol& r = global("r");
    EXPECT_EQ(childNames(r), (std::vector<std::string>{"f", "g"}));
    // Both fields have nodes here, so field index 1 is also children[1]. One past the last field,
    // index 2, gives null.
    EXPECT_EQ(r.findByIndex(1), r.children[1].get());
    EXPECT_EQ(r.children[1]->index, 1);
    EXPECT_FALSE(r.children[0]->hasExpression);
    EXPECT_EQ(r.findByIndex(2), nullptr);
}

TEST_F(CompilerTest, FunctionNodeHoldsReturnValueParametersAndEveryLocal)
{
    loadDocument("int g(int &p, int q) {\n  int x;\n  { int y; y = q; }\n  for (i : int[0,2]) { x = i; }\n"
                 "  return x + p;\n}\nvoid h() { }");
    compiler->compile(0);
    const Symbol& g = global("g");
    // The order is fixed: return value, parameters, then locals as they are declared, with those
    // of nested blocks and loops flattened into the same list. The positions used below rely on
    // it.
    EXPECT_EQ(childNames(g), (std::vector<std::string>{"return value", "p", "q", "x", "y", "i"}));
    const Symbol& p = *g.children[1];
    EXPECT_TRUE(p.isReference);
    // A reference parameter has one more level: the outer node is marked as the reference, and its
    // child repeats the name with the type that has REF removed.
    ASSERT_EQ(p.children.size(), 1u);
    EXPECT_EQ(p.children.front()->name, "p");
    EXPECT_FALSE(p.children.front()->type.is(QORL::REF));
    // Locals of nested blocks and loop variables are found from anywhere in the function.
    const Symbol& y = *g.children[4];
    // The search starts at p, finds no y below it and climbs to g, where y is a direct child
    // although a nested block declares it.
    EXPECT_EQ(g.children[1]->find(y.symbol), &y);
    EXPECT_EQ(g.children[5]->symbol.getName(), "i");
    // A void function still has its return value first.
    EXPECT_EQ(childNames(global("h")), (std::vector<std::string>{"return value"}));
}

TEST_F(CompilerTest, TemplateLocalIsFoundFromItsProcessOnly)
{
    load("");
    const QORL::symbol_t local = templateSymbol(doc, "local");
    // A lookup goes from a scope up to its parents and never down into sibling or child scopes, so
    // the root cannot see a name held by the process.
    EXPECT_EQ(compiler->rootSymbol->find(local), nullptr);
    Symbol& process = global("P");
    Symbol* found = process.find(local);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->parent, &process);
    EXPECT_EQ(found->name, "local");
    // The location is a child of the process as well.
    EXPECT_NE(process.find(templateSymbol(doc, "a")), nullptr);
    // Setting the scope on the compiler must move the analyser's scope too, or the two would
    // resolve names from different nodes.
    compiler->setScope(process);
    EXPECT_EQ(compiler->analyser->scope.get(), &process);
}

TEST_F(CompilerTest, ProcessSetHasOneLevelPerFreeParameter)
{
    const std::string text = "process Q(int[0,2] k, int[0,1] m) { state s; init s; } system Q;";
    ASSERT_TRUE(QORL::loadModelText(text.c_str(), doc, true));
    compiler = std::make_unique<Compiler>(doc);
    compiler->compile(0);
    // Two free parameters give the chain set, second, innermost. The sizes are asserted on the way
    // down because front() on an empty list is undefined.
    const Symbol& set = global("Q");
    ASSERT_EQ(set.children.size(), 1u);
    const Symbol& second = *set.children.front();
    ASSERT_EQ(second.children.size(), 1u);
    const Symbol& innermost = *second.children.front();
    EXPECT_EQ(innermost.name, "Q");
    ASSERT_GE(innermost.children.size(), 2u);
    const Symbol& k = *innermost.children.front();
    EXPECT_EQ(k.name, "k");
    EXPECT_TRUE(k.isBound);
    EXPECT_TRUE(k.hasExpression);
    // A free parameter has no argument in the mapping; each member of the set binds it to
    // its value, so the last member's value stays.
    ASSERT_FALSE(k.expression.empty());
    // k ranges over 0 to 2, so the value left by the last member is 2.
    EXPECT_EQ(k.expression.getValue(), 2);
    // The cast is unchecked: data must really point to the instance record, as it does for this
    // process node.
    const auto* record = static_cast<const QORL::instance_t*>(set.data);
    EXPECT_EQ(record->mapping.count(k.symbol), 1u);
}

TEST_F(CompilerTest, OffsetsAreRelativeToTheParent)
{
    load("typedef struct { int f; int g; } Rec; Rec r;");
    Symbol& r = compiler_testing::CompilerTest::layoutRecord("r");
    Symbol& g = *r.children[1];
    // f comes first and takes one slot, which puts g one past the start of the record.
    EXPECT_EQ(g.getAbsoluteOffset(), r.getAbsoluteOffset() + 1);
    g.setAbsoluteOffset(r.getAbsoluteOffset() + 5);
    // The setter takes an absolute position but stores the distance from the parent: with r at 10,
    // setting 15 stores 5.
    EXPECT_EQ(g.offset, 5);
}

TEST_F(CompilerTest, FunctionAccessAndVariableLookups)
{
    load("");
    EXPECT_TRUE(compiler->getFunctionAccess("f").reads.empty());
    EXPECT_TRUE(compiler->getFunctionAccess("f").writes.empty());
    // Asking for a function without an entry yields empty sets and must not insert one, so the map
    // is still empty after both lookups.
    EXPECT_TRUE(compiler->functionAccess.empty());

    System& system = *compiler->system;
    system.makeConstantVariable(11, false);
    system.makeConstantVariable(22, true);
    // Counted after both constants are made. The list holds the static variables, so 11 is its
    // last entry and 22, made with true, is not in it.
    const auto statics = static_cast<int32_t>(system.layout().variables.size());
    EXPECT_EQ(compiler->variableAt(statics - 1)->getValue(globalEvaluationContext), 11);
    // The index just past the static variables is the first dynamic one.
    EXPECT_EQ(compiler->variableAt(statics)->getValue(globalEvaluationContext), 22);
}

TEST_F(CompilerTest, CompileReplacesSystemProgramAndTreeButKeepsTheCaches)
{
    load("");
    // Holding the first system keeps its address in use, so the later inequality cannot fail
    // through reuse of freed memory.
    const std::shared_ptr<System> first = compiler->system;
    const std::shared_ptr<Expression> seven = compiler->getConstantExpression(7);
    compiler->actionNumbers["go"] = 0;
    const std::shared_ptr<System> second = compiler->compile(4);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->layout().clockLimit, 4u);
    EXPECT_EQ(compiler->program->compiler, compiler.get());
    EXPECT_EQ(compiler->program->system, second);
    EXPECT_EQ(compiler->scope, compiler->rootSymbol);
    // The same pointer comes back, not merely an equal constant, which shows that the cache
    // outlived the second compile.
    EXPECT_EQ(compiler->getConstantExpression(7), seven);
    EXPECT_EQ(compiler->actionNumbers.size(), 1u);
}

TEST_F(CompilerTest, StringTableAndDynamicTemplatesReachTheSystem)
{
    const std::string text = "process P() { state a; init a; } system P;";
    ASSERT_TRUE(QORL::loadModelText(text.c_str(), doc, true));
    // The strings are put into the document before compile runs, since that is when the system
    // takes them over.
    doc.strings = {"first", "second"};
    compiler = std::make_unique<Compiler>(doc);
    const std::shared_ptr<System> system = compiler->compile(0);
    EXPECT_EQ(system->layout().strings, doc.strings);
    EXPECT_EQ(system->dynamicParts().templates.size(), doc.getDynamicTemplates().size());
}

TEST(TypeHelpers, ValueHoldingTypesAndStrippedReferences)
{
    using QORL::type_t;
    const type_t integer = type_t::createPrimitive(QORL::INT);
    const type_t constant = integer.createPrefix(QORL::CONSTANT);
    const type_t channel = type_t::createPrimitive(QORL::CHANNEL);
    EXPECT_TRUE(typeHoldsValues(constant));
    EXPECT_FALSE(typeHoldsValues(channel));
    EXPECT_TRUE(typeHoldsValues(type_t::createArray(constant, integer)));
    // One field that holds values is enough for a record, while a record of channels alone holds
    // none. An array is judged by its element type.
    EXPECT_TRUE(typeHoldsValues(type_t::createRecord({channel, integer}, {"c", "i"})));
    EXPECT_FALSE(typeHoldsValues(type_t::createRecord({channel}, {"c"})));
    EXPECT_FALSE(typeHoldsValues(type_t()));

    // Each prefix wraps the type before it, giving META over REF over CONSTANT over INT. Stripping
    // removes REF from the middle and keeps the prefixes on both sides, so get(0) of the result is
    // CONSTANT.
    const type_t reference = constant.createPrefix(QORL::REF).createPrefix(QORL::META);
    const type_t stripped = stripReferences(reference);
    EXPECT_EQ(stripped.getKind(), QORL::META);
    EXPECT_EQ(stripped.get(0).getKind(), QORL::CONSTANT);
    EXPECT_EQ(stripped.get(0).get(0), integer);
    EXPECT_EQ(stripReferences(integer), integer);
}

}  // namespace
