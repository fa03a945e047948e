// Symbols and frames: declaring, shadowing, resolving through parents, moving and removing.
#include "modeldoc/frame.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

std::vector<std::string> namesOf(const frame_t& frame)
{
    std::vector<std::string> names;
    for (const symbol_t& s : frame) names.push_back(s.getName());
    return names;
}

}  // namespace

TEST(Symbol, AccessorsAndIdentity)
{
    frame_t frame = frame_t::createFrame();
    int record = 0;
    type_t t = prim(INT);
    symbol_t x = frame.addSymbol("x", t, position_t(2, 3), &record);
    EXPECT_EQ(x.getName(), "x");
    EXPECT_TRUE(x.getType() == t);
    EXPECT_EQ(x.getPosition(), position_t(2, 3));
    EXPECT_EQ(x.getData(), &record);
    EXPECT_TRUE(x.getFrame() == frame);

    symbol_t twin = frame_t::createFrame().addSymbol("x", t, position_t(2, 3), &record);
    EXPECT_FALSE(x == twin);
    EXPECT_TRUE(x != twin);
    EXPECT_TRUE((x < twin) != (twin < x));  // a strict order by identity
    EXPECT_EQ((std::set<symbol_t>{x, twin, x}).size(), 2u);
    symbol_t copy = x;
    EXPECT_TRUE(copy == x);

    // Wrapping a location's type: the symbol is shared, so every holder sees the new type.
    copy.setType(t.createPrefix(COMMITTED));
    EXPECT_EQ(x.getType().getKind(), COMMITTED);
    // A new name changes the text only; the frame's index keeps the old name.
    x.setName("renamed");
    EXPECT_EQ(copy.getName(), "renamed");
    EXPECT_EQ(frame.getIndexOf("x"), 0);
    EXPECT_EQ(frame.getIndexOf("renamed"), -1);
}

TEST(Frame, EmptyNamesAreCountedButNotIndexed)
{
    frame_t parent = frame_t::createFrame();
    parent.addSymbol("", prim(INT), position_t());
    frame_t frame = frame_t::createChildFrame(parent);
    symbol_t anonymous = frame.addSymbol("", prim(INT), position_t());
    EXPECT_EQ(frame.getSize(), 1u);
    EXPECT_TRUE(frame.getSymbol(0) == anonymous);
    EXPECT_TRUE(frame[0] == anonymous);
    EXPECT_TRUE(frame.at(0) == anonymous);
    EXPECT_EQ(frame.getIndexOf(""), -1);
    symbol_t out;
    EXPECT_FALSE(frame.resolve("", out));
    EXPECT_FALSE(parent.resolve("", out));
    EXPECT_TRUE(out.empty());
}

TEST(Frame, LaterDeclarationShadowsAndRemovalUncovers)
{
    scope_t s;
    symbol_t first = s.declare("x");
    symbol_t other = s.declare("y");
    symbol_t second = s.declare("x");
    EXPECT_EQ(s.frame.getSize(), 3u);
    EXPECT_EQ(s.frame.getIndexOf("x"), 2);
    symbol_t out;
    ASSERT_TRUE(s.frame.resolve("x", out));
    EXPECT_TRUE(out == second);
    EXPECT_EQ(s.frame.getIndexOfSymbol(first), 0);
    EXPECT_EQ(s.frame.getIndexOfSymbol(second), 2);

    s.frame.remove(second);
    EXPECT_EQ(s.frame.getSize(), 2u);
    ASSERT_TRUE(s.frame.resolve("x", out));
    EXPECT_TRUE(out == first);
    EXPECT_EQ(s.frame.getIndexOf("y"), 1);
    EXPECT_EQ(s.frame.getIndexOfSymbol(second), -1);
    EXPECT_TRUE(s.frame[1] == other);
}

