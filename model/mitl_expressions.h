// MITL formulas for the statistical checker: conjunction, disjunction, until and release
// over a time interval, next, atoms (compiled state predicates), the constants true and
// false, and exists / forall over the instances of a dynamic template. Nodes are shared
// and, except for the quantifiers' instance lists, never change; the checker's monitor
// rewrites a formula after every step through MitlVisitor, building new nodes around the
// unchanged ones. As ordinary expressions the nodes do nothing: accept visits nothing,
// evaluate returns 0 and negate returns the node itself.
#pragma once

#include "model/expression.h"
#include "modeldoc/expression.h"

#include <memory>
#include <vector>

class MitlConj;
class MitlDisj;
class MitlUntil;
class MitlRelease;
class MitlAtom;
class MitlNext;
class MitlTrue;
class MitlFalse;
class MitlExists;
class MitlForall;

// Implemented by the statistical checker's monitor.
class MitlVisitor
{
public:
    virtual ~MitlVisitor() = default;
    virtual void visitMitlConj(MitlConj& e) = 0;
    virtual void visitMitlDisj(MitlDisj& e) = 0;
    virtual void visitMitlUntil(MitlUntil& e) = 0;
    virtual void visitMitlRelease(MitlRelease& e) = 0;
    virtual void visitMitlAtom(MitlAtom& e) = 0;
    virtual void visitMitlNext(MitlNext& e) = 0;
    virtual void visitMitlTrue(MitlTrue& e) = 0;
    virtual void visitMitlFalse(MitlFalse& e) = 0;
    virtual void visitMitlExists(MitlExists& e) = 0;
    virtual void visitMitlForall(MitlForall& e) = 0;
};

// The rewriting of a run's formula (smc/) shares unchanged parts by their own pointers: an
// MITL formula, unlike other expressions, can hand one out.
class MitlExpr : public Expression, public std::enable_shared_from_this<MitlExpr>
{
public:
    MitlExpr();

    void accept(ExpressionVisitor&) override {}
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>& self) override { return self; }
    int32_t evaluate(EvaluationContext&) override { return 0; }

    // Appends the compiled predicate of every atom, left to right.
    virtual void collectAtoms(std::vector<std::shared_ptr<Expression>>& atoms) const = 0;
    virtual bool isTrue() const { return false; }
    virtual bool isFalse() const { return false; }
    virtual void accept(MitlVisitor& visitor) = 0;
    virtual bool containsNext() const = 0;
};

// The common shape of the four binary nodes.
class MitlBinary : public MitlExpr
{
public:
    std::shared_ptr<MitlExpr> left;
    std::shared_ptr<MitlExpr> right;

    MitlBinary(std::shared_ptr<MitlExpr> left, std::shared_ptr<MitlExpr> right);

    void collectAtoms(std::vector<std::shared_ptr<Expression>>& atoms) const override;
    bool containsNext() const override { return left->containsNext() || right->containsNext(); }
};

class MitlConj final : public MitlBinary
{
public:
    MitlConj(std::shared_ptr<MitlExpr> left, std::shared_ptr<MitlExpr> right)
        : MitlBinary(std::move(left), std::move(right))
    {
        kind = ExpressionKind::MitlConj;
    }
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlConj(*this); }
    std::ostream& print(std::ostream& os) const override;
};

class MitlDisj final : public MitlBinary
{
public:
    MitlDisj(std::shared_ptr<MitlExpr> left, std::shared_ptr<MitlExpr> right)
        : MitlBinary(std::move(left), std::move(right))
    {
        kind = ExpressionKind::MitlDisj;
    }
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlDisj(*this); }
    std::ostream& print(std::ostream& os) const override;
};

// A binary node over the time interval [lower, upper].
class MitlTimed : public MitlBinary
{
public:
    double lower;
    double upper;

    MitlTimed(std::shared_ptr<MitlExpr> left, std::shared_ptr<MitlExpr> right, double lower, double upper);

protected:
    // "(" left operator "[" lower ";" upper "]" right ")".
    std::ostream& printTimed(std::ostream& os, const char* op) const;
};

// left holds until right, which happens within [lower, upper] time units.
class MitlUntil final : public MitlTimed
{
public:
    MitlUntil(std::shared_ptr<MitlExpr> left, std::shared_ptr<MitlExpr> right, double lower, double upper)
        : MitlTimed(std::move(left), std::move(right), lower, upper)
    {
        kind = ExpressionKind::MitlUntil;
    }
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlUntil(*this); }
    std::ostream& print(std::ostream& os) const override { return printTimed(os, "U"); }
};

