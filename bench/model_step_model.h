// The one-process, four-clock model shared by the symbolic and concrete step benchmarks.
#pragma once

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/tests/clock_testing.h"
#include "model/variable.h"

#include <memory>
#include <ostream>
#include <vector>

namespace step_model {

using model_testing::constant;
using model_testing::term;

// Clocks x, y, z, w (numbers 2 to 5); process P loops on location A with invariant
// x <= 10 and y - x <= 50, guard x >= 2 && z <= 100, update x := 0.
struct StepModel
{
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
        s.reserveLocations(1);
        s.addProcess(process, false);
        a = s.compilerLayout().locations.add(0, 0, "A", nullptr, false, false, false);
        auto invariant = std::make_shared<ClockExpr>(std::vector{term(2, 0, 10, false), term(3, 2, 50, false)});
        a->setInvariant(invariant, QORL::expression_t());
        process->setLocation(0, a);
        process->initialLocation = a;
        edge->source = a;
        edge->target = a;
        auto guard = std::make_shared<ClockExpr>(std::vector{term(0, 2, -2, false), term(4, 0, 100, false)});
        edge->setGuard(constant(1), guard, QORL::expression_t());
        edge->setSync(constant(0), {}, QORL::expression_t());
        edge->setAssign(std::make_shared<model_testing::ResetExpression>(2, 0), QORL::expression_t());
        edges[0] = edge.get();
    }
};

}  // namespace step_model
