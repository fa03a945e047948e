// Name lookup in the symbol tree on scopes large enough to be indexed: every lookup from every
// node is checked against a scan written here (children in list order, nearest scope first),
// and the rules the index must keep are spelt out on a model that has them all: template
// locals under every process of the template, a local named as a global, the same name in
// two templates, a function whose nested block declares its name again.
#include "compiler_fixture.h"

#include <set>
#include <string>
#include <vector>

namespace {

using compiler_testing::CompilerTest;

// The nearest declaration by a plain scan: the oracle for Symbol::find.
const Symbol* scanFind(const Symbol* scope, const QORL::symbol_t& s)
{
    for (; scope != nullptr; scope = scope->parent) {
        for (const std::shared_ptr<Symbol>& child : scope->children) {
            if (child->symbol == s) {
                return child.get();
            }
        }
    }
    return nullptr;
}

void collect(const Symbol& node, std::vector<const Symbol*>& nodes)
{
    nodes.push_back(&node);
    for (const std::shared_ptr<Symbol>& child : node.children) {
        collect(*child, nodes);
    }
}

// n declarations "prefix0 ... prefix<n-1>" written as the pattern says, {} standing for a name.
std::string many(const std::string& prefix, int n, const std::string& pattern)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        const std::string name = prefix + std::to_string(i);
        std::string line = pattern;
        line.replace(line.find("{}"), 2, name);
        text += line;
    }
    return text;
}

// 20 of each kind: more than a scope keeps without an index.
const int wide = 20;

std::string scopingModel()
{
    return "int x = 1;\n" + many("g", wide, "int {};\n") + "int f() { int z = 1; " + many("a", wide, "int {} = 0; ") +
           "{ int z = 2; z = z + 1; } return z; }\n"
           "process T(int &r) { int x = 2; " +
           many("t", wide, "int {}; ") + "state " + many("L", wide, "{}, ") +
           "E; init L0; trans L0 -> L1 { assign x = r + f(); }; }\n"
           "process U() { int x = 3; state " +
           many("M", wide, "{}, ") +
           "E; init M0; trans M0 -> M1 { assign x = x + 1; }; }\n"
           "P1 = T(x); P2 = T(g0);\nsystem P1, P2, U;";
}

QORL::symbol_t resolve(QORL::frame_t frame, const std::string& name)
{
    QORL::symbol_t found;
    EXPECT_TRUE(frame.resolve(name, found)) << name;
    return found;
}

QORL::template_t& templ(QORL::Document& doc, const std::string& name)
{
    for (QORL::template_t& t : doc.templates) {
        if (t.uid.getName() == name) {
            return t;
        }
    }
    throw std::logic_error("no template " + name);
}

TEST_F(CompilerTest, LookupFromEveryScopeMatchesTheScan)
{
    loadModel(scopingModel());
    compiler->compile(0);
    std::vector<const Symbol*> nodes;
    collect(*compiler->rootSymbol, nodes);
    std::set<QORL::symbol_t> symbols;
    for (const Symbol* node : nodes) {
        symbols.insert(node->symbol);
    }
    ASSERT_GT(symbols.size(), 4u * wide);
    size_t hits = 0;
    for (const Symbol* scope : nodes) {
        for (const QORL::symbol_t& s : symbols) {
            const Symbol* expected = scanFind(scope, s);
            ASSERT_EQ(scope->find(s), expected)
                << "from " << scope->name << " for " << (s.empty() ? std::string("(empty)") : s.getName());
            hits += expected != nullptr ? 1 : 0;
        }
    }
    EXPECT_GT(hits, 0u);
}

TEST_F(CompilerTest, LookupKeepsTheScopingRules)
{
    loadModel(scopingModel());
    compiler->compile(0);
    const Symbol& root = *compiler->rootSymbol;
    const Symbol& p1 = global("P1");
    const Symbol& p2 = global("P2");
    const Symbol& u = global("U");
    const Symbol& f = global("f");
    ASSERT_GE(p1.children.size(), size_t{wide});
    ASSERT_GE(root.children.size(), size_t{wide});

    const QORL::symbol_t globalX = resolve(doc.globals.frame, "x");
    const QORL::symbol_t tx = resolve(templ(doc, "T").frame, "x");
    const QORL::symbol_t ux = resolve(templ(doc, "U").frame, "x");
    ASSERT_NE(tx, globalX);
    ASSERT_NE(tx, ux);

    // The global is found from anywhere; a template's local only from below its processes,
    // each process finding its own.
    EXPECT_EQ(root.find(globalX), &global("x"));
    EXPECT_EQ(p1.find(globalX), &global("x"));
    EXPECT_EQ(root.find(tx), nullptr);
    const Symbol* x1 = p1.find(tx);
    const Symbol* x2 = p2.find(tx);
    ASSERT_NE(x1, nullptr);
    ASSERT_NE(x2, nullptr);
    EXPECT_EQ(x1->parent, &p1);
    EXPECT_EQ(x2->parent, &p2);
    EXPECT_NE(x1->getAbsoluteOffset(), x2->getAbsoluteOffset());
    // The same name in another template is another symbol, not visible from T's processes.
    EXPECT_EQ(p1.find(ux), nullptr);
    ASSERT_NE(u.find(ux), nullptr);
    EXPECT_EQ(u.find(ux)->parent, &u);
    // Looked up from a node below the process (a location), the process's local still wins
    // over the global of the same name.
    const Symbol* location = p1.find(resolve(templ(doc, "T").frame, "L3"));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->find(tx), x1);

    // The function's two z are distinct children of its node; each is found as itself.
    std::vector<const Symbol*> zs;
    for (const std::shared_ptr<Symbol>& child : f.children) {
        if (child->name == "z") {
            zs.push_back(child.get());
        }
    }
    ASSERT_EQ(zs.size(), 2u);
    ASSERT_NE(zs[0]->symbol, zs[1]->symbol);
    EXPECT_EQ(f.find(zs[0]->symbol), zs[0]);
    EXPECT_EQ(f.find(zs[1]->symbol), zs[1]);
    EXPECT_EQ(root.find(zs[1]->symbol), nullptr);
}

TEST_F(CompilerTest, LookupSeesChildrenAddedAndRenamedAfterAnIndexedSearch)
{
    loadModel(scopingModel());
    const std::shared_ptr<Symbol> scope = Symbol::create("scope");
    std::vector<QORL::symbol_t> globals;
    for (uint32_t i = 0; i < doc.globals.frame.getSize(); ++i) {
        globals.push_back(doc.globals.frame[static_cast<int32_t>(i)]);
    }
    ASSERT_GT(globals.size(), size_t{wide + 2});
    for (int i = 0; i < wide; ++i) {
        scope->addChild("c", {})->setSymbol(globals[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(scope->find(globals[3]), scope->children[3].get());
    EXPECT_EQ(scope->find(globals[wide]), nullptr);

    // A child added after the search is found; the first of two with one symbol wins.
    scope->addChild("late", {})->setSymbol(globals[wide]);
    scope->addChild("again", {})->setSymbol(globals[3]);
    EXPECT_EQ(scope->find(globals[wide])->name, "late");
    EXPECT_EQ(scope->find(globals[3]), scope->children[3].get());

    // Renaming an indexed child moves its entry: its old symbol now finds the later child.
    scope->children[3]->setSymbol(globals[wide + 1]);
    EXPECT_EQ(scope->find(globals[wide + 1]), scope->children[3].get());
    EXPECT_EQ(scope->find(globals[3])->name, "again");
}

}  // namespace
