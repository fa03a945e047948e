// Progressing MITL formulas through a state and a delay, and measuring them: the unfolding
// of until and release with their shifted windows, next consumed without evaluation,
// folding of decided operands with shared subformulas, expanded quantifiers edited in place,
// and the depth and terminal counts.
#include "smc/mitl_visitors.h"

#include "base/float_step.h"
#include "model/basic_expressions.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using namespace smc_testing;

namespace {

// Appends its name to a log at each evaluation and answers a fixed value.
class LoggingAtom : public TrivialExpression
{
public:
    std::vector<std::string>* log;
    std::string name;
    int32_t value;

    LoggingAtom(std::vector<std::string>* log, std::string name, int32_t value)
        : log(log), name(std::move(name)), value(value)
    {
    }
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext&) override
    {
        log->push_back(name);
        return value;
    }
    std::ostream& print(std::ostream& os) const override { return os << name; }
};

// Same verdict, or the same kind over the same operand objects (timed nodes: same window).
bool sameFormula(const MitlExpr& x, const MitlExpr& y)
{
    if (x.isTrue() || y.isTrue()) {
        return x.isTrue() && y.isTrue();
    }
    if (x.isFalse() || y.isFalse()) {
        return x.isFalse() && y.isFalse();
    }
    if (typeid(x) != typeid(y)) {
        return false;
    }
    if (const auto* timed = dynamic_cast<const MitlTimed*>(&x)) {
        const auto& other = dynamic_cast<const MitlTimed&>(y);
        return timed->left == other.left && timed->right == other.right && timed->lower == other.lower &&
               timed->upper == other.upper;
    }
    if (const auto* binary = dynamic_cast<const MitlBinary*>(&x)) {
        const auto& other = dynamic_cast<const MitlBinary&>(y);
        return sameFormula(*binary->left, *other.left) && sameFormula(*binary->right, *other.right);
    }
    return &x == &y;
}

class ThrowingExpression : public TrivialExpression
{
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext&) override { throw std::runtime_error("division by zero"); }
    std::ostream& print(std::ostream& os) const override { return os << "1/0"; }
};

enum Outcome { IS_TRUE, IS_FALSE, SHIFTED };

// φ op[a;b] ψ altered after a delay d with φ and ψ the given constants; SHIFTED expects the
// same kind of node over the same φ and ψ objects with the given window.
struct TimedCase
{
    double a, b, d;
    bool phi, psi;
    Outcome outcome;
    double lower, upper;
};

class MitlVisitorsTest : public ::testing::Test
{
protected:
    RunFixture f;
    Alterator alterator;
    DepthCalculator depth;
    TermCalculator terms;

    static std::shared_ptr<MitlExpr> atom(std::shared_ptr<Expression> e)
    {
        return std::make_shared<MitlAtom>(std::move(e), QORL::expression_t());
    }
    static std::shared_ptr<MitlExpr> constant(bool value) { return atom(std::make_shared<Constant>(value ? 1 : 0)); }
    static std::shared_ptr<MitlUntil> until(std::shared_ptr<MitlExpr> phi, std::shared_ptr<MitlExpr> psi, double a,
                                            double b)
    {
        return std::make_shared<MitlUntil>(std::move(phi), std::move(psi), a, b);
    }
    std::shared_ptr<MitlExpr> alter(const std::shared_ptr<MitlExpr>& e, double d)
    {
        return alterator.alter(*e, f.state, d);
    }
    template <typename Node>
    void checkTimed(const TimedCase& c)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " d=" << c.d << " " << c.phi << c.psi);
        auto phi = constant(c.phi);
        auto psi = constant(c.psi);
        const std::shared_ptr<MitlExpr> result = alter(std::make_shared<Node>(phi, psi, c.a, c.b), c.d);
        switch (c.outcome) {
        case IS_TRUE: EXPECT_TRUE(result->isTrue()); break;
        case IS_FALSE: EXPECT_TRUE(result->isFalse()); break;
        case SHIFTED: {
            auto* node = dynamic_cast<Node*>(result.get());
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->lower, c.lower);
            EXPECT_EQ(node->upper, c.upper);
            EXPECT_EQ(node->left, phi);
            EXPECT_EQ(node->right, psi);
        }
        }
    }
    // An exists over slots 1, 2 and 3 of the hand-built system, bound through v.
    std::shared_ptr<MitlExists> expandedExists(std::vector<std::shared_ptr<MitlExpr>> instances)
    {
        auto node = std::make_shared<MitlExists>(f.v(), constant(true), 0);
        int32_t slot = 1;
        for (auto& instance : instances) {
            node->addInstance(slot++, std::move(instance));
        }
        return node;
    }
};

