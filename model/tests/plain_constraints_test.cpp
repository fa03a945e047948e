// Plain constraints: which compiled guards and invariants are plain, and, differentially,
// that applying the precompiled constraints leaves the same federation (members, bounds and
// member order) and the same verdict as evaluating the expressions, on random zones and
// random plain guards applied in sequence as the successor and delay stages do.
#include "model/plain_constraints.h"

#include "model/tests/clock_testing.h"

#include "model/symbolic_eval_context.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace plain_constraints_test {
namespace {

using model_testing::clockExpr;
using model_testing::constant;
using model_testing::le;
using model_testing::lt;
using model_testing::StateHandle;
using model_testing::SymbolicFixture;
using model_testing::term;

constexpr uint32_t X = SymbolicFixture::X;
constexpr uint32_t Y = SymbolicFixture::Y;

TEST(PlainConstraints, PlainAreConjunctionsOfConstantClockConstraints)
{
    SymbolicFixture f;
    const std::shared_ptr<Expression> xAtMost5 = clockExpr({term(X, 0, 5, false)});
    const std::shared_ptr<Expression> yAbove2 = clockExpr({term(0, Y, -2, true)});
    // A bound read from the variable v: evaluated on every successor.
    const std::shared_ptr<Expression> xBelowV = std::make_shared<ClockExpr>(std::vector{ClockConstraint(
        constant(X), constant(0), f.h.system->sharedVariableAt(f.h.v->index), true, {{X, X}}, {}, {0, 10}, {})});
    struct Case
    {
        std::string name;
        std::shared_ptr<Expression> expression;
        bool plain;
        std::vector<dbm::clock_constraint_t> constraints;
    };
    const std::vector<Case> cases = {
        {"no expression", nullptr, false, {}},
        {"true", constant(1), true, {}},
        {"another non-zero constant", constant(7), true, {}},
        {"false", constant(0), false, {}},
        {"one constraint", xAtMost5, true, {le(X, 0, 5)}},
        {"a strict lower bound", yAbove2, true, {lt(0, Y, -2)}},
        {"several terms", clockExpr({term(X, Y, 3, false), term(0, X, -1, true)}), true, {le(X, Y, 3), lt(0, X, -1)}},
        {"the compiled invariant form 1 && c", std::make_shared<AndExpr>(constant(1), xAtMost5), true, {le(X, 0, 5)}},
        {"a conjunction of two", std::make_shared<AndExpr>(xAtMost5, yAbove2), true, {le(X, 0, 5), lt(0, Y, -2)}},
        {"a conjunction with false", std::make_shared<AndExpr>(xAtMost5, constant(0)), false, {}},
        {"a variable bound", xBelowV, false, {}},
        {"a plain part beside a variable bound", std::make_shared<AndExpr>(xAtMost5, xBelowV), false, {}},
        {"a disjunction", std::make_shared<OrExpr>(xAtMost5, yAbove2), false, {}},
        {"a double bound",
         std::make_shared<DoubleClockExpr>(constant(X), constant(0), constant(1), false, false),
         false,
         {}},
        {"no terms", std::make_shared<ClockExpr>(std::vector<ClockConstraint>{}), false, {}},
    };
    for (const Case& c : cases) {
        const PlainConstraints plain = PlainConstraints::of(c.expression.get());
        EXPECT_EQ(plain.plain, c.plain) << c.name;
        ASSERT_EQ(plain.constraints.size(), c.constraints.size()) << c.name;
        for (size_t k = 0; k < c.constraints.size(); ++k) {
            EXPECT_EQ(plain.constraints[k].i, c.constraints[k].i) << c.name;
            EXPECT_EQ(plain.constraints[k].j, c.constraints[k].j) << c.name;
            EXPECT_EQ(plain.constraints[k].value, c.constraints[k].value) << c.name;
        }
    }
}

// Random zones over the fixture's four clocks and random plain guards.
class RandomCase
{
public:
    explicit RandomCase(uint32_t seed) : random(seed) {}

    int32_t between(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); }

    // One to three members (none empty), appended without inclusion checks.
    dbm::fed_t federation(uint32_t dim)
    {
        dbm::fed_t result(dim);
        const int32_t members = between(1, 3);
        for (int32_t m = 0; m < members; ++m) {
            dbm::fed_t member(dim);
            member.setInit();
            const int32_t constraints = between(0, 5);
            for (int32_t c = 0; c < constraints; ++c) {
                dbm::fed_t cut = member;
                const auto [i, j] = clockPair(dim);
                if (cut.constrain(i, j, rawBound())) {
                    member = cut;
                }
            }
            result.moveAppendAfter(member);
        }
        return result;
    }

