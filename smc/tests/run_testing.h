// Test doubles for the run controllers: a job that counts progress steps, a recorder that
// logs its calls, goals over the hand-built system of model/tests (clock x is number 2,
// v an integer variable that a fresh ConcreteState holds at 0) and a state with x set.
#pragma once

#include "concrete/abstract_trace_recorder.h"
#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/concrete_state.h"
#include "model/tests/system_fixture.h"
#include "pipeline/abstract_job.h"

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace smc_testing {

class CountingJob : public AbstractJob
{
public:
    int steps = 0;

    CountingJob() : AbstractJob(Query{}) {}
    void resetLoadProbe() override {}
    void progress() override { ++steps; }
    void fail(const std::string& text) override { throw std::runtime_error(text); }
};

class LoggingRecorder : public AbstractTraceRecorder
{
public:
    std::vector<std::string> calls;
    const std::vector<double>* rates = nullptr;
    const Edge* const* edges = nullptr;

    void recordState(const ConcreteState&, const std::vector<double>* r, double delay) override
    {
        rates = r;
        calls.push_back("state " + std::to_string(delay));
    }
    void recordDelay(const ConcreteState&, uint64_t process, double delay) override
    {
        calls.push_back("delay " + std::to_string(process) + " " + std::to_string(delay));
    }
    void recordTransition(const Edge* const* e, const ConcreteState&) override
    {
        edges = e;
        calls.push_back("transition");
    }
    void recordEnd(const ConcreteState&) override { calls.push_back("end"); }
};

// operand == value; counts its evaluations and shows its operand to visitors.
class EqualsExpression : public TrivialExpression
{
public:
    std::shared_ptr<Expression> operand;
    int32_t value;
    int evaluations = 0;

    EqualsExpression(std::shared_ptr<Expression> operand, int32_t value) : operand(std::move(operand)), value(value) {}

    void accept(ExpressionVisitor& visitor) override { operand->accept(visitor); }
    int32_t evaluate(EvaluationContext& context) override
    {
        ++evaluations;
        return operand->evaluate(context) == value ? 1 : 0;
    }
    std::ostream& print(std::ostream& os) const override { return operand->print(os) << " == " << value; }
};

struct RunFixture
{
    static constexpr uint32_t X = 2;

    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    ConcreteState state{*h.system};
    // #t(0) stands still, #time and x run at rate 1.
    std::vector<double> rates{0, 1, 1};

    System& system() { return *h.system; }
    std::shared_ptr<Variable> v() { return h.system->sharedVariableAt(h.v->index); }
    double& x() { return state.getClockValues().first[X]; }
    // Lets d pass as a run loop does: every clock at its rate.
    void pass(double d)
    {
        auto [values, count] = state.getClockValues();
        for (size_t k = 0; k < count; ++k) {
            values[k] += rates[k] * d;
        }
    }

    // x >= c (lower) or x <= c (upper), as the compiler builds it: it reads clock x.
    std::shared_ptr<ClockExpr> xBound(int32_t c, bool lower)
    {
        const auto constant = [](int32_t k) { return std::make_shared<Constant>(k); };
        const int32_t i = lower ? 0 : static_cast<int32_t>(X);
        const int32_t j = lower ? static_cast<int32_t>(X) : 0;
        const int32_t bound = lower ? -c : c;
        return std::make_shared<ClockExpr>(std::vector<ClockConstraint>{
            ClockConstraint(constant(i), constant(j), constant(bound), false, {{i, i}}, {{j, j}},
                            ClockConstraint::BoundRange{bound, bound}, {{h.x->index, h.x->index}})});
    }
    std::shared_ptr<ClockExpr> xAtLeast(int32_t c) { return xBound(c, true); }
    // x == c: both bounds in one conjunction.
    std::shared_ptr<ClockExpr> xEquals(int32_t c)
    {
        auto both = xBound(c, false);
        both->append(*xBound(c, true));
        return both;
    }
    std::shared_ptr<EqualsExpression> vEquals(int32_t value) { return std::make_shared<EqualsExpression>(v(), value); }
};

}  // namespace smc_testing
