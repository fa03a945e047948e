// Nested MITL windows on runs: the Alterator's verdict on random piecewise-constant runs
// against a direct evaluation of the formula's continuous-time meaning, for random formulas
// of every shape a run can follow; and the shapes it refuses.
//
// The oracle: a run is a sequence of states (two atoms p and q, the bits of v) held over
// random durations, the last one forever. A subformula's truth can change only where a
// window's end meets a change of an operand, so between those points it is constant: the
// quantifiers of until and release are decided on those points and the midpoints between
// them. The durations are random reals, so no window end meets a change exactly and the
// open and closed ends of the windows do not matter.
#include "smc/mitl_visitors.h"

#include "model/basic_expressions.h"
#include "model/concrete_eval_context.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

using namespace smc_testing;

namespace {

constexpr double forever = std::numeric_limits<double>::infinity();

// Bit `bit` of operand, negated when `negated`.
class BitExpression : public TrivialExpression
{
public:
    std::shared_ptr<Expression> operand;
    int32_t bit;
    bool negated;

    BitExpression(std::shared_ptr<Expression> operand, int32_t bit, bool negated)
        : operand(std::move(operand)), bit(bit), negated(negated)
    {
    }
    void accept(ExpressionVisitor& visitor) override { operand->accept(visitor); }
    int32_t evaluate(EvaluationContext& context) override { return value(operand->evaluate(context)); }
    int32_t value(int32_t v) const { return (((v >> bit) & 1) != 0) != negated ? 1 : 0; }
    std::ostream& print(std::ostream& os) const override
    {
        return os << (negated ? "!" : "") << (bit == 0 ? "p" : "q");
    }
};

// States held from starts[k] on (starts[0] = 0), the last one forever.
struct StateRun
{
    std::vector<double> starts;
    std::vector<int32_t> values;

    int32_t valueAt(double t) const
    {
        const auto k = std::upper_bound(starts.begin(), starts.end(), t) - starts.begin();
        return values[static_cast<size_t>(std::max<std::ptrdiff_t>(k - 1, 0))];
    }
};

// The continuous-time meaning of a formula on a run. Until: ψ at some t' in [t + a, t + b]
// with φ on [t, t'). Release: from t + a to t + b, ψ at every point up to and including
// the first point (from t + a on) where φ holds.
class Oracle
{
public:
    explicit Oracle(const StateRun& run) : run(run) {}

    bool holds(const MitlExpr& f, double t) const
    {
        if (f.isTrue() || f.isFalse()) {
            return f.isTrue();
        }
        if (const auto* atom = dynamic_cast<const MitlAtom*>(&f)) {
            if (const auto* bit = dynamic_cast<const BitExpression*>(atom->expression.get())) {
                return bit->value(run.valueAt(t)) != 0;
            }
            return dynamic_cast<const Constant&>(*atom->expression).value != 0;
        }
        if (const auto* conj = dynamic_cast<const MitlConj*>(&f)) {
            return holds(*conj->left, t) && holds(*conj->right, t);
        }
        if (const auto* disj = dynamic_cast<const MitlDisj*>(&f)) {
            return holds(*disj->left, t) || holds(*disj->right, t);
        }
        const auto& timed = dynamic_cast<const MitlTimed&>(f);
        const bool isUntil = dynamic_cast<const MitlUntil*>(&f) != nullptr;
        const std::vector<double> points =
            samples(timed, isUntil ? t : t + timed.lower, t + timed.lower, t + timed.upper);
        bool phiSoFar = true;   // until: φ on [t, point)
        bool released = false;  // release: φ held at an earlier point of the window
        for (size_t k = 0; k < points.size(); ++k) {
            const double point = points[k];
            const bool inWindow = point >= t + timed.lower;
            if (isUntil) {
                // A midpoint stands for its open stretch: a witness there needs φ on the
                // stretch before it too.
                const bool phiHere = holds(*timed.left, point);
                const bool midpoint = k % 2 == 1;
                if (inWindow && phiSoFar && (!midpoint || phiHere) && holds(*timed.right, point)) {
                    return true;
                }
                phiSoFar = phiSoFar && phiHere;
            } else {
                if (released) {
                    return true;
                }
                if (!holds(*timed.right, point)) {
                    return false;
                }
                released = holds(*timed.left, point);
            }
        }
        return !isUntil;
    }

private:
    const StateRun& run;

