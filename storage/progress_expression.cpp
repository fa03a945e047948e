// A guarded progress measure.
#include "storage/progress_expression.h"

#include <ostream>

namespace storage {

void ProgressExpression::accept(ExpressionVisitor& visitor)
{
    // The visitor gets no call for this node itself, only for its operands.
    guard->accept(visitor);
    measure->accept(visitor);
}

int32_t ProgressExpression::evaluate(EvaluationContext& context)
{
    // A guard of 0 skips the measure entirely, so nothing in it runs; any nonzero guard, 2 as well
    // as 1, counts as holding.
    return guard->evaluate(context) == 0 ? MINUS_INFINITY : measure->evaluate(context);
}

std::ostream& ProgressExpression::print(std::ostream& os) const
{
    os << "Progress(";
    guard->print(os);
    os << ", ";
    measure->print(os);
    return os << ")";
}

}  // namespace storage
