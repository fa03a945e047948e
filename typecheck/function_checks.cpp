// The check of a user-defined function: its return type, its body (statement_checks.cpp),
// the dynamic constructs it must not use, and the sets of global and template symbols it
// writes and reads, which the compiler takes from the function record.
#include <list>

#include "modeldoc/statement_collectors.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"
#include "zones/work_watch.h"

namespace QORL {

void TypeChecker::visitFunction(function_t& function)
{
    dbm::pollWorkWatch();
    type_t type = function.uid.getType();
    type_t result = type[0];
    checkType(result, false, false);
    if (!result.is(VOID_TYPE) && !isReturnableType(result)) handleError(result, msg::Invalid_return_type);
    if (!function.body) return;  // a declaration the builder could not complete; it reported why
    BlockStatement& body = *function.body;

    currentFunction = &function;
    body.accept(this);
    currentFunction = nullptr;

    // Spawning, exiting and counting dynamic processes need an edge to happen on.
    std::list<expression_t> dynamic;
    CollectDynamicExpressions collectDynamic(dynamic);
    body.accept(&collectDynamic);
    for (const expression_t& e : dynamic) handleError(e, msg::Dynamic_constructs_only_on_edges);

    CollectChangesVisitor collectChanges(function.changes);
    body.accept(&collectChanges);
    CollectDependenciesVisitor collectDependencies(function.depends);
    body.accept(&collectDependencies);

    // What the function's own scopes declare is no one else's business.
    for (const variable_t& local : function.variables) {
        function.changes.erase(local.uid);
        function.depends.erase(local.uid);
    }
    std::uint32_t parameters = type.getSize() - 1;
    for (std::uint32_t i = 0; i < parameters && i < body.frame.getSize(); ++i) {
        const symbol_t& parameter = body.frame[static_cast<std::int32_t>(i)];
        function.changes.erase(parameter);
        function.depends.erase(parameter);
    }
}

}  // namespace QORL