// The state holds over the whole delay: a window that opens inside it ([3, 5] in a delay of 4
// or 6) is judged there, with φ holding up to its opening; one that opens at or after the
// delay's end only asks φ of the state.
TEST_F(MitlVisitorsTest, UntilJudgesTheWindowOverTheDelayTheStateHolds)
{
    const TimedCase cases[] = {
        {0, 5, 2, true, true, IS_TRUE, 0, 0},    {0, 5, 2, false, true, IS_TRUE, 0, 0},
        {0, 5, 2, true, false, SHIFTED, 0, 3},   {0, 5, 2, false, false, IS_FALSE, 0, 0},
        {3, 5, 4, true, false, SHIFTED, 0, 1},   {3, 5, 4, true, true, IS_TRUE, 0, 0},
        {3, 5, 4, false, false, IS_FALSE, 0, 0}, {3, 5, 1, true, true, SHIFTED, 2, 4},
        {3, 5, 3, true, true, SHIFTED, 0, 2},    {3, 5, 4, false, true, IS_FALSE, 0, 0},
        {3, 5, 6, true, true, IS_TRUE, 0, 0},    {3, 5, 6, true, false, IS_FALSE, 0, 0},
        {3, 5, 6, false, true, IS_FALSE, 0, 0},  {3, 5, 6, false, false, IS_FALSE, 0, 0},
        {0, 5, 6, true, false, IS_FALSE, 0, 0},  {0, 5, 6, false, true, IS_TRUE, 0, 0},
        {0, 5, 5, true, false, SHIFTED, 0, 0},   {0, 0, 0, false, true, IS_TRUE, 0, 0},
    };
    for (const TimedCase& c : cases) {
        checkTimed<MitlUntil>(c);
    }
}

TEST_F(MitlVisitorsTest, UntilWithAnUndecidedOperandKeepsTheFoldedUnfolding)
{
    // φ = X p: its rewrite p stays, so the unfolding is ψ' ∨ (p ∧ U').
    auto p = until(constant(true), constant(false), 0, 9);
    auto phi = std::make_shared<MitlNext>(p);
    auto u = until(phi, constant(false), 0, 5);
    const std::shared_ptr<MitlExpr> result = alter(u, 2);
    auto* conj = dynamic_cast<MitlConj*>(result.get());
    ASSERT_NE(conj, nullptr);
    EXPECT_EQ(conj->left, p);
    auto* shifted = dynamic_cast<MitlUntil*>(conj->right.get());
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(shifted->left, phi);
    EXPECT_EQ(shifted->upper, 3);
}

