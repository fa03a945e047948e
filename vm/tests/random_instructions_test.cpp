// Random-number instructions: each draws from the Program's own generator with its
// operands in table order (checked against a copy of the generator, which draws the same
// numbers), doubleRandom's checks, and the distributions' refusals as located errors.
#include "program_testing.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace random_instructions_test {
namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A program bench whose context is concrete (or symbolic), with code: the operands, the
// instruction at `drawAt`, halt.
struct RandomBench
{
    ProgramBench b;
    ConcreteState concrete{*b.h.system};
    ConcreteEvalContext concreteContext{&concrete};
    uint32_t drawAt = 0;

    RandomBench(const std::vector<double>& operands, Opcode opcode)
    {
        for (const double d : operands) {
            b.pushDouble(d);
        }
        drawAt = b.emit(opcode);
        b.emit(Opcode::halt);
    }

    double run(EvaluationContext& context)
    {
        b.program->execute(context, 0);
        return b.program->doubleTop[-1];
    }
    double run() { return run(concreteContext); }
};

struct DrawCase
{
    Opcode opcode;
    std::vector<double> operands;
    std::function<double(base::RandomGenerator&)> expected;
};

TEST(RandomInstructionsTest, EachInstructionDrawsItsDistributionWithOperandsInOrder)
{
    // Asymmetric operands, so that a swapped pair draws something else.
    const std::vector<DrawCase> cases = {
        {Opcode::doubleRandom, {3}, [](base::RandomGenerator& g) { return g.uniformBelow(3); }},
        {Opcode::doubleRandom, {-2}, [](base::RandomGenerator& g) { return g.uniformBelow(-2); }},
        {Opcode::doubleRandomArcsine, {1, 4}, [](base::RandomGenerator& g) { return g.arcsine(1, 4); }},
        {Opcode::doubleRandomBeta, {2, 5}, [](base::RandomGenerator& g) { return g.beta(2, 5); }},
        {Opcode::doubleRandomGamma, {2, 7}, [](base::RandomGenerator& g) { return g.gamma(2, 7); }},
        {Opcode::doubleRandomNormal, {10, 3}, [](base::RandomGenerator& g) { return g.normal(10, 3); }},
        {Opcode::doubleRandomPoisson, {4.5}, [](base::RandomGenerator& g) { return g.poisson(4.5); }},
        {Opcode::doubleRandomTri, {1, 2, 6}, [](base::RandomGenerator& g) { return g.triangular(1, 2, 6); }},
        {Opcode::doubleRandomWeibull, {1.5, 4}, [](base::RandomGenerator& g) { return g.weibull(1.5, 4); }},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(mnemonic(c.opcode));
        RandomBench r(c.operands, c.opcode);
        base::RandomGenerator oracle(r.b.program->random);
        // Two runs: the second continues the generator's sequence.
        for (int i = 0; i < 2; ++i) {
            const double drawn = r.run();
            EXPECT_EQ(drawn, c.expected(oracle));
            // The operands gave way to the one drawn value.
            EXPECT_EQ(r.b.program->doubleTop, r.b.program->doubleStack.data() + 1);
        }
    }
}

TEST(RandomInstructionsTest, UniformDrawsStayInTheirRange)
{
    RandomBench unit({1}, Opcode::doubleRandom);
    RandomBench negative({-2}, Opcode::doubleRandom);
    for (int i = 0; i < 1000; ++i) {
        const double u = unit.run();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        const double n = negative.run();
        EXPECT_GT(n, -2.0);
        EXPECT_LE(n, 0.0);
    }
}

TEST(RandomInstructionsTest, DegenerateDistributionsGiveTheirOnlyValue)
{
    EXPECT_EQ(RandomBench({10, 0}, Opcode::doubleRandomNormal).run(), 10.0);
    EXPECT_EQ(RandomBench({0}, Opcode::doubleRandomPoisson).run(), 0.0);
}

// Lower end, mode, upper end with the upper end on top: reversed orders break the
// distribution's lower <= mode <= upper.
TEST(RandomInstructionsTest, TriangularTakesLowerModeUpperWithTheUpperEndOnTop)
{
    RandomBench ordered({1, 5, 6}, Opcode::doubleRandomTri);
    for (int i = 0; i < 100; ++i) {
        const double t = ordered.run();
        EXPECT_GE(t, 1.0);
        EXPECT_LE(t, 6.0);
    }
    for (const std::vector<double>& misordered : {std::vector<double>{6, 5, 1}, std::vector<double>{1, 6, 5}}) {
        RandomBench r(misordered, Opcode::doubleRandomTri);
        EXPECT_THROW(r.run(), CannotEvaluateExpression);
    }
}