    // Where the truth of f may change.
    void changes(const MitlExpr& f, std::vector<double>& out) const
    {
        if (dynamic_cast<const MitlAtom*>(&f) != nullptr) {
            out.insert(out.end(), run.starts.begin() + 1, run.starts.end());
        } else if (const auto* timed = dynamic_cast<const MitlTimed*>(&f)) {
            std::vector<double> inner;
            changes(*timed->left, inner);
            changes(*timed->right, inner);
            for (const double x : inner) {
                out.insert(out.end(), {x, x - timed->lower, x - timed->upper});
            }
        } else if (const auto* binary = dynamic_cast<const MitlBinary*>(&f)) {
            changes(*binary->left, out);
            changes(*binary->right, out);
        }
    }

    // from, opening, to, the changes of the operands between, and the midpoints between all
    // these: the points at even positions, the midpoints at odd ones.
    std::vector<double> samples(const MitlTimed& f, double from, double opening, double to) const
    {
        std::vector<double> cuts;
        changes(*f.left, cuts);
        changes(*f.right, cuts);
        std::vector<double> points{from, opening, to};
        for (const double x : cuts) {
            if (x > from && x < to) {
                points.push_back(x);
            }
        }
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        const size_t n = points.size();
        for (size_t k = 0; k + 1 < n; ++k) {
            points.push_back((points[k] + points[k + 1]) / 2);
        }
        std::sort(points.begin(), points.end());
        return points;
    }
};

class MitlNesting : public ::testing::Test
{
protected:
    RunFixture f;
    Alterator alterator;
    std::mt19937 random{20260126};