// ψ must hold over the part of the window that the delay covers: all of it when the window
// ends inside the delay, from its opening on when it opens inside it.
TEST_F(MitlVisitorsTest, ReleaseAsksPsiOverThePartOfTheWindowTheDelayCovers)
{
    const TimedCase cases[] = {
        {3, 5, 6, false, true, IS_TRUE, 0, 0},   {3, 5, 6, true, false, IS_FALSE, 0, 0},
        {0, 5, 2, true, true, IS_TRUE, 0, 0},    {0, 5, 2, false, true, SHIFTED, 0, 3},
        {0, 5, 2, true, false, IS_FALSE, 0, 0},  {0, 5, 6, false, true, IS_TRUE, 0, 0},
        {3, 5, 1, false, false, SHIFTED, 2, 4},  {3, 5, 3, false, false, SHIFTED, 0, 2},
        {3, 5, 5, false, false, IS_FALSE, 0, 0}, {3, 5, 4, false, true, SHIFTED, 0, 1},
        {3, 5, 4, true, true, IS_TRUE, 0, 0},
    };
    for (const TimedCase& c : cases) {
        checkTimed<MitlRelease>(c);
    }
}

// The unfoldings are folded without being built: the results and the order in which atoms
// are evaluated must be those of rewriting the built formulas ψ ∨ (φ ∧ X U') and
// ψ ∧ (φ ∨ X R'), for decided and pending operands alike.
TEST_F(MitlVisitorsTest, UnfoldingMatchesRewritingTheBuiltFormula)
{
    std::vector<std::string> log;
    const auto operands = [&](const char* name) {
        auto pending = std::make_shared<MitlNext>(until(constant(true), constant(false), 0, 9));
        return std::vector<std::shared_ptr<MitlExpr>>{atom(std::make_shared<LoggingAtom>(&log, name, 1)),
                                                      atom(std::make_shared<LoggingAtom>(&log, name, 0)), pending};
    };
    for (const std::shared_ptr<MitlExpr>& phi : operands("phi")) {
        for (const std::shared_ptr<MitlExpr>& psi : operands("psi")) {
            for (const double a : {0.0, 3.0}) {
                for (const double d : {0.0, 2.0, 4.0, 6.0}) {
                    SCOPED_TRACE(testing::Message() << "a=" << a << " d=" << d);
                    const double lower = std::max(a - d, 0.0);
                    // The window meets the delay the state holds over.
                    const bool open = a <= 0 || a < d;
                    for (const bool isUntil : {true, false}) {
                        std::shared_ptr<MitlExpr> formula;
                        std::shared_ptr<MitlExpr> built;
                        if (isUntil) {
                            formula = until(phi, psi, a, 5);
                            auto shifted = std::make_shared<MitlNext>(until(phi, psi, lower, 5 - d));
                            if (5 - d < 0) {
                                built = a <= 0 ? psi : std::make_shared<MitlConj>(phi, psi);
                            } else if (open && a <= 0) {
                                built = std::make_shared<MitlDisj>(psi, std::make_shared<MitlConj>(phi, shifted));
                            } else if (open) {
                                built = std::make_shared<MitlConj>(phi, std::make_shared<MitlDisj>(psi, shifted));
                            } else {
                                built = std::make_shared<MitlConj>(phi, shifted);
                            }
                        } else {
                            formula = std::make_shared<MitlRelease>(phi, psi, a, 5);
                            auto shifted =
                                std::make_shared<MitlNext>(std::make_shared<MitlRelease>(phi, psi, lower, 5 - d));
                            built = 5 < d  ? psi
                                    : open ? std::make_shared<MitlConj>(psi, std::make_shared<MitlDisj>(phi, shifted))
                                           : std::static_pointer_cast<MitlExpr>(shifted);
                        }
                        log.clear();
                        const std::shared_ptr<MitlExpr> unfolded = alter(formula, d);
                        const std::vector<std::string> order = log;
                        log.clear();
                        const std::shared_ptr<MitlExpr> expected = alter(built, 0);
                        EXPECT_EQ(order, log) << (isUntil ? "until" : "release");
                        EXPECT_TRUE(sameFormula(*unfolded, *expected)) << (isUntil ? "until" : "release");
                    }
                }
            }
        }
    }
}

