// ForeachExpr and DynamicSumExpression over hand-made dynamic process slots.
#include "model/concrete_eval_context.h"
#include "model/exceptions.h"
#include "model/iteration_expressions.h"
#include "model/process.h"
#include "model/tests/clock_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using namespace model_testing;

namespace {

// Leaves the double given for the loop variable's value in doubleResult, or, with none
// given, returns that value without touching doubleResult.
class PerInstance : public TrivialExpression
{
public:
    Variable* variable;
    std::map<int32_t, double> doubles;

    explicit PerInstance(Variable* variable) : variable(variable) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        const int32_t slot = variable->getValue(context);
        if (auto it = doubles.find(slot); it != doubles.end()) {
            context.doubleResult = it->second;
            return 99;
        }
        return slot;
    }
    std::ostream& print(std::ostream& os) const override { return os << "body"; }
};

class IterationExpressionsTest : public ::testing::Test
{
protected:
    SymbolicFixture f;
    Variable* loop = f.system().makeStateVariable("SUM", -1, INT32_MAX, -1, false).get();
    std::shared_ptr<PerInstance> body = std::make_shared<PerInstance>(loop);
    const std::vector<double> rates{0, 1, 1, 1};

    // Three dynamic slots (2, 3, 4), all inactive.
    ConcreteState withDynamicSlots()
    {
        for (int k = 0; k < 3; ++k) {
            f.system().dynamicProcesses.push_back(std::make_shared<Process>("D", "T", 1));
        }
        return ConcreteState(f.system());
    }
};

TEST_F(IterationExpressionsTest, DynamicSumsOverLiveInstancesOnly)
{
    struct Case {
        std::map<int32_t, double> live;  // slot -> summand
        double sum;
        int32_t result;
    };
    const Case cases[] = {
        {{}, 0.0, 0},
        {{{2, 2.5}, {4, 2.5}}, 5.0, 5},
        {{{3, -0.5}}, -0.5, 0},
        {{{3, INFINITY}}, INFINITY, INT32_MIN},
    };
    for (const Case& c : cases) {
        ConcreteState s = withDynamicSlots();
        body->doubles.clear();
        for (const auto& [slot, value] : c.live) {
            s.setLocation(static_cast<uint32_t>(slot), f.h.c);
            body->doubles[slot] = value;
        }
        body->doubles[2] = c.live.count(2) != 0 ? c.live.at(2) : 1000.0;  // counted only if live
        DynamicEvalContext context(&s, &rates);
        DynamicSumExpression sum(body, loop);
        EXPECT_EQ(sum.evaluate(context), c.result);
        EXPECT_EQ(context.doubleResult, c.sum);
        f.system().dynamicProcesses.clear();
    }
}

TEST_F(IterationExpressionsTest, DynamicSumCannotBeNegatedAndPrintsItsParts)
{
    DynamicSumExpression sum(body, loop);
    EXPECT_THROW(sum.negate(), Bug);
    std::ostringstream variable;
    loop->print(variable);
    EXPECT_EQ(sum.toString(), "dyn-sum(" + variable.str() + ") {body}");
    EXPECT_FALSE(sum.isConstant());
}

TEST_F(IterationExpressionsTest, ForeachEvaluatesOnceAfterEachSetVal)
{
    ConcreteState s(f.system());
    ConcreteEvalContext context(&s);
    auto foreach = std::make_shared<ForeachExpr>("x.v", loop, 7, body);
    EXPECT_EQ(foreach->negate(), foreach);
    EXPECT_TRUE(foreach->isIterator());
    EXPECT_EQ(foreach->getVariable(), loop);
    EXPECT_EQ(foreach->getTemplateIndex(), 7);
    EXPECT_EQ(foreach->toString(), "x.v");

    foreach->setVal(3);
    EXPECT_EQ(foreach->evaluate(context), 1);
    EXPECT_EQ(context.doubleResult, 3.0);  // the body's integer, as it left no double
    try {
        foreach->evaluate(context);
        FAIL() << "no exception";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Evaluate called before setVal");
    }

    body->doubles[4] = 0.25;
    foreach->setVal(4);
    EXPECT_EQ(foreach->evaluate(context), 1);
    EXPECT_EQ(context.doubleResult, 0.25);
}

}  // namespace
