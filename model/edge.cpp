// Edges: the compiler's setters and the model walk.
#include "model/edge.h"

#include "model/expression.h"

void Edge::accept(ModelVisitor& visitor)
{
    visitor.visitEdge(*this);
}

void Edge::setGuard(std::shared_ptr<Expression> compiled, std::shared_ptr<Expression> constraintForm,
                    QORL::expression_t parsed)
{
    guard = std::move(compiled);
    constraintGuard = std::move(constraintForm);
    guardSource = std::move(parsed);
}

void Edge::setSync(std::shared_ptr<Expression> compiled, const ExpressionAnalyser::indexrange_t& codes,
                   QORL::expression_t parsed)
{
    sync = std::move(compiled);
    syncCodes = codes;
    syncSource = std::move(parsed);
}

void Edge::setAssign(std::shared_ptr<Expression> compiled, QORL::expression_t parsed)
{
    assign = std::move(compiled);
    assignSource = std::move(parsed);
}

void Edge::setProbability(std::shared_ptr<Expression> compiled, QORL::expression_t parsed)
{
    probability = std::move(compiled);
    probabilitySource = std::move(parsed);
}
