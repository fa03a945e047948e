// The symmetry table the compiler fills: one record per scalarset, and per value the
// processes, cells and clocks laid out under that value.
#include "compiler/tests/compiler_fixture.h"

#include "model/process.h"
#include "model/variable.h"

#include <sstream>
#include <string>

namespace compiler_testing {
namespace {

class ScalarsetInfoTest : public CompilerTest
{
protected:
    // "size 3; data owner, who[0]" and one line per value: "0: P(0) | a[0], m[0][0] | x[0]".
    std::string describe(const ScalarsetInfo::Scalarset& record) const
    {
        const System& system = *compiler->system;
        std::ostringstream text;
        text << "size " << record.size << "; data";
        const char* separator = " ";
        for (const Variable* variable : record.dataVariables) {
            text << separator << variable->getName();
            separator = ", ";
        }
        for (const ScalarsetInfo::Element& element : record.elements) {
            text << "\n" << element.value << ":";
            separator = " ";
            for (int32_t slot : element.processes) {
                text << separator << system.layout().processes[static_cast<size_t>(slot)]->name;
                separator = ", ";
            }
            text << " |";
            separator = " ";
            for (const Variable* variable : element.variables) {
                text << separator << variable->getName();
                separator = ", ";
            }
            text << " |";
            separator = " ";
            for (int32_t clock : element.clocks) {
                text << separator << clockName(clock);
                separator = ", ";
            }
        }
        return text.str();
    }

    // Ordinary and hybrid clocks by their number (hybrid ones count down from the limit).
    std::string clockName(int32_t number) const
    {
        for (const auto* list : {&compiler->system->layout().clocks, &compiler->system->layout().hybridClocks}) {
            for (const ClockVariable* clock : *list) {
                if (clock->number == number) return clock->getName();
            }
        }
        return "?";
    }

    std::vector<std::string> describeAll() const
    {
        std::vector<std::string> all;
        for (const ScalarsetInfo::Scalarset& record : compiler->getScalarsetInfo().scalarsets) {
            all.push_back(describe(record));
        }
        return all;
    }
};

TEST_F(ScalarsetInfoTest, ValuesCollectTheirProcessesCellsAndClocks)
{
    // Q's parameter is a plain bounded integer: its processes belong to no value. The hybrid
    // clock is listed under its own number too.
    loadModel("typedef scalar[2] S; S owner; int a[S]; clock x[S]; hybrid clock h[S]; S who[S]; int m[S][S];\n"
              "process P(const S i) { int l; clock c; state A; init A; }\n"
              "process Q(const int[0,1] j) { int q; state A; init A; }\n"
              "system P, Q;");
    compileTwice();
    EXPECT_TRUE(compiler->hasScalarsets());
    // A cell of m belongs to its row's value and to its column's value: rows are recorded
    // when the outer dimension closes, after every column.
    EXPECT_EQ(describeAll(), std::vector<std::string>{"size 2; data owner, who[0], who[1]\n"
                                                      "0: P(0) | a[0], who[0], m[0][0], m[1][0], m[0][0], m[0][1], "
                                                      "P(0).l | x[0], h[0], P(0).c\n"
                                                      "1: P(1) | a[1], who[1], m[0][1], m[1][1], m[1][0], m[1][1], "
                                                      "P(1).l | x[1], h[1], P(1).c"});
}

TEST_F(ScalarsetInfoTest, OneRecordPerDeclaration)
{
    // T is one scalarset for all of P's processes; Q's T is another declaration of another
    // size under the same local name; the anonymous scalarsets of R are two more.
    loadModel("typedef scalar[3] S; const int N = 2;\n"
              "process P(const S i) { typedef scalar[N] T; T t; state A; init A; }\n"
              "process Q() { typedef scalar[4] T; T t; state A; init A; }\n"
              "process R() { scalar[2] u; scalar[5] v; state A; init A; }\n"
              "system P, Q, R;");
    compileTwice();
    std::vector<std::string> sizes;
    for (const ScalarsetInfo::Scalarset& record : compiler->getScalarsetInfo().scalarsets) {
        std::string data;
        for (const Variable* variable : record.dataVariables) data += " " + variable->getName();
        sizes.push_back(std::to_string(record.size) + ":" + data);
    }
    EXPECT_EQ(sizes, (std::vector<std::string>{"3:", "2: P(0).t P(1).t P(2).t", "4: Q.t", "2: R.u", "5: R.v"}));
}

TEST_F(ScalarsetInfoTest, TheSecondCompilationStartsAfresh)
{
    loadModel("typedef scalar[2] S; S owner;\nprocess P(const S i) { state A; init A; }\nsystem P;");
    compileTwice();
    ASSERT_EQ(compiler->getScalarsetInfo().scalarsets.size(), 1u);
    const ScalarsetInfo::Scalarset& record = compiler->getScalarsetInfo().scalarsets.front();
    ASSERT_EQ(record.dataVariables.size(), 1u);
    // The cell of the System the checker keeps.
    EXPECT_EQ(record.dataVariables[0], compiler->system->getVariable("owner").get());
    EXPECT_EQ(record.elements[1].processes, std::vector<int32_t>{1});
}

}  // namespace
}  // namespace compiler_testing
