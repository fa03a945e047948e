// The visitors of the MITL monitor. Alterator progresses a formula through one state and
// the delay that follows it (a transition is a delay of 0), over which the state holds:
// atoms are decided on the state,
// next operators are consumed, until and release unfold once and shift their windows, and
// decided operands fold away at once so that formulas stay small. Unchanged subformulas are
// shared, never copied. AtomChangeFinder finds where an atom over clocks changes inside a
// delay, so that the monitor can cut the delay there and the atoms keep their values over
// each piece. DepthCalculator and TermCalculator measure a formula for the checker's
// statistics. Each visitor keeps its result in a member that every visit overwrites.
#pragma once

#include "model/mitl_expressions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConcreteState;
class System;

// What the two measures share: binary nodes combine their operands, atoms and constants
// count 1, an unexpanded quantifier measures its body.
class MitlMeasure : public MitlVisitor
{
public:
    // The measure of the last visited formula.
    int32_t value = 0;

    void visitMitlConj(MitlConj& e) override { binary(e); }
    void visitMitlDisj(MitlDisj& e) override { binary(e); }
    void visitMitlUntil(MitlUntil& e) override { binary(e); }
    void visitMitlRelease(MitlRelease& e) override { binary(e); }
    void visitMitlAtom(MitlAtom&) override { value = 1; }
    void visitMitlTrue(MitlTrue&) override { value = 1; }
    void visitMitlFalse(MitlFalse&) override { value = 1; }
    void visitMitlExists(MitlExists& e) override { quantifier(e); }
    void visitMitlForall(MitlForall& e) override { quantifier(e); }

protected:
    int32_t measure(MitlExpr& formula)
    {
        formula.accept(*this);
        return value;
    }
    virtual void binary(MitlBinary& e) = 0;
    virtual void expanded(MitlQuantifier& e) = 0;

private:
    void quantifier(MitlQuantifier& e)
    {
        if (e.expanded) {
            expanded(e);
        } else {
            e.body->accept(*this);
        }
    }
};

class DepthCalculator : public MitlMeasure
{
public:
    int32_t depth(MitlExpr& formula) { return measure(formula); }

    // The operand of next is not looked at.
    void visitMitlNext(MitlNext&) override { value = 1; }

private:
    void binary(MitlBinary& e) override;
    // The instances count as if chained by binary connectives, the k-th one k levels deeper.
    void expanded(MitlQuantifier& e) override;
};

class TermCalculator : public MitlMeasure
{
public:
    int32_t terms(MitlExpr& formula) { return measure(formula); }

    void visitMitlNext(MitlNext& e) override { e.formula->accept(*this); }

private:
    void binary(MitlBinary& e) override;
    void expanded(MitlQuantifier& e) override;
};

// Alterator progresses a formula through stretches of constant state. An until or release
// whose operand has a time window of its own asks that operand at every (or some) point of
// the stretch, and each point looks past the stretch's end by a different amount: the
// operand's window is carried into the following steps, shifted into the future or
// nested under a window of the points it stands for. A step of no time leaves such an
// until or release to the stretch that follows from the same instant. This is exact when
// such an operand is a boolean combination of untils and releases over operands without
// windows, and at most one side of an until or release has windows; a disjunction under a
// window that must hold at every point, or a conjunction under one that must hold at some
// point, may have one side with windows only. undecidableNesting finds a formula outside
// these shapes. Untils (releases) over the same operands joined by a connective merge where
// their windows allow (contained windows, always or eventually over meeting windows), so
// that the windows carried from step to step do not pile up.
class Alterator : public MitlVisitor
{
public:
    // Not owned; valid during alter.
    ConcreteState* state = nullptr;
    double delay = 0.0;
    std::shared_ptr<MitlExpr> result;

    // The formula that remains to hold once `state` has been seen and `delay` has passed.
    // Errors of evaluating atoms propagate.
    std::shared_ptr<MitlExpr> alter(MitlExpr& formula, ConcreteState& at, double d);

