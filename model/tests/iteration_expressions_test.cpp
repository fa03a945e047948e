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

// 1 unless the loop variable holds the slot given.
class NotSlot : public TrivialExpression
{
public:
    Variable* variable;
    int32_t slot;

    NotSlot(Variable* variable, int32_t slot) : variable(variable), slot(slot) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override { return variable->getValue(context) != slot ? 1 : 0; }
    std::ostream& print(std::ostream& os) const override { return os << "not slot"; }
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
            f.system().compilerDynamicParts().processes.push_back(std::make_shared<Process>("D", "T", 1));
        }
        return ConcreteState(f.system());
    }
};

TEST_F(IterationExpressionsTest, DynamicSumsOverLiveInstancesOnly)
{
    struct Case
    {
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
        f.system().compilerDynamicParts().processes.clear();
    }
}

TEST_F(IterationExpressionsTest, DynamicSumCannotBeNegatedAndPrintsItsParts)
{
    DynamicSumExpression sum(body, loop);
    EXPECT_THROW(sum.negate(nullptr), Bug);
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
    EXPECT_TRUE(foreach->isIterator());
    EXPECT_EQ(foreach->getVariable(), loop);
    EXPECT_EQ(foreach->getTemplateIndex(), 7);
    EXPECT_EQ(foreach->toString(), "x.v");

    foreach
        ->setVal(3);
    EXPECT_EQ(foreach->evaluate(context), 1);
    EXPECT_EQ(context.doubleResult, 3.0);  // the body's integer, as it left no double

    body->doubles[4] = 0.25;
    foreach
        ->setVal(4);
    EXPECT_EQ(foreach->evaluate(context), 1);
    EXPECT_EQ(context.doubleResult, 0.25);
}

// With no instance chosen (a checked predicate) a foreach holds when its body holds for
// every live instance of its own template, its negation when the body fails for one; a
// dynamic sum adds up the instances of its own template, on any concrete context.
TEST_F(IterationExpressionsTest, WithoutAChosenInstanceTheLiveInstancesOfTheTemplateCount)
{
    struct Case
    {
        std::map<int32_t, int32_t> live;  // slot -> template
        bool holds;                       // the body (false for slot 3 only) on template 1
        double sum;                       // the summands (slot 3 leaves 0.5) on template 1
    };
    const Case cases[] = {
        {{}, true, 0.0},
        {{{2, 1}, {4, 1}}, true, 2.0 + 4.0},
        {{{2, 1}, {3, 0}}, true, 2.0},  // slot 3 is another template's: not asked
        {{{3, 1}, {4, 1}}, false, 0.5 + 4.0},
    };
    auto notThree = std::make_shared<NotSlot>(loop, 3);
    for (const Case& c : cases) {
        ConcreteState s = withDynamicSlots();
        body->doubles = {{3, 0.5}};
        for (const auto& [slot, templateKey] : c.live) {
            s.setLocation(static_cast<uint32_t>(slot), f.h.c);
            f.system()
                .dynamicParts()
                .processes[static_cast<size_t>(slot) - f.system().layout().processes.size()]
                ->templateKey = templateKey;
        }
        auto foreach = std::make_shared<ForeachExpr>("x.v", loop, 1, notThree);
        ConcreteEvalContext plain(&s);
        EXPECT_EQ(foreach->evaluate(plain), c.holds ? 1 : 0);
        EXPECT_EQ(plain.doubleResult, c.holds ? 1.0 : 0.0);
        EXPECT_EQ(negation(foreach)->evaluate(plain), c.holds ? 0 : 1);
        EXPECT_EQ(negation(negation(foreach))->evaluate(plain), c.holds ? 1 : 0);

        // The summands as they are now on a plain context and on a delay context (whose
        // interval they leave alone), and on the dynamic context of a run.
        DynamicSumExpression sum(body, loop, 1);
        DelayEvalContext delay(&s, &rates);
        DynamicEvalContext dynamic(&s, &rates);
        for (EvaluationContext* context :
             {static_cast<EvaluationContext*>(&plain), static_cast<EvaluationContext*>(&delay),
              static_cast<EvaluationContext*>(&dynamic)}) {
            EXPECT_EQ(sum.evaluate(*context), static_cast<int32_t>(c.sum));
            EXPECT_EQ(context->doubleResult, c.sum);
        }
        EXPECT_FALSE(delay.isBlocked());
        EXPECT_TRUE(delay.isUnbounded());
        f.system().compilerDynamicParts().processes.clear();
    }
}

TEST_F(IterationExpressionsTest, InstancesNeedAConcreteState)
{
    DynamicSumExpression sum(body, loop);
    ForeachExpr foreach ("x.v", loop, 0, body);
    for (Expression* e : {static_cast<Expression*>(&sum), static_cast<Expression*>(&foreach)}) {
        try {
            e->evaluate(globalEvaluationContext);
            ADD_FAILURE() << "no exception";
        } catch (const CannotEvaluateExpression& error) {
            EXPECT_STREQ(error.what(), dynamicOnlySmcMessage);
        }
    }
}

}  // namespace