    std::shared_ptr<MitlExpr> atom(int32_t bit, bool negated)
    {
        return std::make_shared<MitlAtom>(std::make_shared<BitExpression>(f.v(), bit, negated), QORL::expression_t());
    }
    static std::shared_ptr<MitlExpr> constant(bool value)
    {
        return std::make_shared<MitlAtom>(std::make_shared<Constant>(value ? 1 : 0), QORL::expression_t());
    }
    static std::shared_ptr<MitlExpr> timed(int kind, std::shared_ptr<MitlExpr> phi, std::shared_ptr<MitlExpr> psi,
                                           double a, double b)
    {
        switch (kind) {
        case 0: return std::make_shared<MitlUntil>(std::move(phi), std::move(psi), a, b);
        case 1: return std::make_shared<MitlRelease>(std::move(phi), std::move(psi), a, b);
        case 2: return std::make_shared<MitlUntil>(constant(true), std::move(psi), a, b);      // eventually
        default: return std::make_shared<MitlRelease>(constant(false), std::move(psi), a, b);  // always
        }
    }
    // Always (G) and eventually (F) within [a, b].
    static std::shared_ptr<MitlExpr> G(std::shared_ptr<MitlExpr> e, double a, double b)
    {
        return timed(3, nullptr, std::move(e), a, b);
    }
    static std::shared_ptr<MitlExpr> F(std::shared_ptr<MitlExpr> e, double a, double b)
    {
        return timed(2, nullptr, std::move(e), a, b);
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    // A formula of `depth` nested windows at most; operands without windows are atoms or a
    // connective of two.
    std::shared_ptr<MitlExpr> formula(int depth)
    {
        if (depth == 0 || (depth == 1 && pick(4) == 0)) {
            std::shared_ptr<MitlExpr> a = atom(pick(2), pick(3) == 0);
            if (pick(3) == 0) {
                std::shared_ptr<MitlExpr> b = atom(pick(2), pick(3) == 0);
                return pick(2) == 0 ? std::static_pointer_cast<MitlExpr>(std::make_shared<MitlConj>(a, b))
                                    : std::make_shared<MitlDisj>(a, b);
            }
            return a;
        }
        if (pick(5) == 0) {
            std::shared_ptr<MitlExpr> a = formula(depth - 1);
            std::shared_ptr<MitlExpr> b = formula(pick(2) == 0 ? depth - 1 : 0);
            return pick(2) == 0 ? std::static_pointer_cast<MitlExpr>(std::make_shared<MitlConj>(a, b))
                                : std::make_shared<MitlDisj>(a, b);
        }
        const double a = pick(3);
        const double b = a + pick(3);
        // One operand nests further, the other has no window.
        const bool deepLeft = pick(3) == 0;
        std::shared_ptr<MitlExpr> phi = formula(deepLeft ? depth - 1 : 0);
        std::shared_ptr<MitlExpr> psi = formula(deepLeft ? 0 : depth - 1);
        return timed(pick(4), std::move(phi), std::move(psi), a, b);
    }

    StateRun randomRun()
    {
        StateRun run;
        const int segments = 1 + pick(6);
        double start = 0;
        for (int k = 0; k < segments; ++k) {
            run.starts.push_back(start);
            run.values.push_back(pick(4));
            start += std::uniform_real_distribution<double>(0.05, 1.6)(random);
        }
        return run;
    }

    void setState(int32_t value)
    {
        ConcreteEvalContext context(&f.state);
        f.v()->setValue(context, value);
    }

    // The monitor's verdict: each state through its delay, each change through a step of 0.
    bool monitored(std::shared_ptr<MitlExpr> formula, const StateRun& run)
    {
        const size_t n = run.values.size();
        for (size_t k = 0; k < n; ++k) {
            setState(run.values[k]);
            if (k > 0) {
                formula = alterator.alter(*formula, f.state, 0);
                if (formula->isTrue() || formula->isFalse()) {
                    break;
                }
            }
            const double d = k + 1 < n ? run.starts[k + 1] - run.starts[k] : forever;
            formula = alterator.alter(*formula, f.state, d);
            if (formula->isTrue() || formula->isFalse()) {
                break;
            }
        }
        return formula->isTrue();
    }
};

// The formula with its atoms by name (the atoms here have no source text).
std::string text(const MitlExpr& formula)
{
    std::ostringstream os;
    if (const auto* atom = dynamic_cast<const MitlAtom*>(&formula)) {
        atom->expression->print(os);
    } else if (const auto* timed = dynamic_cast<const MitlTimed*>(&formula)) {
        os << "(" << text(*timed->left) << (dynamic_cast<const MitlUntil*>(timed) != nullptr ? " U[" : " R[")
           << timed->lower << "," << timed->upper << "] " << text(*timed->right) << ")";
    } else if (const auto* conj = dynamic_cast<const MitlConj*>(&formula)) {
        os << "(" << text(*conj->left) << " && " << text(*conj->right) << ")";
    } else if (const auto* disj = dynamic_cast<const MitlDisj*>(&formula)) {
        os << "(" << text(*disj->left) << " || " << text(*disj->right) << ")";
    } else if (const auto* next = dynamic_cast<const MitlNext*>(&formula)) {
        os << "(X " << text(*next->formula) << ")";
    } else {
        formula.print(os);
    }
    return os.str();
}

TEST_F(MitlNesting, FollowableFormulasMeetTheirMeaningOnRandomRuns)
{
    int followed = 0;
    int nested = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const std::shared_ptr<MitlExpr> phi = formula(1 + pick(2));
        if (undecidableNesting(*phi) != nullptr) {
            continue;
        }
        ++followed;
        const auto* top = dynamic_cast<const MitlTimed*>(phi.get());
        nested += top != nullptr && dynamic_cast<const MitlTimed*>(top->right.get()) != nullptr ? 1 : 0;
        const StateRun run = randomRun();
        std::ostringstream shown;
        for (size_t k = 0; k < run.values.size(); ++k) {
            shown << " " << run.starts[k] << ":" << run.values[k];
        }
        ASSERT_EQ(monitored(phi, run), Oracle(run).holds(*phi, 0)) << text(*phi) << " on" << shown.str();
    }
    // The shapes the generator makes are mostly followable, nested ones among them.
    EXPECT_GT(followed, 10000);
    EXPECT_GT(nested, 3000);
}

// Two untils or two releases over the same operands, joined by a connective, are merged into
// one where their windows allow it; the merged formula keeps the meaning of the pair.
TEST_F(MitlNesting, WindowsOverTheSameOperandsMergeWithoutChangingTheMeaning)
{
    int merged = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        std::shared_ptr<MitlExpr> phi = formula(0);
        std::shared_ptr<MitlExpr> psi = pick(2) == 0 ? formula(0) : formula(1);
        if (pick(3) == 0) {
            phi = constant(pick(2) == 0);
        }
        const int kind = pick(2);
        const auto window = [this, kind, &phi, &psi] {
            const double a = pick(4);
            return timed(kind, phi, psi, a, a + pick(4));
        };
        const std::shared_ptr<MitlExpr> x = window();
        const std::shared_ptr<MitlExpr> y = window();
        const std::shared_ptr<MitlExpr> both =
            pick(2) == 0 ? std::static_pointer_cast<MitlExpr>(std::make_shared<MitlConj>(x, y))
                         : std::make_shared<MitlDisj>(x, y);
        if (undecidableNesting(*both) != nullptr) {
            continue;
        }
        const StateRun run = randomRun();
        const std::shared_ptr<MitlExpr> first = alterator.alter(*both, f.state, 0);
        merged += dynamic_cast<const MitlTimed*>(first.get()) != nullptr ? 1 : 0;
        ASSERT_EQ(monitored(both, run), Oracle(run).holds(*both, 0)) << text(*both);
    }
    EXPECT_GT(merged, 400);
}