    // A conjunction tree of ClockExprs and true constants, plain by construction.
    std::shared_ptr<Expression> guard(uint32_t dim, int depth = 0)
    {
        const int32_t kind = between(0, depth < 2 ? 9 : 7);
        if (kind == 0) {
            return constant(1);
        }
        if (kind >= 8) {
            return std::make_shared<AndExpr>(guard(dim, depth + 1), guard(dim, depth + 1));
        }
        std::vector<ClockConstraint> terms;
        const int32_t count = between(1, 3);
        for (int32_t t = 0; t < count; ++t) {
            const auto [i, j] = clockPair(dim);
            terms.push_back(term(static_cast<int32_t>(i), static_cast<int32_t>(j), between(-6, 8), between(0, 1) == 1));
        }
        return std::make_shared<ClockExpr>(terms);
    }

private:
    std::mt19937 random;

    std::pair<uint32_t, uint32_t> clockPair(uint32_t dim)
    {
        const auto i = static_cast<uint32_t>(between(0, static_cast<int32_t>(dim) - 1));
        auto j = static_cast<uint32_t>(between(0, static_cast<int32_t>(dim) - 2));
        return {i, j >= i ? j + 1 : j};
    }

    dbm::raw_bound_t rawBound()
    {
        const int32_t c = between(-6, 8);
        return between(0, 1) == 1 ? dbm::boundLS(c) : dbm::boundLE(c);
    }
};

// The members' bounds in member order, so that a different member order also shows.
std::vector<dbm::raw_bound_t> bounds(const dbm::fed_t& federation)
{
    std::vector<dbm::raw_bound_t> all;
    for (const dbm::zone_t& member : federation) {
        const uint32_t dim = member.getDimension();
        all.insert(all.end(), member.getRaws(), member.getRaws() + size_t{dim} * dim);
        all.push_back(0x7ffffff0);  // member separator
    }
    return all;
}

TEST(PlainConstraints, ApplyingThemLeavesWhatEvaluatingLeaves)
{
    SymbolicFixture f;
    const uint32_t dim = static_cast<uint32_t>(f.system().layout().clocks.size());
    ASSERT_EQ(dim, 4U);
    int emptied = 0;
    int kept = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        RandomCase r(seed);
        // The guards of a transition's edges, or the invariants of a state's locations.
        std::vector<std::shared_ptr<Expression>> guards;
        const int32_t count = r.between(1, 4);
        for (int32_t g = 0; g < count; ++g) {
            guards.push_back(r.guard(dim));
        }
        // Half the time the zone is shared, as a successor's copy shares its source's.
        const bool shared = r.between(0, 1) == 1;

        // Each state gets its own copy of the same federation.
        StateHandle evaluated(f.state(RandomCase(seed + 100000).federation(dim)));
        StateHandle applied(f.state(RandomCase(seed + 100000).federation(dim)));
        ASSERT_EQ(bounds(applied->zone), bounds(evaluated->zone));
        const dbm::fed_t keepEvaluated = shared ? evaluated->zone : dbm::fed_t(dim);
        const dbm::fed_t keepApplied = shared ? applied->zone : dbm::fed_t(dim);
        SymbolicEvalContext evaluatedContext(evaluated.get());
        SymbolicEvalContext appliedContext(applied.get());
        bool evaluatedHolds = true;
        bool appliedHolds = true;
        for (const std::shared_ptr<Expression>& g : guards) {
            const PlainConstraints plain = PlainConstraints::of(g.get());
            ASSERT_TRUE(plain.plain) << "seed " << seed;
            evaluatedHolds = evaluatedHolds && g->evaluate(evaluatedContext) != 0;
            appliedHolds = appliedHolds && plain.apply(appliedContext);
        }
        ASSERT_EQ(appliedHolds, evaluatedHolds) << "seed " << seed;
        ASSERT_EQ(applied->zone.isEmpty(), evaluated->zone.isEmpty()) << "seed " << seed;
        ASSERT_EQ(bounds(applied->zone), bounds(evaluated->zone)) << "seed " << seed;
        ++(evaluatedHolds ? kept : emptied);
    }
    // Both outcomes are well represented.
    EXPECT_GT(emptied, 300);
    EXPECT_GT(kept, 300);
}

}  // namespace
}  // namespace plain_constraints_test
