// ExtrapolationInfo: the constants clocks are compared with, collected from the compiled
// model for extrapolation: per clock number the largest lower and upper bound (plain
// bounds, not raw ones; an absent clock counts as -1073741823, never compared), and the
// difference constraints met. Clock 0 starts with bound 0 in both maps. Every location
// owns one; a global one is built per query.
#pragma once

#include "model/expression_analyser.h"
#include "model/visitors.h"
#include "zones/constraint.h"

#include <cstdint>
#include <map>
#include <set>

class ExtrapolationInfo : public ModelVisitor, public ExpressionVisitor
{
public:
    std::map<uint32_t, int32_t> lower;
    std::map<uint32_t, int32_t> upper;
    std::set<dbm::clock_constraint_t> differences;

    ExtrapolationInfo();
    ExtrapolationInfo(const ExtrapolationInfo&) = default;
    ExtrapolationInfo& operator=(const ExtrapolationInfo&) = default;
    ExtrapolationInfo(ExtrapolationInfo&&) = default;
    ExtrapolationInfo& operator=(ExtrapolationInfo&&) = default;
    // Carries the bounds and constraints of the clocks in `from` over to every clock in
    // `to` (clocks copied by an update); other clocks are dropped.
    ExtrapolationInfo(const ExtrapolationInfo& source, const ExpressionAnalyser::indexrange_t& from,
                      const ExpressionAnalyser::indexrange_t& to);

    // Raise the bound of one clock; true when the record changed.
    bool updateUpper(uint32_t clock, int32_t bound);
    bool updateLower(uint32_t clock, int32_t bound);
    // The maxima with another record; the bounds of excluded clocks (reset on an edge) are
    // not taken, its constraints always are. True when the record changed.
    bool merge(const ExtrapolationInfo& other);
    bool merge(const ExtrapolationInfo& other, const ExpressionAnalyser::indexrange_t& excluded);

    void visitSystem(System&) override {}
    void visitProcess(Process&) override {}
    // The location's invariant accepts this record.
    void visitLocation(Location& location) override;
    // The edge's constraint-form guard, then its update, accept this record.
    void visitEdge(Edge& edge) override;
    void visitVariable(Variable&) override {}
    void visitClockExpr(ClockExpr& e) override;
    // Clocks whose value is queried matter at every size.
    void visitClockSupExpr(ClockSupExpr& e) override;
    void visitClockInfExpr(ClockInfExpr& e) override;
};