TEST(Frame, RemoveTakesEveryOccurrenceAndKeepsOrder)
{
    scope_t s;
    symbol_t a = s.declare("a"), b = s.declare("b"), c = s.declare("c");
    s.frame.add(b);
    frame_t elsewhere = frame_t::createFrame();
    symbol_t foreign = elsewhere.addSymbol("f", prim(INT), position_t());
    s.frame.add(foreign);
    EXPECT_EQ(namesOf(s.frame), (std::vector<std::string>{"a", "b", "c", "b", "f"}));

    s.frame.remove(b);
    EXPECT_EQ(namesOf(s.frame), (std::vector<std::string>{"a", "c", "f"}));
    EXPECT_EQ(s.frame.getIndexOf("f"), 2);
    EXPECT_TRUE(foreign.getFrame() == s.frame);  // the rebuilt frame takes the others over

    symbol_t stranger = frame_t::createFrame().addSymbol("a", prim(INT), position_t());
    s.frame.remove(stranger);
    EXPECT_EQ(namesOf(s.frame), (std::vector<std::string>{"a", "c", "f"}));
    symbol_t out;
    ASSERT_TRUE(s.frame.resolve("a", out));
    EXPECT_TRUE(out == a);
    (void)c;
}

TEST(Frame, ResolveWalksUpTheParents)
{
    scope_t global;
    symbol_t gx = global.declare("x");
    symbol_t gy = global.declare("y");
    frame_t local = frame_t::createChildFrame(global.frame);
    symbol_t lx = local.addSymbol("x", prim(BOOL), position_t());
    frame_t inner = frame_t::createChildFrame(local);

    symbol_t out;
    ASSERT_TRUE(inner.resolve("x", out));
    EXPECT_TRUE(out == lx);
    ASSERT_TRUE(inner.resolve("y", out));
    EXPECT_TRUE(out == gy);
    ASSERT_TRUE(global.frame.resolve("x", out));
    EXPECT_TRUE(out == gx);
    EXPECT_EQ(inner.getIndexOf("x"), -1);  // parents are not consulted
    EXPECT_TRUE(inner.getParent() == local);
    EXPECT_TRUE(inner.getParent().getParent() == global.frame);
    EXPECT_TRUE(inner.hasParent());

    symbol_t unchanged = gy;
    EXPECT_FALSE(global.frame.resolve("nowhere", unchanged));
    EXPECT_TRUE(unchanged == gy);
    EXPECT_FALSE(global.frame.hasParent());
    EXPECT_THROW(global.frame.getParent(), NoParentException);
    try {
        global.frame.getParent();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), std::exception().what());  // no text of its own
    }
}

TEST(Frame, MoveToHandsSymbolsOver)
{
    scope_t source, target;
    symbol_t t = target.declare("t");
    symbol_t a = source.declare("a");
    symbol_t b = source.declare("b");
    source.frame.moveTo(target.frame);
    EXPECT_EQ(source.frame.getSize(), 0u);
    symbol_t out;
    EXPECT_FALSE(source.frame.resolve("a", out));
    EXPECT_EQ(namesOf(target.frame), (std::vector<std::string>{"t", "a", "b"}));
    ASSERT_TRUE(target.frame.resolve("b", out));
    EXPECT_TRUE(out == b);
    EXPECT_TRUE(a.getFrame() == target.frame);
    EXPECT_TRUE(b.getFrame() == target.frame);
    EXPECT_TRUE(t.getFrame() == target.frame);
}

TEST(Frame, AddAllSharesSymbolsWithoutTakingThemOver)
{
    scope_t source, target;
    symbol_t a = source.declare("a");
    symbol_t b = source.declare("b");
    target.declare("b");
    target.frame.addAll(source.frame);
    EXPECT_EQ(namesOf(target.frame), (std::vector<std::string>{"b", "a", "b"}));
    symbol_t out;
    ASSERT_TRUE(target.frame.resolve("b", out));
    EXPECT_TRUE(out == b);  // the added b shadows the target's own
    EXPECT_TRUE(a.getFrame() == source.frame);
    EXPECT_EQ(source.frame.getSize(), 2u);
}

