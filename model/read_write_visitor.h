// ReadWriteVisitor: what a set of compiled expressions touches. Visiting accumulates the
// state variables and clocks read and written, the locations tested through location
// variables and, on demand, the processes owning those locations, until `clear`.
// Clock sets hold variable indices of clock variables, not clock numbers. Composite
// expressions (products, sums, conjunctions, disjunctions, negations, commas) pass the visitor
// to their operands themselves: visiting them again here would cost 2^depth.
#pragma once

#include "model/expression_analyser.h"
#include "model/visitors.h"

class Expression;

class ReadWriteVisitor : public ExpressionVisitor
{
public:
    using indexrange_t = ExpressionAnalyser::indexrange_t;

    // Not owned; must outlive the visitor.
    const System* system;
    // Set by usesClocks only: double clock comparisons stop once a clock is known.
    bool stopAtFirst = false;
    indexrange_t variablesRead;
    indexrange_t clocksRead;
    indexrange_t variablesWritten;
    indexrange_t clocksWritten;
    // The part of clocksWritten that every run of the visited updates writes: a write
    // through an index that may vary is in clocksWritten only.
    indexrange_t clocksReset;
    // Owners of `locations`; valid while processesKnown.
    indexrange_t processes;
    bool processesKnown = false;
    // Location ids tested through location variables.
    indexrange_t locations;

    explicit ReadWriteVisitor(const System& system) : system(&system) {}

    // Empties the seven sets; stopAtFirst stays as it is.
    void clear();
    // Constraint-form guard, guard, synchronisation and, when asked, the update.
    void collectEdge(const Edge& edge, bool withUpdate);
    // Whether the expression reads or constrains any clock.
    bool usesClocks(Expression& expression);
    indexrange_t collectClocks(Expression& expression);
    const indexrange_t& getLocationProcesses();

    void visitVariable(Variable& variable) override;
    void visitLocationVariable(LocationVariable& variable) override;
    void visitClockExpr(ClockExpr& e) override;
    void visitClockSupExpr(ClockSupExpr& e) override;
    void visitClockInfExpr(ClockInfExpr& e) override;
    void visitDoubleClockExpr(DoubleClockExpr& e) override;
    void visitProgramExpression(ProgramExpression& e) override;

private:
    // Adds the locations of the location variables among `indices`.
    void addLocationVariables(const indexrange_t& indices);
    void addLocation(const LocationVariable& variable);
    void addClockNumber(int64_t k);
};
