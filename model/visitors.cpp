// Default visits of the variable kinds: each falls back to visitVariable.
#include "model/visitors.h"

#include "model/variable.h"

// Sends the visits of the separate kinds to the one pure virtual visit, so a visitor that treats
// variables alike implements just that. Overriding a kind's visit replaces the forwarding:
// visitVariable then sees that kind only if the override calls it.
void VariableVisitor::visitConstantVariable(ConstantVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitConstantFPVariable(ConstantFPVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitStateVariable(StateVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitStateBitVariable(StateBitVariable& v)
{
    // Bits do not pass through visitStateVariable, so a visitor that overrides only that one still
    // gets them in visitVariable.
    visitVariable(v);
}
void VariableVisitor::visitFPVariable(FPVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitStateMetaVariable(StateMetaVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitStateMetaBitVariable(StateMetaBitVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitSystemMetaFPVariable(SystemMetaFPVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitSystemMetaVariable(SystemMetaVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitLocationVariable(LocationVariable& v)
{
    visitVariable(v);
}
void VariableVisitor::visitClockVariable(ClockVariable& v)
{
    visitVariable(v);
}