class MitlRelease final : public MitlTimed
{
public:
    MitlRelease(std::shared_ptr<MitlExpr> left, std::shared_ptr<MitlExpr> right, double lower, double upper)
        : MitlTimed(std::move(left), std::move(right), lower, upper)
    {
        kind = ExpressionKind::MitlRelease;
    }
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlRelease(*this); }
    std::ostream& print(std::ostream& os) const override { return printTimed(os, "R"); }
};

class MitlNext final : public MitlExpr
{
public:
    std::shared_ptr<MitlExpr> formula;

    explicit MitlNext(std::shared_ptr<MitlExpr> formula);
    void collectAtoms(std::vector<std::shared_ptr<Expression>>& atoms) const override;
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlNext(*this); }
    bool containsNext() const override { return true; }
    std::ostream& print(std::ostream& os) const override;
};

// A state predicate; printed as the text it was compiled from.
class MitlAtom final : public MitlExpr
{
public:
    std::shared_ptr<Expression> expression;
    QORL::expression_t source;

    MitlAtom(std::shared_ptr<Expression> expression, QORL::expression_t source);
    void collectAtoms(std::vector<std::shared_ptr<Expression>>& atoms) const override;
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlAtom(*this); }
    bool containsNext() const override { return false; }
    std::ostream& print(std::ostream& os) const override;
};

class MitlTrue final : public MitlExpr
{
public:
    MitlTrue();
    void collectAtoms(std::vector<std::shared_ptr<Expression>>&) const override {}
    bool isTrue() const override { return true; }
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlTrue(*this); }
    bool containsNext() const override { return false; }
    std::ostream& print(std::ostream& os) const override;
};

class MitlFalse final : public MitlExpr
{
public:
    MitlFalse();
    void collectAtoms(std::vector<std::shared_ptr<Expression>>&) const override {}
    bool isFalse() const override { return true; }
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlFalse(*this); }
    bool containsNext() const override { return false; }
    std::ostream& print(std::ostream& os) const override;
};

// The common shape of exists and forall: one instance formula per live process of the
// template, kept parallel to the process numbers. The monitor replaces and removes
// instances; the body and the instances contribute no atoms and no next operator.
class MitlQuantifier : public MitlExpr
{
public:
    bool expanded = false;
    std::shared_ptr<Variable> variable;
    std::shared_ptr<MitlExpr> body;
    int32_t templateIndex;
    std::vector<std::shared_ptr<MitlExpr>> instances;
    std::vector<int32_t> processes;

    MitlQuantifier(std::shared_ptr<Variable> variable, std::shared_ptr<MitlExpr> body, int32_t templateIndex);

    void addInstance(int32_t process, std::shared_ptr<MitlExpr> formula);
    void collectAtoms(std::vector<std::shared_ptr<Expression>>&) const override {}
    bool containsNext() const override { return false; }

protected:
    // Whether the quantifier was expanded and every instance has been removed.
    bool exhausted() const { return expanded && instances.empty(); }
    // "(" then each instance followed by the separator, then "=".
    std::ostream& printInstances(std::ostream& os, const char* separator) const;
};

class MitlExists final : public MitlQuantifier
{
public:
    MitlExists(std::shared_ptr<Variable> variable, std::shared_ptr<MitlExpr> body, int32_t templateIndex)
        : MitlQuantifier(std::move(variable), std::move(body), templateIndex)
    {
        kind = ExpressionKind::MitlExists;
    }
    bool isFalse() const override { return exhausted(); }
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlExists(*this); }
    std::ostream& print(std::ostream& os) const override;
};

class MitlForall final : public MitlQuantifier
{
public:
    MitlForall(std::shared_ptr<Variable> variable, std::shared_ptr<MitlExpr> body, int32_t templateIndex)
        : MitlQuantifier(std::move(variable), std::move(body), templateIndex)
    {
        kind = ExpressionKind::MitlForall;
    }
    bool isTrue() const override { return exhausted(); }
    using MitlExpr::accept;
    void accept(MitlVisitor& visitor) override { visitor.visitMitlForall(*this); }
    std::ostream& print(std::ostream& os) const override;
};
