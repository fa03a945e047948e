// Clock constraints and clock resets built by hand, federations from constraints, and a
// symbolic fixture: the hand-built system with a second ordinary clock y, so that zones
// have the dimension 4 (#t(0), #time, x, y).
#pragma once

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/evaluation_context.h"
#include "model/symbolic_state.h"
#include "model/tests/system_fixture.h"
#include "zones/bound.h"
#include "zones/fed.h"

#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

namespace model_testing {

inline std::shared_ptr<Expression> constant(int32_t value)
{
    return std::make_shared<Constant>(value);
}

// x_i - x_j < bound (strict) or <= bound, with constant operands.
inline ClockConstraint term(int32_t i, int32_t j, int32_t bound, bool strict)
{
    return ClockConstraint(constant(i), constant(j), constant(bound), strict, {{i, i}}, {{j, j}},
                           ClockConstraint::BoundRange{bound, bound}, {});
}

inline std::shared_ptr<ClockExpr> clockExpr(std::initializer_list<ClockConstraint> terms)
{
    return std::make_shared<ClockExpr>(std::vector<ClockConstraint>(terms));
}

// clock := value (value >= 0) or clock := source clock, as compiled updates do.
class ResetExpression : public TrivialExpression
{
public:
    uint32_t clock;
    int32_t value;
    int32_t source;

    ResetExpression(uint32_t clock, int32_t value, int32_t source = -1) : clock(clock), value(value), source(source) {}

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        if (source >= 0) {
            context.assignClock(clock, static_cast<uint32_t>(source));
        } else {
            context.assignValue(clock, value);
        }
        return 1;
    }
    std::ostream& print(std::ostream& os) const override { return os << "reset"; }
};

// Writes value into integer slot (through the context) and reads slot `from` first, so that
// tests see which value an update read.
class CopyIntExpression : public TrivialExpression
{
public:
    uint32_t slot;
    uint32_t from;
    int32_t add;

    CopyIntExpression(uint32_t slot, uint32_t from, int32_t add) : slot(slot), from(from), add(add) {}

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        context.setInt(slot, context.getInt(from) + add);
        return 1;
    }
    std::ostream& print(std::ostream& os) const override { return os << "copy"; }
};

// The federation of one zone: the unconstrained zone of dimension dim cut by constraints
// (raw bounds).
inline dbm::fed_t fedOf(uint32_t dim, std::initializer_list<dbm::clock_constraint_t> constraints)
{
    dbm::fed_t fed(dim);
    fed.setInit();
    std::vector<dbm::clock_constraint_t> list(constraints);
    fed.constrainN(list.data(), list.size());
    return fed;
}

inline dbm::clock_constraint_t le(uint32_t i, uint32_t j, int32_t c)
{
    return {i, j, dbm::boundLE(c)};
}

inline dbm::clock_constraint_t lt(uint32_t i, uint32_t j, int32_t c)
{
    return {i, j, dbm::boundLS(c)};
}

struct SymbolicFixture
{
    HandBuiltSystem h;
    ClockVariable* y = nullptr;
    static constexpr uint32_t X = 2;
    static constexpr uint32_t Y = 3;

    SymbolicFixture() : h(buildHandBuiltSystem())
    {
        y = static_cast<ClockVariable*>(h.system->makeClockVariable("y", false, false, 0.0).get());
    }

    System& system() { return *h.system; }

    // A pooled state in the initial locations with the given zone.
    SymbolicState* state(const dbm::fed_t& zone)
    {
        SymbolicState* s = SymbolicState::allocate(system());
        s->setLocation(0, h.a);
        s->setLocation(1, h.c);
        s->zone = zone;
        return s;
    }
};

// Gives a pooled state back when the test ends.
struct Released
{
    void operator()(SymbolicState* s) const { s->release(); }
};
using StateHandle = std::unique_ptr<SymbolicState, Released>;

}  // namespace model_testing
