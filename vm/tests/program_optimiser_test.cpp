// The peephole optimiser as the emitters run it: folding, fusing, dropping, the rules
// feeding each other, the window's limits and the compile-time folding errors.
#include "program_testing.h"

#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

int32_t op(Opcode opcode)
{
    return static_cast<int32_t>(opcode);
}

// Emits without calling label() first, unlike ProgramBench::emit, so the optimiser's window stays
// open and each instruction can be combined with those before it. Both methods return the emitter,
// so a test reads as one chain of instructions.
struct Emitter
{
    ProgramBench b;
    Program& p = *b.program;

    Emitter& e(Opcode opcode, std::initializer_list<int32_t> arguments = {})
    {
        // The position comes from the code size at this moment, so earlier rewrites that shortened
        // the code also lower the positions given afterwards.
        const auto at = static_cast<uint32_t>(p.code.size());
        const std::vector<int32_t> a(arguments);
        switch (a.size()) {
        case 0: p.emit0(positionOf(at), opcode); break;
        case 1: p.emit1(positionOf(at), opcode, a[0]); break;
        case 2: p.emit2(positionOf(at), opcode, a[0], a[1]); break;
        default: p.emit3(positionOf(at), opcode, a[0], a[1], a[2]); break;
        }
        return *this;
    }
    Emitter& d(double value)
    {
        const auto bits = std::bit_cast<uint64_t>(value);
        return e(Opcode::doublePush, {static_cast<int32_t>(static_cast<uint32_t>(bits)),
                                      static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))});
    }
};

std::vector<int32_t> doubleWords(double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    return {op(Opcode::doublePush), static_cast<int32_t>(static_cast<uint32_t>(bits)),
            static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))};
}

TEST(ProgramOptimiserTest, IntegerConstantsFoldAndRulesFeedEachOther)
{
    Emitter minus;
    minus.e(Opcode::push, {2}).e(Opcode::push, {3}).e(Opcode::minus);
    EXPECT_EQ(minus.p.code, (std::vector<int32_t>{op(Opcode::push), -1}));

    // Folding wraps around as 32-bit arithmetic does: INT_MAX + 1 gives INT_MIN.
    Emitter wrap;
    wrap.e(Opcode::push, {INT_MAX}).e(Opcode::push, {1}).e(Opcode::plus);
    EXPECT_EQ(wrap.p.code, (std::vector<int32_t>{op(Opcode::push), INT_MIN}));

    // An integer division by a constant zero is not folded and raises nothing here; all five words
    // stay.
    Emitter division;
    division.e(Opcode::push, {7}).e(Opcode::push, {0}).e(Opcode::div);
    EXPECT_EQ(division.p.code, (std::vector<int32_t>{op(Opcode::push), 7, op(Opcode::push), 0, op(Opcode::div)}));

    Emitter notLt;
    notLt.e(Opcode::push, {1}).e(Opcode::push, {2}).e(Opcode::lt);
    EXPECT_EQ(notLt.p.code, (std::vector<int32_t>{op(Opcode::push), 1}));
    // The folded push is itself open to the next rule, so not_ turns its 1 into 0.
    notLt.e(Opcode::not_);
    EXPECT_EQ(notLt.p.code, (std::vector<int32_t>{op(Opcode::push), 0}));

    Emitter doubleNot;
    const int32_t v = doubleNot.b.h.v->index;
    // The variable's value is unknown while emitting, so nothing folds to a constant, but the two
    // nots cancel and leave the plain lt.
    doubleNot.e(Opcode::lid, {v}).e(Opcode::push, {3}).e(Opcode::lt).e(Opcode::not_).e(Opcode::not_);
    EXPECT_EQ(doubleNot.p.code, (std::vector<int32_t>{op(Opcode::lid), v, op(Opcode::push), 3, op(Opcode::lt)}));

    // loadN 1 becomes load, and a push before it then makes lid.
    Emitter load;
    load.e(Opcode::push, {v}).e(Opcode::loadN, {1});
    EXPECT_EQ(load.p.code, (std::vector<int32_t>{op(Opcode::lid), v}));

    Emitter label;
    label.e(Opcode::push, {2}).e(Opcode::push, {3});
    // label() empties the window, so plus cannot reach the pushes before it. Folding would shrink
    // the code to two words and leave the label's address, 4, past its end. The size stays 2 + 2 +
    // 1 = 5.
    label.p.label();
    label.e(Opcode::plus);
    EXPECT_EQ(label.p.code.size(), 5u);
}

TEST(ProgramOptimiserTest, ConstantArrayIndicesAndClockTests)
{
    Emitter inRange;
    // The index 3 is within the bound 4 and is scaled by 2, so the result is 40 + 3 * 2 = 46.
    inRange.e(Opcode::push, {40}).e(Opcode::push, {3}).e(Opcode::array, {4, 2, 0});
    EXPECT_EQ(inRange.p.code, (std::vector<int32_t>{op(Opcode::push), 46}));

    Emitter outOfRange;
    // The index 5 is beyond the bound, so the pushes and the array check all stay: 2 + 2 + 4 = 8
    // words.
    outOfRange.e(Opcode::push, {40}).e(Opcode::push, {5}).e(Opcode::array, {4, 2, 0});
    EXPECT_EQ(outOfRange.p.code.size(), 8u);

    for (int32_t strict : {0, 1}) {
        Emitter clock;
        clock.e(Opcode::push, {0}).e(Opcode::push, {1}).e(Opcode::push, {5}).e(Opcode::cexpr, {strict});
        // The bound 5 is stored doubled, with the lowest bit set when it is not strict: 5 * 2 + 1
        // = 11, or 10 when strict.
        EXPECT_EQ(clock.p.code, (std::vector<int32_t>{op(Opcode::cexpri), 0, 1, strict == 0 ? 11 : 10}));
    }
}

