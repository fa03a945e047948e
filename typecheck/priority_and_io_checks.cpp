// The checks of the two system-level declarations that name channels: the channel priorities
// (checked last, at the end of the walk) and the I/O declarations of instances. The compiler
// resolves the named channels before the model runs, so every subscript must be computable
// at compile time and free of side effects.
//
// An I/O declaration also counts for the choice between I/O and CSP synchronisation
// (recordSyncKind), after every edge has been seen; the document keeps the outcome.
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

void TypeChecker::checkNamedChannel(const expression_t& e, bool wholeForEffects)
{
    if (!checkExpression(e)) return;
    type_t type = typeOf(e);
    while (type.is(ARRAY)) type = type.getSub();
    if (!type.is(CHANNEL)) handleError(e, msg::Channel_expected);
    // c[i][j] is ARRAY(ARRAY(c, i), j): the outermost subscript comes first.
    for (expression_t s = e; !s.empty() && s.getKind() == ARRAY && s.getSize() == 2; s = s[0]) {
        const expression_t& index = s[1];
        if (!isComputableAtCompileTime(index))
            handleError(index, msg::Must_be_computable_at_compile_time);
        else if ((wholeForEffects ? e : s).changesAnyVariable())
            handleError(index, msg::Index_must_be_side_effect_free);
    }
}

void TypeChecker::visitDocumentEnd(Document&)
{
    for (chan_priority_t& entry : document.getChanPriorities()) {
        if (!entry.head.empty())  // empty: the "default" group
            checkNamedChannel(entry.head, true);
        for (const auto& [separator, channel] : entry.tail)
            if (!channel.empty()) checkNamedChannel(channel, true);
    }
}

void TypeChecker::visitIoDeclaration(io_declaration_t& declaration)
{
    for (const expression_t& argument : declaration.arguments) {
        if (!checkExpression(argument)) continue;
        if (!hasIntType(argument))
            handleError(argument, msg::Integer_expected);
        else if (!isComputableAtCompileTime(argument))
            handleError(argument, msg::Must_be_computable_at_compile_time);
        else if (argument.changesAnyVariable())
            handleError(argument, msg::Index_must_be_side_effect_free);
    }

    bool io = !declaration.ioChannels1.empty() || !declaration.ioChannels2.empty();
    bool csp = !declaration.cspChannels.empty();
    if (recordSyncKind(io, csp)) {
        // At the first CSP channel; a declaration of I/O channels only that meets CSP edges
        // is reported at its first expression, else at no place.
        expression_t place;
        if (csp)
            place = declaration.cspChannels.front();
        else if (!declaration.arguments.empty())
            place = declaration.arguments.front();
        else if (!declaration.ioChannels1.empty())
            place = declaration.ioChannels1.front();
        else if (!declaration.ioChannels2.empty())
            place = declaration.ioChannels2.front();
        handleError(place, msg::CSP_and_IO_synchronisations_cannot_be_mixed);
    }
    document.ioSyncMode = syncUsed;

    for (const expression_t& channel : declaration.ioChannels1) checkNamedChannel(channel, false);
    for (const expression_t& channel : declaration.ioChannels2) checkNamedChannel(channel, false);
}

}  // namespace QORL
