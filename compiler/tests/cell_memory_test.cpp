// What the cells of a large array cost once the model is compiled: the heap bytes the compiled
// model holds grow by a bounded amount per cell, whatever the shape of the array. Counted with
// the replacement operator new of bench/allocation_counting.cpp, linked into this executable
// alone.
#include "bench/allocation_counting.h"
#include "compiler/compiler.h"
#include "model/system.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

namespace compiler_testing {
namespace {

struct Shape
{
    const char* name;
    // The declarations of an array of n cells.
    std::string (*declarations)(int64_t n);
};

// A cell is its initial value in its array's block (4 bytes) and its entry in the system's
// table of variables (8); its variable object is made only when asked for, and what the
// compiler and the system keep besides is shared by the whole array, or by a row of a 2-D
// one (a block per row: about 5 bytes a cell in rows of 100). 20 leaves room for the table's
// growth; a cell's object made at load (48 bytes) goes far past it.
constexpr double boundPerCell = 20.0;

class CellMemoryTest : public ::testing::TestWithParam<Shape>
{
protected:
    // The heap bytes the compiled model of n cells holds, with its document and the compiler
    // that made it.
    uint64_t heldBytes(int64_t n)
    {
        const std::string text = GetParam().declarations(n) + "\nprocess P() { state A; init A; }\nsystem P;";
        const uint64_t before = liveBytes();
        QORL::Document doc;
        if (!QORL::loadModelText(text.c_str(), doc, true)) {
            ADD_FAILURE() << "model does not load: " << text;
            return 0;
        }
        Compiler compiler(doc);
        const std::shared_ptr<System> system = compiler.compile(0);
        return liveBytes() - before;
    }
};

TEST_P(CellMemoryTest, EachCellCostsABoundedNumberOfBytes)
{
    // The difference of two sizes: what does not depend on the size (the document, the
    // compiler's tables, the system's fixed parts) cancels out.
    constexpr int64_t small = 3000;
    constexpr int64_t large = 33000;
    const uint64_t smallBytes = heldBytes(small);
    const uint64_t largeBytes = heldBytes(large);
    ASSERT_GT(largeBytes, smallBytes);
    const double perCell = static_cast<double>(largeBytes - smallBytes) / static_cast<double>(large - small);
    EXPECT_LE(perCell, boundPerCell) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CellMemoryTest,
    ::testing::Values(Shape{"int", [](int64_t n) { return "int a[" + std::to_string(n) + "];"; }},
                      Shape{"bounded 2-D",
                            [](int64_t n) { return "int[0,5] b[" + std::to_string(n / 100) + "][100];"; }},
                      Shape{"records of three fields",
                            [](int64_t n) {
                                return "typedef struct { int x; int[0,3] y; bool z; } Rec; Rec r[" +
                                       std::to_string(n / 3) + "];";
                            }}),
    [](const ::testing::TestParamInfo<Shape>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

}  // namespace
}  // namespace compiler_testing