// The first change of an atom over x (rate 1, from x = 1) inside a delay of 10: x >= 4 starts
// to hold after 3, x <= 2 stops after 1, each cut just past the moment; an atom without
// clocks, one under next, and a change after the delay leave the delay whole.
TEST_F(MitlVisitorsTest, AnAtomChangesWhereItsClockConstraintsStartOrStopToHold)
{
    AtomChangeFinder finder;
    f.x() = 1;
    const auto first = [&](const std::shared_ptr<MitlExpr>& formula, double limit) {
        return finder.firstChange(*formula, f.state, f.rates, limit);
    };
    const auto reaches = atom(f.xAtLeast(4));
    const auto leaves = atom(f.xBound(2, false));
    EXPECT_EQ(first(reaches, 10), base::stepUp(3, 2e-6));
    EXPECT_EQ(first(leaves, 10), base::stepUp(1, 2e-6));
    EXPECT_EQ(first(until(reaches, leaves, 0, 9), 10), base::stepUp(1, 2e-6));
    EXPECT_EQ(first(std::make_shared<MitlNext>(leaves), 10), 10);
    EXPECT_EQ(first(constant(true), 10), 10);
    EXPECT_EQ(first(reaches, 2), 2);
    EXPECT_EQ(f.x(), 1);
    EXPECT_TRUE(AtomChangeFinder::readsClocks(*std::make_shared<MitlNext>(leaves), *f.h.system));
    EXPECT_FALSE(AtomChangeFinder::readsClocks(*constant(true), *f.h.system));
}

TEST_F(MitlVisitorsTest, NextYieldsItsOperandUnevaluated)
{
    auto counting = f.vEquals(0);
    auto p = atom(counting);
    auto next = std::make_shared<MitlNext>(p);
    const std::shared_ptr<MitlExpr> once = alter(next, 1);
    EXPECT_EQ(once, p);
    EXPECT_EQ(counting->evaluations, 0);
    EXPECT_TRUE(alter(once, 0)->isTrue());
    EXPECT_EQ(counting->evaluations, 1);
}

TEST_F(MitlVisitorsTest, ConnectivesRewriteBothOperandsLeftFirstThenFold)
{
    // Both operands are evaluated even when the left one decides.
    auto left = f.vEquals(1);
    auto right = f.vEquals(0);
    EXPECT_TRUE(alter(std::make_shared<MitlConj>(atom(left), atom(right)), 0)->isFalse());
    EXPECT_TRUE(alter(std::make_shared<MitlDisj>(atom(right), atom(left)), 0)->isTrue());
    EXPECT_EQ(left->evaluations, 2);
    EXPECT_EQ(right->evaluations, 2);

    auto open = until(constant(true), constant(false), 0, 9);
    auto next = std::make_shared<MitlNext>(open);
    EXPECT_EQ(alter(std::make_shared<MitlConj>(constant(true), next), 0), open);
    EXPECT_EQ(alter(std::make_shared<MitlConj>(next, constant(true)), 0), open);
    EXPECT_EQ(alter(std::make_shared<MitlDisj>(constant(false), next), 0), open);
    EXPECT_EQ(alter(std::make_shared<MitlDisj>(next, constant(false)), 0), open);
    EXPECT_TRUE(alter(std::make_shared<MitlConj>(constant(true), constant(true)), 0)->isTrue());
    EXPECT_TRUE(alter(std::make_shared<MitlDisj>(constant(false), constant(false)), 0)->isFalse());

    auto other = until(constant(true), constant(false), 0, 7);
    const std::shared_ptr<MitlExpr> both =
        alter(std::make_shared<MitlDisj>(next, std::make_shared<MitlNext>(other)), 0);
    auto* disj = dynamic_cast<MitlDisj*>(both.get());
    ASSERT_NE(disj, nullptr);
    EXPECT_EQ(disj->left, open);
    EXPECT_EQ(disj->right, other);
}

