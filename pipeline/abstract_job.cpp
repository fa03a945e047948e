// The job record of a running query.
#include "pipeline/abstract_job.h"

#include "model/basic_expressions.h"
#include "model/symbolic_state.h"

AbstractJob::AbstractJob(Query&& q) : query(std::move(q)) {}

AbstractJob::~AbstractJob()
{
    if (startState != nullptr) startState->release();
}

bool AbstractJob::isStatistical() const
{
    const int32_t t = query.type;
    return (t >= 5 && t <= 13) || (t >= 36 && t <= 39);
}

bool AbstractJob::isGame() const
{
    const int32_t t = query.type;
    return (t >= 14 && t <= 33) || t == 38 || t == 39;
}

bool AbstractJob::isSafetyOrReachability() const
{
    return query.type == PT_AG || query.type == PT_EF;
}

void AbstractJob::addCompiled(const QORL::expression_t& formula, std::shared_ptr<Expression> expression)
{
    compiled.emplace_back(formula, std::move(expression));
}

void AbstractJob::clearCompiled()
{
    compiled.clear();
    simulation->series.clear();
}

std::shared_ptr<Expression> AbstractJob::getCompiled(std::size_t i) const
{
    if (i < compiled.size()) return compiled[i].second;
    return std::make_shared<Constant>(1);
}

void AbstractJob::visitCompiled(ExpressionVisitor& visitor)
{
    // List items of strategy queries have no compiled part.
    for (auto& pair : compiled) {
        if (pair.second != nullptr) pair.second->accept(visitor);
    }
}

void AbstractJob::setTraces(std::shared_ptr<pipeline::Trace> prefix, std::shared_ptr<pipeline::Trace> loop)
{
    trace = std::move(prefix);
    loopTrace = std::move(loop);
}
