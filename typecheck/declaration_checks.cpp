// The checks of declarations met on the document walk: variables, instantiations, progress
// measures and gantt charts, and the check of updates and expression statements they share
// with edges and function bodies.
//
// A global initialiser must be known before the model runs (it is evaluated once, at
// compile time); an instantiation argument too, unless it is bound to a non-constant
// reference, which must name one fixed variable instead.
#include "modeldoc/chart.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"
#include "zones/work_watch.h"

namespace QORL {

void TypeChecker::visitVariable(variable_t& variable)
{
    // Declarations, locations, edges and functions may count in millions: the load reports
    // progress and hears an interrupt once per each.
    dbm::pollWorkWatch();
    type_t declared = variable.uid.getType();
    checkType(declared, false, false);
    expression_t& init = variable.init;
    if (init.empty()) return;
    if (init.isDynamic() || init.hasDynamicSub()) {
        handleError(init, msg::Dynamic_constructions_as_initialiser);
        return;
    }
    if (!checkExpression(init)) return;
    if (!isComputableAtCompileTime(init)) {
        handleError(init, msg::Must_be_computable_at_compile_time);
        return;
    }
    if (init.changesAnyVariable()) {
        handleError(init, msg::Initialiser_must_be_side_effect_free);
        return;
    }
    init = matchInitialiser(declared, init);
}

void TypeChecker::visitInstance(instance_t& instance)
{
    // The children of the instance's type are the parameters that stay free; the bound ones
    // follow them in the parameter frame.
    type_t type = instance.uid.getType();
    std::uint32_t free = type.empty() ? 0 : type.getSize();
    for (std::uint32_t i = 0; i < free; ++i) checkType(type[i], false, false);
    // The free parameters are fixed for each process the instantiation makes, so the bound
    // arguments may be computed from them.
    for (std::uint32_t i = 0; i < free && i < instance.parameters.getSize(); ++i)
        computable.add(instance.parameters[static_cast<std::int32_t>(i)]);
    std::uint64_t last = free + instance.arguments;
    for (std::uint64_t i = free; i < last && i < instance.parameters.getSize(); ++i) {
        symbol_t parameter = instance.parameters[static_cast<std::int32_t>(i)];
        // A parameter without an argument gets an empty one; there is nothing to check in it.
        expression_t& argument = instance.mapping[parameter];
        if (argument.empty() || !checkExpression(argument)) continue;
        if (argument.changesAnyVariable()) {
            handleError(argument, msg::Argument_must_be_side_effect_free);
            continue;
        }
        type_t parameterType = parameter.getType();
        bool variableReference = parameterType.is(REF) && !parameterType.isConstant();
        bool accepted = variableReference ? isFixedReference(argument) : isComputableAtCompileTime(argument);
        if (accepted)
            checkArgument(parameterType, argument);
        else
            handleError(argument, msg::Incompatible_argument);
    }
}

void TypeChecker::visitProgressMeasure(progress_t& progress)
{
    checkExpression(progress.guard);
    checkExpression(progress.measure);
    if (!progress.guard.empty() && !hasIntegralType(progress.guard))
        handleError(progress.guard, msg::Progress_guard_must_evaluate_to_a_boolean);
    if (!hasIntegralType(progress.measure))
        handleError(progress.measure, msg::Progress_measure_must_evaluate_to_a_value);
}

void TypeChecker::visitGanttChart(gantt_t& gantt)
{
    if (!gantt.parameters.empty())
        for (const symbol_t& parameter : gantt.parameters) checkType(parameter.getType(), false, false);
    for (gantt_entry_t& entry : gantt.mapping) {
        if (!entry.parameters.empty())
            for (const symbol_t& select : entry.parameters) checkType(select.getType(), false, false);
        checkExpression(entry.predicate);
        if (!hasIntegralType(entry.predicate) && !hasConstraintType(entry.predicate))
            handleError(entry.predicate, msg::Boolean_expected);
        checkExpression(entry.mapping);
        if (!hasIntegralType(entry.mapping)) handleError(entry.mapping, msg::Integer_expected);
    }
}

bool TypeChecker::checkAssignmentExpression(const expression_t& e)
{
    // An absent update (or loop step) does nothing and is no fault.
    if (e.empty()) return true;
    if (!checkExpression(e)) return false;
    type_t type = typeOf(e);
    if (!isValueType(type) && !type.is(VOID_TYPE)) {
        handleError(e, msg::Invalid_assignment_expression);
        return false;
    }
    // The literal 1 (true) is written to say "nothing to do"; it is not warned about.
    if (e.getKind() == CONSTANT && e.getValue() == 1 && hasIntegralType(e)) return true;
    warnNoEffect(e);
    return true;
}

}  // namespace QORL
