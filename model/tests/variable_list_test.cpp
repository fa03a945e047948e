// VariableList against a plain vector of the same pointers: every walk, every position and
// every prefix agree, whatever the mix of single variables and runs of block cells, and a
// run of consecutive cells costs two words however long it is.
#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/system.h"
#include "model/variable.h"
#include "model/variable_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The cells of one array's block, as the system keeps them: a cell's object is made when the
// list or the test asks for it.
class CellRow
{
public:
    explicit CellRow(size_t n)
        : block(std::make_shared<CellBlock>(table, VariableName::arrayElements("c", 0, 0), 0, 0, n, 1))
    {
        table.addBlock(block);
        for (size_t i = 0; i < n; ++i) {
            block->add(0, 1, static_cast<int32_t>(i % 2));
            table.pushCell();
        }
    }
    const CellBlock* get() const { return block.get(); }
    StateVariable* operator[](size_t i) const { return block->cell(i); }

private:
    VariableTable table;
    std::shared_ptr<CellBlock> block;
};

struct ListCase
{
    // One letter a step: 's' a single variable (pushed), 'c' the next cell of the row
    // (pushCell), 'k' skips a cell of the row, '1'..'9' repeats the step before that many
    // more times.
    std::string steps;
    size_t entries;
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << '"' << c.steps << '"';
}

class VariableListTest : public ::testing::TestWithParam<ListCase>
{};

TEST_P(VariableListTest, AgreesWithAVectorOfTheSamePointers)
{
    const ListCase& c = GetParam();
    CellRow row(64);
    std::vector<std::shared_ptr<Variable>> singles;
    size_t nextCell = 0;
    VariableList list;
    std::vector<Variable*> oracle;
    char last = 0;
    const auto step = [&](char kind) {
        if (kind == 's') {
            singles.push_back(std::make_shared<StateVariable>(VariableName("v"), 0, 1, 0, 0));
            list.push_back(singles.back().get());
            oracle.push_back(singles.back().get());
        } else if (kind == 'c') {
            list.pushCell(row.get(), nextCell);
            oracle.push_back(row[nextCell++]);
        } else {
            ++nextCell;
        }
    };
    for (const char letter : c.steps) {
        if (letter >= '1' && letter <= '9') {
            for (int i = 0; i < letter - '0'; ++i) {
                step(last);
            }
        } else {
            step(letter);
            last = letter;
        }
    }

    ASSERT_EQ(list.size(), oracle.size());
    EXPECT_EQ(list.empty(), oracle.empty());
    EXPECT_EQ(std::vector<Variable*>(list.begin(), list.end()), oracle);
    for (size_t i = 0; i < oracle.size(); ++i) {
        EXPECT_EQ(list[i], oracle[i]) << "at " << i;
    }
    for (size_t n = 0; n <= oracle.size(); ++n) {
        const auto prefix = list.prefix(n);
        EXPECT_EQ(std::vector<Variable*>(prefix.begin(), prefix.end()),
                  std::vector<Variable*>(oracle.begin(), oracle.begin() + static_cast<std::ptrdiff_t>(n)))
            << "first " << n;
    }
    EXPECT_EQ(list.entryCount(), c.entries);
}

INSTANTIATE_TEST_SUITE_P(Mixes, VariableListTest,
                         ::testing::Values(ListCase{"", 0}, ListCase{"s", 1}, ListCase{"ss3", 5}, ListCase{"c", 2},
                                           ListCase{"c9c9", 2},           // one run of 20 cells
                                           ListCase{"sc9s", 4},           // a run between singles
                                           ListCase{"c3sc3", 5},          // a single between two runs
                                           ListCase{"c3kc3", 4},          // a gap starts a new run
                                           ListCase{"s2c4s2c2kc5s", 13},  // runs and singles mixed
                                           ListCase{"cscscs", 9}));       // runs of one cell each

// Through the system's factories: the cells of a block are one run in both lists that name
// them, the variables around them single entries, in the order they were made.
TEST(VariableListSystemTest, ABlocksCellsAreOneRunInTheIntegerAndStateLists)
{
    System system;
    system.makeStateVariable("before", 0, 3, 1, false);
    system.openCellBlock(500);
    const VariableName names = VariableName::arrayElements("a", 1, 0);
    for (int i = 0; i < 500; ++i) {
        system.makeStateVariable(names, 0, 9, i % 10, false);
    }
    system.makeStateMetaVariable("m", 0, 1, 0);
    system.makeStateVariable("after", 0, 3, 2, false);

    std::vector<Variable*> ints;
    std::vector<Variable*> states;
    for (Variable* v : system.layout().variables) {
        if (dynamic_cast<StateVariable*>(v) != nullptr) {
            ints.push_back(v);
        }
        if (dynamic_cast<StateVariable*>(v) != nullptr || dynamic_cast<StateMetaVariable*>(v) != nullptr) {
            states.push_back(v);
        }
    }
    ASSERT_EQ(ints.size(), 502u);
    EXPECT_EQ(std::vector<Variable*>(system.layout().intVariables.begin(), system.layout().intVariables.end()), ints);
    EXPECT_EQ(std::vector<Variable*>(system.layout().stateVariables.begin(), system.layout().stateVariables.end()),
              states);
    EXPECT_EQ(system.layout().intVariables[250]->getName(), "a[249]");
    EXPECT_EQ(system.layout().intVariables.entryCount(), 4u);
    EXPECT_EQ(system.layout().stateVariables.entryCount(), 5u);
}