struct RefusalCase
{
    Opcode opcode;
    std::vector<double> operands;
    const char* message;
};

// doubleRandom refuses zero and +infinity itself; NaN and -infinity pass its checks and
// the uniform draw refuses them. Refusals of the other distributions carry the position too.
TEST(RandomInstructionsTest, RefusedArgumentsStopTheRunAtTheInstruction)
{
    const std::vector<RefusalCase> cases = {
        {Opcode::doubleRandom, {0}, "Argument should not be zero"},
        {Opcode::doubleRandom, {-0.0}, "Argument should not be zero"},
        {Opcode::doubleRandom, {inf}, "Argument should not be infinite"},
        {Opcode::doubleRandom, {-inf}, "Argument should not be infinite"},
        {Opcode::doubleRandom, {nan}, "Argument should not be NaN"},
        {Opcode::doubleRandomArcsine, {inf, 1}, "x_min argument is inf, but must be finite !"},
        {Opcode::doubleRandomArcsine, {2, 1}, "x_max argument is 1, but must be > x_min"},
        {Opcode::doubleRandomTri, {3, 2, 1}, "Triangular arguments must satisfy minimum <= mode <= maximum"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(std::string(mnemonic(c.opcode)) + " " + c.message);
        RandomBench r(c.operands, c.opcode);
        try {
            r.run();
            FAIL() << "no throw";
        } catch (const CannotEvaluateExpression& e) {
            // The distributions' own texts may carry a prefix of theirs.
            if (c.opcode == Opcode::doubleRandom) {
                EXPECT_EQ(std::string(e.what()), c.message);
            } else {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            EXPECT_EQ(e.getPosition(), positionOf(r.drawAt));
        }
    }
    // Refused gamma and beta shapes are errors of the same kind.
    EXPECT_THROW(RandomBench({0, 1}, Opcode::doubleRandomGamma).run(), CannotEvaluateExpression);
    EXPECT_THROW(RandomBench({1, -1}, Opcode::doubleRandomBeta).run(), CannotEvaluateExpression);
}

// Draws with constant operands are emitted through the optimiser, which must keep them:
// each run draws anew.
TEST(RandomInstructionsTest, DrawsOfConstantsAreNotFolded)
{
    ProgramBench b;
    ConcreteState concrete(*b.h.system);
    ConcreteEvalContext context(&concrete);
    const QORL::position_t at = positionOf(0);
    b.program->emit2(at, Opcode::doublePush, 0, 0x40590000);  // 100.0
    b.program->emit0(at, Opcode::doubleRandom);
    b.program->emit0(at, Opcode::doubleRet);
    b.program->emit0(at, Opcode::halt);
    EXPECT_EQ(b.program->getOpcode(3), Opcode::doubleRandom);
    b.program->execute(context, 0);
    const double first = context.doubleResult;
    b.program->execute(context, 0);
    EXPECT_NE(context.doubleResult, first);
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 100.0);
}

TEST(RandomInstructionsTest, OnlyTheUniformDrawIsRefusedDuringSymbolicExploration)
{
    for (const double operand : {1.0, 0.0, inf, nan}) {
        RandomBench r({operand}, Opcode::doubleRandom);
        SymbolicState* state = SymbolicState::allocate(*r.b.h.system);
        SymbolicEvalContext symbolic(state);
        try {
            r.run(symbolic);
            ADD_FAILURE() << "no throw for " << operand;
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot call random() when doing symbolic model checking");
            EXPECT_EQ(e.getPosition(), positionOf(r.drawAt));
        }
        state->release();
    }
    RandomBench normal({10, 0}, Opcode::doubleRandomNormal);
    SymbolicState* state = SymbolicState::allocate(*normal.b.h.system);
    SymbolicEvalContext symbolic(state);
    EXPECT_EQ(normal.run(symbolic), 10.0);
    state->release();
}

}  // namespace
}  // namespace random_instructions_test