// Merging a frame into itself would append to the vector being read; it does nothing.
TEST(Frame, MergingIntoItselfDoesNothing)
{
    scope_t s;
    symbol_t a = s.declare("a");
    s.declare("b");
    s.frame.addAll(s.frame);
    EXPECT_EQ(namesOf(s.frame), (std::vector<std::string>{"a", "b"}));
    frame_t alias = s.frame;
    alias.moveTo(s.frame);
    EXPECT_EQ(namesOf(s.frame), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(a.getFrame() == s.frame);
    EXPECT_EQ(s.frame.getIndexOf("b"), 1);
}

TEST(Frame, LinksDoNotOwn)
{
    symbol_t survivor;
    frame_t child;
    {
        frame_t parent = frame_t::createFrame();
        parent.addSymbol("p", prim(INT), position_t());
        child = frame_t::createChildFrame(parent);
        survivor = child.addSymbol("c", prim(INT), position_t());
        symbol_t out;
        EXPECT_TRUE(child.resolve("p", out));
    }
    // The parent is gone: lookups stop at the child instead of following a dangling link.
    symbol_t out;
    EXPECT_FALSE(child.resolve("p", out));
    EXPECT_THROW(child.getParent(), NoParentException);
    child = frame_t();
    EXPECT_EQ(survivor.getName(), "c");  // the symbol outlives its frame
    EXPECT_TRUE(survivor.getFrame().empty());
}

TEST(Frame, IterationInOrder)
{
    scope_t s;
    for (const char* n : {"p", "q", "r"}) s.declare(n);
    const frame_t& constFrame = s.frame;
    std::vector<std::string> names;
    for (auto it = constFrame.begin(); it != constFrame.end(); ++it) names.push_back(it->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"p", "q", "r"}));
    EXPECT_EQ(namesOf(s.frame), names);
    EXPECT_TRUE(frame_t().empty());
    EXPECT_TRUE(s.frame != frame_t::createFrame());
}

// The name index grows while symbols are added: every name must stay reachable, the last
// declaration of a name must win, and a removal must rebuild the index without the symbol.
TEST(Frame, LargeFramesIndexEveryNameThroughGrowthAndRemoval)
{
    frame_t frame = frame_t::createFrame();
    constexpr int N = 3000;
    std::vector<symbol_t> first;
    for (int i = 0; i < N; ++i) first.push_back(frame.addSymbol("v" + std::to_string(i), prim(INT), position_t()));
    // Shadow every third name; the shadowing symbol is the one found by name.
    std::vector<symbol_t> second;
    for (int i = 0; i < N; i += 3) second.push_back(frame.addSymbol("v" + std::to_string(i), prim(BOOL), position_t()));
    for (int i = 0; i < N; ++i) {
        const std::string name = "v" + std::to_string(i);
        const std::int32_t index = frame.getIndexOf(name);
        ASSERT_GE(index, 0) << name;
        const symbol_t& expected =
            i % 3 == 0 ? second[static_cast<std::size_t>(i / 3)] : first[static_cast<std::size_t>(i)];
        EXPECT_TRUE(frame[index] == expected) << name;
    }
    EXPECT_EQ(frame.getIndexOf("v" + std::to_string(N)), -1);
    EXPECT_EQ(frame.getIndexOf("v"), -1);

    // Removing a shadowing symbol uncovers the earlier one; removing a plain one forgets it.
    frame.remove(second[1]);  // "v3"
    frame.remove(first[4]);   // "v4"
    symbol_t found;
    ASSERT_TRUE(frame.resolve("v3", found));
    EXPECT_TRUE(found == first[3]);
    EXPECT_EQ(frame.getIndexOf("v4"), -1);
    ASSERT_TRUE(frame.resolve("v2999", found));
    EXPECT_TRUE(found == first[2999]);
    EXPECT_EQ(frame.getSize(), static_cast<std::uint32_t>(N + N / 3 - 2));

    // Handing the symbols over indexes them in the target under the same names.
    frame_t target = frame_t::createFrame();
    frame.moveTo(target);
    EXPECT_EQ(frame.getIndexOf("v5"), -1);
    ASSERT_TRUE(target.resolve("v5", found));
    EXPECT_TRUE(found == first[5]);
    EXPECT_TRUE(found.getFrame() == target);
}