// Making a cell's object allocates: a failed allocation has to reach the request's handler as
// std::bad_alloc rather than end the server in a frame that promised not to throw.
static_assert(!noexcept(std::declval<const VariableTable&>()[0]));
static_assert(!noexcept(std::declval<const VariableTable&>().back()));
static_assert(!noexcept(*std::declval<const VariableTable&>().begin()));
static_assert(!noexcept(std::declval<const System&>().variableAt(0)));

// A block's cells get their objects only when asked, and what a reader takes from the block
// (name, slot, range, initial value, value in a state) is what the object says.
TEST(VariableListSystemTest, ACellReadFromItsBlockAgreesWithItsObject)
{
    System system;
    system.makeStateVariable("before", 0, 3, 1, false);
    system.openCellBlock(6, 2);
    const VariableName names = VariableName::recordCells("r", 1, 0, {".x", ".y"});
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(system.addCell(names, i % 2 == 0 ? -5 : 0, i % 2 == 0 ? 5 : 3, i % 3));
    }
    // A cell that does not share the block's names closes it and is made alone.
    system.openCellBlock(2);
    ASSERT_TRUE(system.addCell(VariableName::arrayElements("a", 7, 0), 0, 1, 1));
    EXPECT_FALSE(system.addCell(VariableName::arrayElements("b", 8, 0), 0, 1, 1));
    system.makeStateVariable("after", 0, 3, 2, false);
    EXPECT_EQ(system.layout().intVariables.entryCount(), 6u);

    DiscreteState state(system);
    EvaluationContext context(&state, nullptr);
    system.writeInitialValues(context);
    std::vector<std::string> names_read;
    std::vector<int32_t> values_read;
    for (auto it = system.layout().intVariables.begin(); it != system.layout().intVariables.end(); ++it) {
        names_read.push_back(nameAt(it));
        values_read.push_back(valueAt(it, context));
    }
    // Nothing above made a cell's object.
    EXPECT_EQ(system.layout().variables.blockOf(3)->objectsMade(), 0u);
    EXPECT_EQ(system.layout().variables.blockOf(7)->objectsMade(), 0u);
    std::vector<std::string> names_made;
    std::vector<int32_t> values_made;
    for (auto it = system.layout().intVariables.begin(); it != system.layout().intVariables.end(); ++it) {
        Variable* v = *it;
        names_made.push_back(v->getName());
        values_made.push_back(v->getValue(context));
        if (const CellBlock* block = it.block()) {
            EXPECT_EQ(block->minOf(it.cell()), v->min) << v->getName();
            EXPECT_EQ(block->maxOf(it.cell()), v->max) << v->getName();
            EXPECT_EQ(block->initialOf(it.cell()), v->getInitial()) << v->getName();
            EXPECT_EQ(block->indexOf(it.cell()), v->index) << v->getName();
        }
    }
    const std::vector<std::string> expected{"before", "r[0].x", "r[0].y", "r[1].x", "r[1].y",
                                            "r[2].x", "r[2].y", "a[0]",   "after"};
    EXPECT_EQ(names_read, expected);
    EXPECT_EQ(names_made, expected);
    EXPECT_EQ(values_read, (std::vector<int32_t>{1, 0, 1, 2, 0, 1, 2, 1, 2}));
    EXPECT_EQ(values_made, values_read);
    EXPECT_EQ(system.layout().variables.blockOf(3)->objectsMade(), 6u);
    EXPECT_EQ(system.getVariable("r[1].y")->index, 4);
    EXPECT_EQ(system.getVariable("a[0]")->getInitial(), 1);
    // A range that breaks the block's repeat is refused.
    system.openCellBlock(4, 2);
    const VariableName more =
        VariableName::arrayElements("c", static_cast<int32_t>(system.layout().variables.size()), 0);
    EXPECT_TRUE(system.addCell(more, 0, 1, 0));
    EXPECT_TRUE(system.addCell(more, 0, 2, 0));
    EXPECT_TRUE(system.addCell(more, 0, 1, 0));
    EXPECT_FALSE(system.addCell(more, 0, 1, 0));
}

}  // namespace
