// Double dispatch over the compiled model: ModelElement/ModelVisitor walk the structure
// (system, processes, locations, edges); VariableVisitor and ExpressionVisitor walk compiled
// expressions. A composite expression's accept visits its operands first, then itself.
// These live in the global namespace; the parser library has its own visitors in QORL.
#pragma once

class System;
class Process;
class Location;
class Edge;

class Variable;
class ConstantVariable;
class ConstantFPVariable;
class StateVariable;
class StateBitVariable;
class FPVariable;
class StateMetaVariable;
class StateMetaBitVariable;
class SystemMetaFPVariable;
class SystemMetaVariable;
class LocationVariable;
class ClockVariable;

class Product;
class CommaExpression;
class Constant;
class NotExpression;
class DeadlockExpr;
class NotDeadlockExpr;
class ClockExpr;
class AndExpr;
class OrExpr;
class SumExpr;
class ClockSupExpr;
class ClockInfExpr;
class DoubleClockExpr;
class ProgramExpression;

class ModelVisitor
{
public:
    virtual ~ModelVisitor() = default;
    virtual void visitSystem(System& system) = 0;
    virtual void visitProcess(Process& process) = 0;
    virtual void visitLocation(Location& location) = 0;
    virtual void visitEdge(Edge& edge) = 0;
};

// First base of System, Process, Location and Edge.
class ModelElement
{
public:
    virtual ~ModelElement() = default;
    virtual void accept(ModelVisitor& visitor) = 0;
};

// One visit per variable kind; each defaults to visitVariable.
class VariableVisitor
{
public:
    virtual ~VariableVisitor() = default;
    virtual void visitVariable(Variable& variable) = 0;
    virtual void visitConstantVariable(ConstantVariable& variable);
    virtual void visitConstantFPVariable(ConstantFPVariable& variable);
    virtual void visitStateVariable(StateVariable& variable);
    virtual void visitStateBitVariable(StateBitVariable& variable);
    virtual void visitFPVariable(FPVariable& variable);
    virtual void visitStateMetaVariable(StateMetaVariable& variable);
    virtual void visitStateMetaBitVariable(StateMetaBitVariable& variable);
    virtual void visitSystemMetaFPVariable(SystemMetaFPVariable& variable);
    virtual void visitSystemMetaVariable(SystemMetaVariable& variable);
    virtual void visitLocationVariable(LocationVariable& variable);
    virtual void visitClockVariable(ClockVariable& variable);
};

// Adds one visit per expression kind that an analysis may care about; all do nothing by
// default. Visitors treat ClockInfExpr exactly like ClockSupExpr.
class ExpressionVisitor : public VariableVisitor
{
public:
    virtual void visitProduct(Product&) {}
    virtual void visitCommaExpression(CommaExpression&) {}
    virtual void visitConstant(Constant&) {}
    virtual void visitNotExpression(NotExpression&) {}
    virtual void visitDeadlockExpr(DeadlockExpr&) {}
    virtual void visitNotDeadlockExpr(NotDeadlockExpr&) {}
    virtual void visitClockExpr(ClockExpr&) {}
    virtual void visitAndExpr(AndExpr&) {}
    virtual void visitOrExpr(OrExpr&) {}
    virtual void visitSumExpr(SumExpr&) {}
    virtual void visitClockSupExpr(ClockSupExpr&) {}
    virtual void visitClockInfExpr(ClockInfExpr&) {}
    virtual void visitDoubleClockExpr(DoubleClockExpr&) {}
    virtual void visitProgramExpression(ProgramExpression&) {}
};