TEST(ProgramOptimiserTest, ConstantExponentsChooseCheaperInstructions)
{
    Emitter integral;
    // The index also serves the emitters below, where it is only an operand word to compare, as no
    // code here is executed.
    const int32_t v = integral.b.h.v->index;
    integral.e(Opcode::lid, {v}).e(Opcode::int2Double).d(3.0).e(Opcode::doublePow);
    EXPECT_EQ(integral.p.code, (std::vector<int32_t>{op(Opcode::lid), v, op(Opcode::int2Double), op(Opcode::push), 3,
                                                     op(Opcode::doublePowInt)}));

    Emitter third;
    // The division folds to 1.0 / 3.0 first, and only then does doublePow see a constant exponent
    // that it can replace by doubleCbrt.
    third.e(Opcode::lid, {v}).e(Opcode::int2Double).d(1.0).d(3.0).e(Opcode::doubleDiv).e(Opcode::doublePow);
    EXPECT_EQ(third.p.code, (std::vector<int32_t>{op(Opcode::lid), v, op(Opcode::int2Double), op(Opcode::doubleCbrt)}));

    Emitter fractional;
    fractional.e(Opcode::lid, {v}).e(Opcode::int2Double).d(2.5).e(Opcode::doublePow);
    // The exponent 2.5 matches no cheaper form, so nothing changes: 2 + 1 + 3 + 1 = 7 words.
    EXPECT_EQ(fractional.p.code.size(), 7u);

    Emitter folded;
    folded.d(2.0).d(0.5).e(Opcode::doublePow).e(Opcode::doubleSqrt);
    // The words are compared bit for bit, so the folding must give exactly the doubles of std::pow
    // and std::sqrt.
    EXPECT_EQ(folded.p.code, doubleWords(std::sqrt(std::pow(2.0, 0.5))));

    Emitter rational;
    rational.e(Opcode::push, {1}).e(Opcode::push, {4}).e(Opcode::rational2Double);
    EXPECT_EQ(rational.p.code, doubleWords(0.25));
}

TEST(ProgramOptimiserTest, FoldingErrorsAreRaisedWhileEmitting)
{
    Emitter pow;
    pow.d(-1.0).d(0.5);
    try {
        pow.e(Opcode::doublePow);
        ADD_FAILURE() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(std::string(e.what()), "Bad value for pow");
        // This error carries a default position and the index -1, whereas the division by zero
        // below is located.
        EXPECT_EQ(e.getPosition(), QORL::position_t());
        EXPECT_EQ(e.getIndex(), -1);
    }
    // The count 3 + 3 + 1 shows that doublePow was already written when its folding threw, and
    // that it stays in the code.
    EXPECT_EQ(pow.p.code.size(), 7u);

    Emitter rational;
    rational.e(Opcode::push, {1}).e(Opcode::push, {0});
    try {
        rational.e(Opcode::rational2Double);
        ADD_FAILURE() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(std::string(e.what()), "Division by zero");
        // The position is that of the first push, at address 0, although rational2Double itself is
        // emitted at address 4.
        EXPECT_EQ(e.getPosition(), positionOf(0));
    }

    Emitter ln;
    ln.d(0.0);
    EXPECT_THROW(ln.e(Opcode::doubleLn), CannotEvaluateExpression);
}

// The switch is read once at start-up, so a child process of this test binary checks it.
TEST(ProgramOptimiserTest, EnvironmentSwitchDisablesTheOptimiser)
{
    if (std::getenv("TOLMAR_DISABLE_OPTIMISER") != nullptr) {
        GTEST_SKIP() << "runs in the parent only";
    }
    char self[4096];
    // readlink writes no terminator, so one byte is kept back for it. It returns -1 on failure,
    // which the assertion must catch before the length is used as an index.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // The filter limits the child to DisabledChild, so it starts no further process. The quotes
    // keep a path with spaces in one piece, and with the output discarded only the exit status
    // reports the result.
    const std::string command = std::string("TOLMAR_DISABLE_OPTIMISER= '") + self +
                                "' --gtest_filter=ProgramOptimiserTest.DisabledChild >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(ProgramOptimiserTest, DisabledChild)
{
    Emitter plus;
    plus.e(Opcode::push, {2}).e(Opcode::push, {3}).e(Opcode::plus);
    // This test also runs in the parent, so it expects either outcome: 2 words for the folded push
    // 5, or all 2 + 2 + 1 = 5 when the variable is present.
    const size_t expected = std::getenv("TOLMAR_DISABLE_OPTIMISER") != nullptr ? 5u : 2u;
    EXPECT_EQ(plus.p.code.size(), expected);
}

}  // namespace
