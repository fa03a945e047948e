// A trace generator over the hand-built system of the model tests (clocks #t(0), #time, x;
// process P in A, process Q in C; the urgent binary channel c has code 1), with helpers to
// give P.A an invariant, rates and edges to B, an expression kind for rates that read the
// state, and a fake strategy.
#pragma once

#include "base/options.h"
#include "base/random_generator.h"
#include "concrete/tests/trace_generator_access.h"
#include "concrete/trace_generator.h"
#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "pipeline/tests/inert_strategy.h"

#include <memory>
#include <ostream>

namespace concrete_testing {

using model_testing::clockExpr;
using model_testing::term;

constexpr uint32_t X = 2;
constexpr uint32_t TIME = 1;

// factor * x + offset as a double, for rates that read the state (x is clock X).
class LinearRate : public TrivialExpression
{
public:
    double factor;
    double offset;

    LinearRate(double factor, double offset) : factor(factor), offset(offset) {}

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        const double x = context.getClockValue(X, nullptr);
        context.doubleResult = factor == 0 ? offset : factor * x + offset;
        return 0;
    }
    std::ostream& print(std::ostream& os) const override { return os << factor << "*x+" << offset; }
};

inline std::shared_ptr<Expression> xAtLeast(int32_t c)
{
    return clockExpr({term(0, X, -c, false)});
}

inline std::shared_ptr<Expression> xAtMost(int32_t c)
{
    return clockExpr({term(X, 0, c, false)});
}

inline std::shared_ptr<Expression> xBetween(int32_t lo, int32_t hi)
{
    return clockExpr({term(0, X, -lo, false), term(X, 0, hi, false)});
}

// A strategy that always proposes the same move, and counts how often it was asked.
class FakeStrategy : public pipeline_testing::InertStrategy
{
public:
    Edge* edge = nullptr;
    double delay = 0.0;
    int calls = 0;
    double lastBound = 0.0;

    std::pair<Edge*, double> nextMove(const ConcreteState&, double bound) override
    {
        ++calls;
        lastBound = bound;
        return {edge, delay};
    }
};

struct GeneratorFixture
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    Options options;
    ConcreteState state{*h.system};

    GeneratorFixture()
    {
        state.setLocation(0, h.a);
        state.setLocation(1, h.c);
    }

    // A generator whose rng takes the given seed.
    std::unique_ptr<TraceGenerator> generator(uint32_t seed = 58)
    {
        base::RandomGenerator::setSeedCounter(seed);
        auto g = std::make_unique<TraceGenerator>(*h.system, &options);
        TraceGeneratorAccess::maxDelay(*g) = std::numeric_limits<double>::infinity();
        return g;
    }

    void invariant(std::shared_ptr<Expression> e) { h.a->setInvariant(std::move(e), QORL::expression_t()); }

    // An edge P.A -> P.B with the given clock guard (true when null) and sync code.
    Edge& edge(std::shared_ptr<Expression> clockGuard, int32_t code = 0, int32_t branch = 0)
    {
        return edgeOf(*h.p, h.a, h.bLocation, std::move(clockGuard), code, branch);
    }

    // An edge source -> target of process with the given clock guard (true when null), sync
    // code and branch point, wired into the process and its source's sync codes.
    Edge& edgeOf(Process& process, Location* source, Location* target, std::shared_ptr<Expression> clockGuard,
                 int32_t code = 0, int32_t branch = 0)
    {
        std::shared_ptr<Edge> e = model_testing::makeEdge(source, target, code);
        if (clockGuard) {
            e->constraintGuard = std::move(clockGuard);
        }
        e->branchKey = branch;
        e->setProcess(&process);
        process.addOutgoing(source->number, e);
        uniteRanges(source->outgoingSyncCodes, e->syncCodes);
        return *e;
    }

    // A static process of one location (the state puts it there), added after P and Q.
    Location* addProcess(const char* name, bool committed = false)
    {
        auto process = std::make_shared<Process>(name, "R", 1);
        h.system->addProcess(process, false);
        Location* location =
            h.system->compilerLayout().locations.add(process->number, 0, "L", nullptr, committed, false, true);
        location->setInvariant(std::make_shared<Constant>(1), QORL::expression_t());
        process->setLocation(0, location);
        process->initialLocation = location;
        state.resizeToSystem();
        state.setLocation(static_cast<uint32_t>(process->number), location);
        return location;
    }

    Process& processOf(const Location* location)
    {
        return *h.system->layout().processes[static_cast<size_t>(location->processNumber)];
    }

    // A rate for x in P.A that reads x.
    void stateRate(double factor, double offset)
    {
        h.a->addRate(std::make_shared<Constant>(static_cast<int32_t>(X)), std::make_shared<LinearRate>(factor, offset));
        h.a->clockDependentRates = ExpressionAnalyser::indexrange_t{{h.x->index, h.x->index}};
    }

    double& clock(uint32_t i) { return state.getClockValues().first[i]; }
};

}  // namespace concrete_testing
