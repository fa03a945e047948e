// The unrolling of static quantifiers: nested quantifiers multiply their copies, so an
// expression past the limits is refused (its copies counted before anything is unrolled, its
// code as it is emitted) and leaves no code behind; long
// unrollings and long evaluations poll the thread's work watch, and its exception ends them
// the same way.
#include "compiler/internal/unrolling.h"
#include "compiler_fixture.h"

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/program_expression.h"
#include "zones/work_watch.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using compiler_testing::CompilerTest;

// Counts its polls and throws at poll number throwAt (never when 0).
class CountingWatch final : public dbm::work_watch
{
public:
    explicit CountingWatch(uint64_t throwAt = 0) : throwAt(throwAt) {}
    void poll() override
    {
        if (++polls == throwAt) throw std::runtime_error("interrupted");
    }
    uint64_t polls = 0;
    uint64_t throwAt;
};

// k nested foralls over int[0,1] named i0, i1, ..., around `body`.
std::string nested(int k, const std::string& body)
{
    std::string text;
    for (int j = 0; j < k; ++j) text += "forall (i" + std::to_string(j) + " : int[0,1]) ";
    return text + body;
}

class UnrollingTest : public CompilerTest
{
protected:
    void SetUp() override { load("clock x; int[0,10] k; int n;"); }

    size_t codeSize() const { return compiler->program->code.size(); }

    // The message of the CompileError that compiling text as a state expression (or as a
    // formula) throws; empty when it compiles. The code must be as before either way.
    std::string refusal(const std::string& text, bool asFormula = false)
    {
        const QORL::expression_t e = parse(text);
        const size_t before = codeSize();
        try {
            if (asFormula) {
                compiler->compileFormula(e, nullptr);
            } else {
                compiler->compileStateExpression(e, false);
            }
        } catch (const CompileError& error) {
            EXPECT_EQ(before, codeSize()) << text;
            EXPECT_EQ(e.getPosition().start, error.getPosition().start) << text;
            EXPECT_EQ(0u, compiler->unrolling.depth);
            return error.what();
        }
        return "";
    }
};

TEST_F(UnrollingTest, CopiesPastTheLimitAreRefusedAtOnceAndLeaveNoCode)
{
    const std::string tooMany = "The quantifiers of this expression unroll to more than 4194304 copies of their "
                                "bodies or 33554432 words of code";
    const auto start = std::chrono::steady_clock::now();
    // 2 + 4 + ... + 2^22 copies in all, whatever the body reads.
    EXPECT_EQ(tooMany, refusal(nested(22, "i0 + i21 + k >= 0")));
    EXPECT_EQ(tooMany, refusal(nested(22, "x > i3"), true));
    EXPECT_EQ(tooMany, refusal("sum (i : int[0,4194304]) i > 0"));
    EXPECT_EQ(tooMany, refusal("exists (i : int[1,2048]) exists (j : int[1,2048]) i + j == k"));
    // A range analysis unrolls sums as well.
    EXPECT_THROW(compiler->analyser->getRange(parse("sum (i : int[0,4194304]) i")), CompileError);
    // Foreseen: nothing was unrolled.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // At the limit itself the expression compiles and computes its value.
    compiler->unrolling.maxCopies = 2 + 4 + 8 + 16;
    EXPECT_EQ("", refusal(nested(4, "i0 + i1 + i2 + i3 <= 4")));
    EXPECT_EQ(1, compiler->compileStateExpression(parse(nested(4, "i0 + i1 + i2 + i3 <= 4")), false)
                     ->evaluate(globalEvaluationContext));
    EXPECT_EQ(0, compiler->compileStateExpression(parse(nested(4, "i0 + i1 + i2 + i3 <= 3")), false)
                     ->evaluate(globalEvaluationContext));
    EXPECT_NE("", refusal(nested(5, "i0 <= 3")));
}

TEST_F(UnrollingTest, CodePastTheLimitIsRefusedAsItIsMade)
{
    // Each copy of the body emits words.
    compiler->unrolling.maxWords = 100;
    EXPECT_NE("", refusal("sum (i : int[0,99]) i * k"));
    // After a refusal the compiler compiles as before.
    compiler->unrolling.maxWords = uint64_t{1} << 25;
    EXPECT_EQ(
        4950 + 100 * 3,
        compiler->compileStateExpression(parse("sum (i : int[0,99]) i + 3"), false)->evaluate(globalEvaluationContext));
}

TEST_F(UnrollingTest, UnrollingPollsTheWorkWatchAndStopsAtItsException)
{
    const QORL::expression_t e = parse(nested(10, "i0 + i9 + k >= 0"));
    {
        CountingWatch watch;
        const dbm::scoped_work_watch installed(watch);
        compiler->compileStateExpression(e, false);
        // Once per copy: of the code, then of the reads analysis.
        EXPECT_GE(watch.polls, 2u * (2 * 1024 - 2));
    }
    for (const bool asFormula : {false, true}) {
        const QORL::expression_t formula = parse(nested(10, asFormula ? "x > i0 + i9" : "i0 + i9 + k >= 0"));
        CountingWatch watch(500);
        const dbm::scoped_work_watch installed(watch);
        const size_t before = codeSize();
        EXPECT_THROW(asFormula ? compiler->compileFormula(formula, nullptr)
                               : compiler->compileStateExpression(formula, false),
                     std::runtime_error);
        EXPECT_EQ(500u, watch.polls);
        EXPECT_EQ(before, codeSize());
        EXPECT_EQ(0u, compiler->unrolling.depth);
    }
    // Nothing is left of the interrupted unrollings.
    EXPECT_EQ(0, compiler->compileStateExpression(parse(nested(3, "i0 + i1 + i2 > 3")), false)
                     ->evaluate(globalEvaluationContext));
}

TEST_F(UnrollingTest, LongBlocksPollTheWorkWatchEachTimeTheyAreEvaluated)
{
    const auto longBlock = std::dynamic_pointer_cast<ProgramExpression>(
        compiler->compileStateExpression(parse("sum (i : int[0,20000]) i % 3"), false));
    const auto shortBlock =
        std::dynamic_pointer_cast<ProgramExpression>(compiler->compileStateExpression(parse("1 + 2 * 3 > 1"), false));
    ASSERT_NE(longBlock, nullptr);
    ASSERT_NE(shortBlock, nullptr);
    EXPECT_TRUE(longBlock->watched);
    EXPECT_FALSE(shortBlock->watched);

    CountingWatch watch;
    const dbm::scoped_work_watch installed(watch);
    // i % 3 over 0..20000: 6667 ones and 6667 twos.
    EXPECT_EQ(6667 + 2 * 6667, longBlock->evaluate(globalEvaluationContext));
    shortBlock->evaluate(globalEvaluationContext);
    EXPECT_EQ(1u, watch.polls);

    // An interrupt while such a block runs ends its evaluation.
    CountingWatch interrupting(1);
    const dbm::scoped_work_watch inner(interrupting);
    EXPECT_THROW(longBlock->evaluate(globalEvaluationContext), std::runtime_error);
}

}  // namespace
