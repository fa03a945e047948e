// The one-process, four-clock model shared by the symbolic and concrete step benchmarks.
#pragma once

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"

#include <memory>
#include <ostream>
#include <vector>

namespace step_model {


inline std::shared_ptr<Expression> constant(int32_t value)
{
    return std::make_shared<Constant>(value);
}

inline ClockConstraint term(int32_t i, int32_t j, int32_t bound, bool strict)
{
    return ClockConstraint(constant(i), constant(j), constant(bound), strict, {{i, i}}, {{j, j}},
                           ClockConstraint::BoundRange{bound, bound}, {});
}

// clock := 0, as a compiled update resets a clock.
class ResetClock : public TrivialExpression
{
public:
    Variable* clock;

    explicit ResetClock(Variable* clock) : clock(clock) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override { return clock->setValue(context, 0) ? 1 : 0; }
    std::ostream& print(std::ostream& os) const override { return os << "reset"; }
};

// Clocks x, y, z, w (numbers 2 to 5); process P loops on location A with invariant
// x <= 10 and y - x <= 50, guard x >= 2 && z <= 100, update x := 0.
struct StepModel {
    std::shared_ptr<System> system = std::make_shared<System>();
    std::shared_ptr<Process> process = std::make_shared<Process>("P", "T", 1);
    std::shared_ptr<Edge> edge = std::make_shared<Edge>();
    Location* a = nullptr;
    Edge* edges[2] = {nullptr, nullptr};

    StepModel()
    {
        System& s = *system;
        for (const char* name : {"#t(0)", "#time", "x", "y", "z", "w"}) {
            s.makeClockVariable(name, false, false, 0.0);
        }
        Variable* x = s.clocks[2];
        s.reserveLocations(1);
        s.addProcess(process, false);
        a = s.locations.add(0, 0, "A", nullptr, false, false, false);
        auto invariant = std::make_shared<ClockExpr>(std::vector{term(2, 0, 10, false), term(3, 2, 50, false)});
        a->setInvariant(invariant, QORL::expression_t());
        process->setLocation(0, a);
        process->initialLocation = a;
        edge->source = a;
        edge->target = a;
        auto guard = std::make_shared<ClockExpr>(std::vector{term(0, 2, -2, false), term(4, 0, 100, false)});
        edge->setGuard(constant(1), guard, QORL::expression_t());
        edge->setSync(constant(0), {}, QORL::expression_t());
        edge->setAssign(std::make_shared<ResetClock>(x), QORL::expression_t());
        edges[0] = edge.get();
    }
};

}  // namespace step_model