TEST_F(MitlNesting, TheClosedFormsOfOneJumpAreMet)
{
    // A until T, B after it: the formula holds exactly when T is on the stated side of its
    // threshold (the meaning worked out by hand), tried on both sides.
    const auto A = atom(0, true);
    const auto B = atom(0, false);
    const struct
    {
        std::shared_ptr<MitlExpr> formula;
        double threshold;
        bool holdsAbove;  // true: holds when T > threshold
    } cases[] = {
        {G(G(A, 0, 1), 0, 1), 2, true},           {G(G(A, 0, 1), 0, 2), 3, true},
        {F(F(B, 0, 1), 2, 3), 4, false},          {F(G(A, 0, 1), 0, 1), 1, true},
        {F(G(B, 0, 1), 0, 1), 1, false},          {G(F(B, 0, 1), 0, 1), 1, false},
        {G(F(B, 1, 2), 1, 2), 3, false},          {F(G(A, 1, 2), 1, 2), 3, true},
        {G(G(A, 1, 2), 1, 2), 4, true},           {timed(1, B, F(B, 0, 1), 0, 3), 1, false},
        {timed(1, G(A, 0, 1), A, 0, 3), 1, true}, {timed(0, F(B, 0, 1), B, 0, 3), 1, false},
    };
    for (const auto& c : cases) {
        for (const double offset : {-0.3, 0.3}) {
            const double jump = c.threshold + offset;
            const StateRun run{{0, jump}, {0, 1}};
            EXPECT_EQ(monitored(c.formula, run), (offset > 0) == c.holdsAbove) << text(*c.formula) << " T=" << jump;
        }
    }
}

TEST_F(MitlNesting, ShapesARunCannotFollowAreFoundAndTheOthersAreNot)
{
    const auto p = atom(0, false);
    const auto q = atom(1, false);
    const auto conj = [](auto l, auto r) { return std::make_shared<MitlConj>(std::move(l), std::move(r)); };
    const auto disj = [](auto l, auto r) { return std::make_shared<MitlDisj>(std::move(l), std::move(r)); };
    const auto deep = G(F(G(p, 0, 1), 0, 1), 0, 1);
    const auto deeper = F(deep, 0, 1);
    const auto both = timed(0, G(p, 0, 1), F(q, 0, 1), 0, 2);
    const auto orUnderAlways = G(disj(F(p, 0, 1), G(q, 0, 1)), 0, 1);
    const auto andUnderEventually = F(conj(F(p, 0, 1), G(q, 0, 1)), 0, 1);
    const struct
    {
        std::shared_ptr<MitlExpr> formula;
        const MitlExpr* found;  // null: followable
    } cases[] = {
        {deep, deep.get()},
        {deeper, deeper.get()},
        {both, both.get()},
        {orUnderAlways, orUnderAlways.get()},
        {andUnderEventually, andUnderEventually.get()},
        {conj(p, std::make_shared<MitlNext>(both)), both.get()},
        {G(conj(F(p, 0, 1), G(q, 0, 1)), 0, 1), nullptr},
        {F(disj(F(p, 0, 1), G(q, 1, 2)), 0, 1), nullptr},
        {G(disj(p, F(q, 1, 2)), 0, 3), nullptr},
        {timed(0, p, G(q, 1, 2), 1, 3), nullptr},
        {G(std::make_shared<MitlNext>(G(F(q, 0, 1), 0, 1)), 0, 1), nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(undecidableNesting(*c.formula), c.found) << text(*c.formula);
    }
}

}  // namespace
