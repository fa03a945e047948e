// Declaration records: declarations blocks and adding functions.
#include "modeldoc/declarations.h"

#include <gtest/gtest.h>

#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

// Checks a declarations_t on its own, with no Document around it: what addFunction creates, what
// it does with a name already in use, and how the other lists hold their records. Each test first
// gives the block a frame, since symbols are added to it. A record's uid names its symbol and the
// symbol's data points back at the record, so a record must keep its address while the lists grow.
TEST(Declarations, AddFunctionDeclaresARecordAndItsSymbol)
{
    declarations_t block;
    block.frame = frame_t::createFrame();
    type_t signature = type_t::createFunction(prim(INT), {prim(INT)}, {"a"});
    function_t* f = nullptr;
    EXPECT_TRUE(block.addFunction(signature, "f", position_t(1, 9), f));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(&block.functions.back(), f);
    EXPECT_EQ(f->uid.getName(), "f");
    EXPECT_TRUE(f->uid.getType() == signature);
    EXPECT_EQ(f->uid.getPosition(), position_t(1, 9));
    EXPECT_EQ(f->uid.getData(), f);
    EXPECT_TRUE(f->changes.empty());
    EXPECT_TRUE(f->depends.empty());
    EXPECT_TRUE(f->variables.empty());
    EXPECT_FALSE(f->body);
    EXPECT_TRUE(f->body == nullptr);
    symbol_t out;
    ASSERT_TRUE(block.frame.resolve("f", out));
    EXPECT_TRUE(out == f->uid);
}

TEST(Declarations, DuplicateFunctionIsAddedAndReported)
{
    declarations_t block;
    block.frame = frame_t::createFrame();
    block.frame.addSymbol("g", prim(INT), position_t());  // a variable of the same name
    function_t* first = nullptr;
    function_t* second = nullptr;
    // False means that the name was taken, not that nothing happened: the record and its symbol
    // are still added and the out pointer is set.
    EXPECT_FALSE(block.addFunction(type_t::createFunction(prim(VOID_TYPE), {}, {}), "g", position_t(), first));
    EXPECT_FALSE(block.addFunction(type_t::createFunction(prim(VOID_TYPE), {}, {}), "g", position_t(), second));
    EXPECT_NE(first, second);
    EXPECT_EQ(block.functions.size(), 2u);
    // One symbol for the variable and one for each of the two functions.
    EXPECT_EQ(block.frame.getSize(), 3u);
    symbol_t out;
    ASSERT_TRUE(block.frame.resolve("g", out));
    EXPECT_EQ(out.getData(), second);  // the latest declaration shadows the others
    // Records never move: the first record is still where its symbol points.
    EXPECT_EQ(block.frame[1].getData(), first);
    EXPECT_EQ(&block.functions.front(), first);
}

TEST(Declarations, RecordsHoldTheirParts)
{
    declarations_t block;
    block.frame = frame_t::createFrame();
    variable_t& v = block.variables.emplace_back();
    // The record is placed in the list first because the symbol needs its final address as data. A
    // symbol made for a local variable_t that was then copied in would point at the wrong object.
    v.uid = block.frame.addSymbol("v", prim(INT), position_t(), &v);
    v.init = num(3);
    // The cast is right only because this symbol was given a variable_t as its data. Function
    // symbols carry a function_t instead.
    EXPECT_EQ(static_cast<variable_t*>(block.frame[0].getData())->init.getValue(), 3);

    // An empty guard expression stands for a progress measure without a guard.
    block.progress.push_back(progress_t{expression_t(), id(v.uid)});
    EXPECT_TRUE(block.progress.front().guard.empty());

    io_declaration_t io;
    io.name = "P";
    io.arguments.push_back(num(1));
    io.cspChannels.push_back(num(2));
    block.ioDeclarations.push_back(std::move(io));
    EXPECT_EQ(block.ioDeclarations.front().arguments.size(), 1u);

    gantt_t chart;
    chart.name = "G";
    chart.parameters = frame_t::createFrame();
    chart.mapping.push_back(gantt_entry_t{frame_t::createFrame(), num(1), num(2)});
    block.gantt.push_back(std::move(chart));
    EXPECT_EQ(block.gantt.front().mapping.front().mapping.getValue(), 2);
}
