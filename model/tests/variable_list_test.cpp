// VariableList against a plain vector of the same pointers: every walk, every position and
// every prefix agree, whatever the mix of single variables and runs of block cells, and a
// run of consecutive cells costs two words however long it is.
#include "model/system.h"
#include "model/variable.h"
#include "model/variable_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Cells side by side in one allocation, as an array's block lays them out.
class CellRow
{
public:
    explicit CellRow(size_t n) : count(n), cells(std::allocator<StateVariable>().allocate(n))
    {
        for (size_t i = 0; i < n; ++i) {
            std::construct_at(cells + i, VariableName("c" + std::to_string(i)), 0, 1, 0, i);
        }
    }
    CellRow(const CellRow&) = delete;
    CellRow& operator=(const CellRow&) = delete;
    ~CellRow()
    {
        std::destroy(cells, cells + count);
        std::allocator<StateVariable>().deallocate(cells, count);
    }
    StateVariable* operator[](size_t i) const { return cells + i; }

private:
    size_t count;
    StateVariable* cells;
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
            list.pushCell(row[nextCell]);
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
    for (int i = 0; i < 500; ++i) {
        system.makeStateVariable("a[" + std::to_string(i) + "]", 0, 9, i % 10, false);
    }
    system.makeStateMetaVariable("m", 0, 1, 0);
    system.makeStateVariable("after", 0, 3, 2, false);

    std::vector<Variable*> ints;
    std::vector<Variable*> states;
    for (Variable* v : system.variables) {
        if (dynamic_cast<StateVariable*>(v) != nullptr) {
            ints.push_back(v);
        }
        if (dynamic_cast<StateVariable*>(v) != nullptr || dynamic_cast<StateMetaVariable*>(v) != nullptr) {
            states.push_back(v);
        }
    }
    ASSERT_EQ(ints.size(), 502u);
    EXPECT_EQ(std::vector<Variable*>(system.intVariables.begin(), system.intVariables.end()), ints);
    EXPECT_EQ(std::vector<Variable*>(system.stateVariables.begin(), system.stateVariables.end()), states);
    EXPECT_EQ(system.intVariables[250]->getName(), "a[249]");
    EXPECT_EQ(system.intVariables.entryCount(), 4u);
    EXPECT_EQ(system.stateVariables.entryCount(), 5u);
}

}  // namespace
