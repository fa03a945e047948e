// Hand-built edges for the tests of edges, transitions, processes and urgency, and two
// small expression kinds: one that counts its evaluations and one that fails like faulty
// model code. Edges get the constant 0 as synchronisation when they have none, as the
// compiler stores it.
#pragma once

#include "model/basic_expressions.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"

#include <memory>
#include <ostream>

namespace model_testing {

// Evaluates to value and counts its evaluations.
class CountingExpression : public TrivialExpression
{
public:
    int32_t value;
    int evaluations = 0;

    explicit CountingExpression(int32_t value) : value(value) {}

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext&) override
    {
        ++evaluations;
        return value;
    }
    std::ostream& print(std::ostream& os) const override { return os << value; }
};

// Fails as a division by zero in model code would, at its own position.
class FailingExpression : public TrivialExpression
{
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext&) override
    {
        throw CannotEvaluateExpression("Division by zero", QORL::position_t(3, 4), "x", 7);
    }
    std::ostream& print(std::ostream& os) const override { return os << "1/0"; }
};

// An edge from source to target of process whose synchronisation evaluates to code, with
// the given guard (true when null) and the controllable flag; parts: one, edge number
// `number` without select values.
inline std::shared_ptr<Edge> makeEdge(Location* source, Location* target, int32_t code,
                                      std::shared_ptr<Expression> guard = nullptr, uint32_t number = 0)
{
    auto edge = std::make_shared<Edge>();
    edge->source = source;
    edge->target = target;
    if (!guard) {
        guard = std::make_shared<Constant>(1);
    }
    edge->setGuard(guard, guard, QORL::expression_t());
    ExpressionAnalyser::indexrange_t codes;
    if (code != 0) {
        codes = ExpressionAnalyser::indexrange_t{{code, code}};
    }
    edge->setSync(std::make_shared<Constant>(code), codes, QORL::expression_t());
    edge->setAssign(std::make_shared<Constant>(1), QORL::expression_t());
    edge->parts.push_front(Edge::Part{number, {}});
    return edge;
}

}  // namespace model_testing