TEST_F(MitlVisitorsTest, ExpandedExistsEditsItsInstancesInPlaceAndReturnsItself)
{
    // Instance k holds while v == its slot: the binding reaches the instance's atoms.
    auto pending = until(constant(true), constant(false), 0, 9);
    auto exists = expandedExists({atom(f.vEquals(7)), pending, constant(false)});
    const std::shared_ptr<MitlExpr> conj = std::make_shared<MitlConj>(exists, exists);
    // An unchanged conjunction comes back as itself.
    const std::shared_ptr<MitlExpr> result = alter(conj, 2);
    EXPECT_EQ(result, conj);
    ASSERT_EQ(exists->instances.size(), 1u);
    EXPECT_EQ(exists->processes, (std::vector<int32_t>{2}));
    auto* shifted = dynamic_cast<MitlUntil*>(exists->instances[0].get());
    ASSERT_NE(shifted, nullptr);
    // Two visits through the shared node: 9 - 2 - 2.
    EXPECT_EQ(shifted->upper, 5);

    auto decided = expandedExists({constant(false), atom(f.vEquals(2)), pending});
    EXPECT_TRUE(alter(decided, 0)->isTrue());

    auto emptied = expandedExists({constant(false), constant(false)});
    const std::shared_ptr<MitlExpr> none = alter(emptied, 0);
    EXPECT_EQ(none, emptied);
    EXPECT_TRUE(none->isFalse());
    EXPECT_TRUE(emptied->processes.empty());
}

TEST_F(MitlVisitorsTest, ExpandedForallDropsTrueInstancesAndFailsOnAFalseOne)
{
    auto forall = std::make_shared<MitlForall>(f.v(), constant(true), 0);
    forall->addInstance(1, atom(f.vEquals(1)));
    forall->addInstance(2, until(constant(true), constant(false), 0, 9));
    EXPECT_EQ(alter(forall, 1), forall);
    EXPECT_EQ(forall->processes, (std::vector<int32_t>{2}));
    forall->addInstance(3, atom(f.vEquals(4)));
    EXPECT_TRUE(alter(forall, 1)->isFalse());

    auto all = std::make_shared<MitlForall>(f.v(), constant(true), 0);
    all->addInstance(1, constant(true));
    EXPECT_TRUE(alter(all, 0)->isTrue());
}

TEST_F(MitlVisitorsTest, AtomErrorsPropagate)
{
    auto failing = std::make_shared<MitlConj>(constant(false), atom(std::make_shared<ThrowingExpression>()));
    EXPECT_THROW(alter(failing, 0), std::runtime_error);
}

TEST_F(MitlVisitorsTest, DepthAndTermsOfFormulas)
{
    auto p = constant(true);
    auto formula = std::make_shared<MitlConj>(until(p, p, 0, 1), std::make_shared<MitlNext>(p));
    EXPECT_EQ(depth.depth(*formula), 3);
    EXPECT_EQ(terms.terms(*formula), 3);

    auto three = expandedExists({constant(true), constant(false), constant(true)});
    EXPECT_EQ(depth.depth(*three), 4);
    EXPECT_EQ(terms.terms(*three), 3);
    // A deep first instance outweighs the chaining of the later ones.
    auto deepFirst = expandedExists({formula, constant(true)});
    EXPECT_EQ(depth.depth(*deepFirst), 4);
    EXPECT_EQ(terms.terms(*deepFirst), 4);

    auto emptyExists = expandedExists({});
    emptyExists->expanded = true;
    EXPECT_EQ(depth.depth(*emptyExists), 1);
    EXPECT_EQ(terms.terms(*emptyExists), 0);
    // An unexpanded quantifier measures its body.
    auto unexpanded = std::make_shared<MitlForall>(f.v(), formula, 0);
    EXPECT_EQ(depth.depth(*unexpanded), 3);
    EXPECT_EQ(terms.terms(*unexpanded), 3);
    // The operand of next counts for terms, not for depth.
    auto next = std::make_shared<MitlNext>(formula);
    EXPECT_EQ(depth.depth(*next), 1);
    EXPECT_EQ(terms.terms(*next), 3);
}

}  // namespace