    void visitMitlConj(MitlConj& e) override;
    void visitMitlDisj(MitlDisj& e) override;
    void visitMitlUntil(MitlUntil& e) override;
    void visitMitlRelease(MitlRelease& e) override;
    void visitMitlAtom(MitlAtom& e) override;
    void visitMitlNext(MitlNext& e) override;
    void visitMitlTrue(MitlTrue& e) override;
    void visitMitlFalse(MitlFalse& e) override;
    void visitMitlExists(MitlExists& e) override;
    void visitMitlForall(MitlForall& e) override;

private:
    std::shared_ptr<MitlExpr> rewrite(MitlExpr& formula)
    {
        formula.accept(*this);
        return std::move(result);
    }
    // An until or release with an operand that has windows, over a delay that is not 0.
    void untilOverStretch(MitlUntil& e);
    void releaseOverStretch(MitlRelease& e);
    // What remains at the end of the delay of formula asked at every point (all) or at some
    // point that lies u in [u0, u1] before that end, the state having held over those u.
    std::shared_ptr<MitlExpr> overStretch(MitlExpr& formula, bool all, double u0, double u1);
    // The same for an until or release over operands without windows.
    std::shared_ptr<MitlExpr> windowOverStretch(MitlTimed& e, bool isUntil, bool all, double u0, double u1);
    // e from its window's opening on: e's kind over e's operands with the window [0, length].
    // One node per e, so that windows over it carried from step to step can merge.
    std::shared_ptr<MitlExpr> fromOpening(MitlTimed& e, double length);

    // The left operands of the always and eventually made above; shared for the same reason.
    std::shared_ptr<MitlExpr> trueNode = std::make_shared<MitlTrue>();
    std::shared_ptr<MitlExpr> falseNode = std::make_shared<MitlFalse>();
    // fromOpening's nodes, by the node they open (kept alive, so that its address is its own).
    std::vector<std::pair<std::shared_ptr<MitlTimed>, std::shared_ptr<MitlExpr>>> opened;
    template <typename Quantifier, bool IsExists>
    void expand(Quantifier& e);
    template <bool IsExists>
    void progressInstances(MitlQuantifier& e);
};

// The first until or release (in a depth-first walk) whose operands with windows the
// Alterator cannot follow exactly on a run; null when there is none.
const MitlExpr* undecidableNesting(const MitlExpr& formula);

// The formula as a query writes it: "(<>[a,b] ψ)" and "([][a,b] ψ)" for eventually and
// always, "(φ U[a,b] ψ)", "(φ R[a,b] ψ)", "(X φ)", "(φ && ψ)", "(φ || ψ)", atoms as their text.
std::string queryText(const MitlExpr& formula);

// Where, inside a delay, an atom of a formula first changes its value as its clocks move:
// the moment a delay context finds for the atom's clock constraints (the lower end when
// they hold only later, the upper end when they hold now), taken just past it. Atoms under
// a next operator are not looked at: the next rewrite does not evaluate them.
class AtomChangeFinder : public MitlVisitor
{
public:
    // Whether some atom of formula (under next operators and quantifiers too) reads clocks.
    static bool readsClocks(MitlExpr& formula, const System& system);

    // The first change within (0, limit), or limit when there is none. state is only read,
    // apart from the quantifiers' bound variables, which the next rewrite binds again.
    double firstChange(MitlExpr& formula, ConcreteState& at, const std::vector<double>& clockRates, double limit);

    void visitMitlConj(MitlConj& e) override { binary(e); }
    void visitMitlDisj(MitlDisj& e) override { binary(e); }
    void visitMitlUntil(MitlUntil& e) override { binary(e); }
    void visitMitlRelease(MitlRelease& e) override { binary(e); }
    void visitMitlAtom(MitlAtom& e) override;
    void visitMitlNext(MitlNext&) override {}
    void visitMitlTrue(MitlTrue&) override {}
    void visitMitlFalse(MitlFalse&) override {}
    void visitMitlExists(MitlExists& e) override { quantifier(e); }
    void visitMitlForall(MitlForall& e) override { quantifier(e); }

private:
    ConcreteState* state = nullptr;
    const std::vector<double>* rates = nullptr;
    double earliest = 0.0;

    void binary(MitlBinary& e)
    {
        e.left->accept(*this);
        e.right->accept(*this);
    }
    void quantifier(MitlQuantifier& e);
};
