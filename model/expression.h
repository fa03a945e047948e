// Expression: every guard, invariant, update, rate and query predicate of a compiled
// system. Expressions are immutable once built, shared by std::shared_ptr, and evaluated on
// an EvaluationContext. An expression keeps no pointer to itself (a model's every cell is
// one, and such a pointer would be a fifth of its size): whoever negates one hands over
// the pointer that owns it (`negation`). evaluate returns an
// int32; an expression whose value is a double leaves it in EvaluationContext::doubleResult
// and returns something else (0 for a DoubleConstant).
#pragma once

#include "model/expression_kind.h"
#include "modeldoc/position.h"

#include <cassert>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

class EvaluationContext;
class ExpressionVisitor;
class Variable;

class Expression
{
public:
    // Source range of the parsed expression; stamped by the compiler after building.
    QORL::position_t position;
    // The flags share one byte after the position, so that a variable's own fields start in
    // the same word (every cell of an array is an expression).
    // Clear for clock constraints that restrict the clock part of a state.
    bool trivial : 1 = true;
    // Read as a clock constraint, a conjunction of difference constraints.
    bool convex : 1 = true;
    bool clockConstraint : 1 = false;
    // The object's exact class, for isExactly and exact_cast (model/expression_kind.h);
    // stamped by the constructors of the classes with a kind.
    ExpressionKind kind = ExpressionKind::Other;

    Expression() = default;
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;
    virtual ~Expression() = default;

    virtual void accept(ExpressionVisitor& visitor) = 0;
    // The logical negation; self is a pointer that owns this expression (kinds that negate
    // by wrapping or by being their own negation share it). Called through `negation`.
    virtual std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>& self) = 0;
    virtual int32_t evaluate(EvaluationContext& context) = 0;
    virtual bool isConstant() const { return false; }
    // Used as an invariant, bounds clocks by constants only.
    virtual bool isSimpleInvariant() const { return false; }
    virtual bool involvesClocks() const { return clockConstraint; }
    // The three operations below serve iteration over dynamic processes; they raise Bug on
    // every other kind.
    virtual bool isIterator() const { return false; }
    virtual void setVal(int32_t value);
    virtual Variable* getVariable();
    virtual int32_t getTemplateIndex();
    virtual std::ostream& print(std::ostream& os) const = 0;

    // The text print writes.
    std::string toString() const;
};

// Base of the kinds whose evaluation does not restrict clocks; their negation is a
// NotExpression over themselves.
class TrivialExpression : public Expression
{
public:
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>& self) override;
};

// The logical negation of the expression that e owns.
inline std::shared_ptr<Expression> negation(const std::shared_ptr<Expression>& e)
{
    return e->negate(e);
}

// Raises Bug unless the expression is trivial; what names the constructor's complaint.
void requireTrivial(const Expression& expression, const char* what);

// Whether e is exactly a T: a subclass of T is not (it names its own kind, or Other). One
// byte compared, where typeid would compare class identities.
template <class T>
bool isExactly(const Expression& e) noexcept
{
    const bool same = e.kind == KindOf<T>::value;
    // A subclass that kept its base's kind would be taken for the base here.
    assert(!same || typeid(e) == typeid(T));
    return same;
}

// e as a T when it is exactly one (isExactly), else null; const when e is.
template <class T, class Source>
requires std::is_base_of_v<Expression, std::remove_cv_t<Source>>
auto exact_cast(Source* e) noexcept
{
    using Result = std::conditional_t<std::is_const_v<Source>, const T, T>;
    return e != nullptr && isExactly<T>(*e) ? static_cast<Result*>(e) : static_cast<Result*>(nullptr);
}
