// Defaults of the Expression interface and the five basic kinds.
#include "model/expression.h"

#include "model/basic_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/visitors.h"

#include <ostream>
#include <sstream>

namespace {
const char* const notForNormalExpressions = "Should not be called on normal expressions";
}

// This default and the next two throw, so a call on a kind that does not override them shows up at
// once instead of being ignored.
void Expression::setVal(int32_t)
{
    throw Bug(notForNormalExpressions);
}

Variable* Expression::getVariable()
{
    throw Bug(notForNormalExpressions);
}

int32_t Expression::getTemplateIndex()
{
    throw Bug(notForNormalExpressions);
}

const char* kindName(ExpressionKind kind) noexcept
{
    switch (kind) {
    case ExpressionKind::Other: return "Other";
// Turns each entry of the kind lists into a case returning its own name: NotExpression becomes the
// case for ExpressionKind::NotExpression, returning "NotExpression".
#define TOLMAR_KIND_NAME(Class) \
    case ExpressionKind::Class: \
        return #Class;
// The variable list passes a second argument, which is dropped here.
#define TOLMAR_VARIABLE_KIND_NAME(Class, code) TOLMAR_KIND_NAME(Class)
        TOLMAR_EXPRESSION_KINDS(TOLMAR_KIND_NAME)
        TOLMAR_MACHINE_EXPRESSION_KINDS(TOLMAR_KIND_NAME)
        TOLMAR_LOCAL_EXPRESSION_KINDS(TOLMAR_KIND_NAME)
        TOLMAR_VARIABLE_KINDS(TOLMAR_VARIABLE_KIND_NAME)
#undef TOLMAR_KIND_NAME
#undef TOLMAR_VARIABLE_KIND_NAME
    }
    // Reached only for a value that no case covers. The switch has no default, so a compiler that
    // checks enum switches can report a kind missing from the lists.
    return "Other";
}

std::string Expression::toString() const
{
    std::ostringstream os;
    print(os);
    return os.str();
}

// The caller passes the owning pointer because the new node shares ownership of the expression it
// negates.
std::shared_ptr<Expression> TrivialExpression::negate(const std::shared_ptr<Expression>& self)
{
    return std::make_shared<NotExpression>(self);
}

// Called from constructors, so a violation throws before the node exists.
void requireTrivial(const Expression& expression, const char* what)
{
    if (!expression.trivial) {
        throw Bug(what);
    }
}

void Constant::accept(ExpressionVisitor& visitor)
{
    visitor.visitConstant(*this);
}

std::ostream& Constant::print(std::ostream& os) const
{
    return os << value;
}

int32_t DoubleConstant::evaluate(EvaluationContext& context)
{
    // The value travels through the context; the returned 0 is only a filler, and callers
    // expecting a double must read doubleResult, as Edge::weight does.
    context.doubleResult = value;
    return 0;
}

std::ostream& DoubleConstant::print(std::ostream& os) const
{
    // Uses the stream's own format: on a default stream 2.0 prints as "2" and 0.1234567 as
    // "0.123457".
    return os << value;
}

NotExpression::NotExpression(std::shared_ptr<Expression> operand) : operand(std::move(operand))
{
    kind = ExpressionKind::NotExpression;
    // The qualification with this is needed: the parameter of the same name has been moved from
    // and is null.
    requireTrivial(*this->operand, "NotExpression used with non-trivial expression.");
}

// Operands are visited before the node itself, here and in the two binary kinds, so a visitor has
// seen the parts when it reaches the whole.
void NotExpression::accept(ExpressionVisitor& visitor)
{
    operand->accept(visitor);
    visitor.visitNotExpression(*this);
}

int32_t NotExpression::evaluate(EvaluationContext& context)
{
    // Normalises to 0 or 1: an operand of 5 gives 0.
    return operand->evaluate(context) == 0 ? 1 : 0;
}

std::ostream& NotExpression::print(std::ostream& os) const
{
    os << "!";
    return operand->print(os);
}

CommaExpression::CommaExpression(std::shared_ptr<Expression> first, std::shared_ptr<Expression> second)
    : first(std::move(first)), second(std::move(second))
{
    kind = ExpressionKind::CommaExpression;
    const char* const complaint = "CommaExpression used with non-trivial expressions.";
    requireTrivial(*this->first, complaint);
    requireTrivial(*this->second, complaint);
}

void CommaExpression::accept(ExpressionVisitor& visitor)
{
    first->accept(visitor);
    second->accept(visitor);
    visitor.visitCommaExpression(*this);
}

int32_t CommaExpression::evaluate(EvaluationContext& context)
{
    // Evaluated for its effects only, its value being dropped; if it throws, the second is not
    // evaluated.
    first->evaluate(context);
    return second->evaluate(context);
}

std::ostream& CommaExpression::print(std::ostream& os) const
{
    first->print(os);
    os << ", ";
    return second->print(os);
}

Product::Product(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right)
    : left(std::move(left)), right(std::move(right))
{
    kind = ExpressionKind::Product;
    const char* const complaint = "Product used with non-trivial expressions.";
    requireTrivial(*this->left, complaint);
    requireTrivial(*this->right, complaint);
}

void Product::accept(ExpressionVisitor& visitor)
{
    left->accept(visitor);
    right->accept(visitor);
    visitor.visitProduct(*this);
}

int32_t Product::evaluate(EvaluationContext& context)
{
    // A statement of its own fixes left before right, since C++ leaves the order of function
    // arguments open. The right side is evaluated even when the left is 0, so its effects and
    // faults still occur.
    const int32_t l = left->evaluate(context);
    return wrappingMultiply(l, right->evaluate(context));
}

std::ostream& Product::print(std::ostream& os) const
{
    // The parentheses keep operands grouped, as a comma expression prints none of its own.
    os << "(";
    left->print(os);
    os << ") * (";
    right->print(os);
    return os << ")";
}
