// The job record of a running query.
#include "pipeline/abstract_job.h"

#include "model/basic_expressions.h"
#include "model/symbolic_state.h"

#include <cassert>

// Formulas and their compiled expressions share one list, so an index names the same pair for both
// until the list is emptied.
AbstractJob::AbstractJob(Query&& q) : query(std::move(q)) {}

AbstractJob::~AbstractJob()
{
    if (startState != nullptr) startState->release();
}

void AbstractJob::setStatus(Verdict s)
{
    // With NDEBUG defined this check is gone, so callers must keep the rule themselves.
    assert(s != Verdict::INTERRUPTED && "an interrupted job keeps the verdict of its run");
    status = s;
}

void AbstractJob::addCompiled(const QORL::expression_t& formula, std::shared_ptr<Expression> expression)
{
    compiled.emplace_back(formula, std::move(expression));
}

void AbstractJob::clearCompiled()
{
    compiled.clear();
    // Needs a non-null simulation.
    simulation->series.clear();
}

std::shared_ptr<Expression> AbstractJob::getCompiled(std::size_t i) const
{
    // With two pairs, i = 2 gives the constant, while a pair in range may still give null.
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
    // Both are replaced together: a null loop drops the earlier one.
    trace = std::move(prefix);
    loopTrace = std::move(loop);
}
