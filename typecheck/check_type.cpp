// The check of a declared type: which prefixes a type may carry, what a range may be over and
// what its bounds must be, array sizes, structure fields and references.
//
// Reports go to the type's own position, except those about a range bound, which go to the
// bound expression. A type is walked down its first child; a structure's fields and an array's
// size are checked in place.
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

namespace {

/// A type a reference may designate.
bool isReferable(const type_t& t)
{
    return t.isIntegral() || t.is(ARRAY) || t.is(STRUCT) || t.is(CHANNEL) || t.is(CLOCK) || t.is(SCALAR) ||
           t.is(DOUBLE) || t.is(STRING);
}

}  // namespace

void TypeChecker::checkType(const type_t& declared, bool inConstOrMeta, bool inStruct)
{
    // The chain of first children is walked in a loop: prefixes can be stacked deeply.
    type_t type = declared;
    while (!type.empty()) {
        type_t next;
        switch (type.getKind()) {
        case INT:
        case BOOL: return;
        case DOUBLE:
        case STRING:
            if (inStruct) handleError(type, msg::This_type_cannot_be_declared_inside_a_struct);
            return;
        case CONSTANT:
        case META:
            if (type.is(CLOCK))
                handleError(type, type.getKind() == CONSTANT ? msg::Prefix_const_not_allowed_for_clocks
                                                             : msg::Prefix_meta_not_allowed_for_clocks);
            inConstOrMeta = true;
            next = type.get(0);
            break;
        case ARRAY: {
            // A named size (a scalar set given by its type name) is a range under labels.
            type_t size = type.getArraySize();
            if (size.is(RANGE))
                checkType(size, false, false);
            else
                handleError(type, msg::Invalid_array_size);
            next = type.get(0);
            break;
        }
        case RANGE: {
            if (!type.is(INT) && !type.is(SCALAR)) handleError(type, msg::Range_over_this_type_not_allowed);
            auto [lower, upper] = type.getRange();
            for (const expression_t& bound : {lower, upper}) {
                if (bound.empty() || !checkExpression(bound)) continue;
                if (!typeOf(bound).is(INT)) handleError(bound, msg::Integer_expected);
                if (!isComputableAtCompileTime(bound)) handleError(bound, msg::Must_be_computable_at_compile_time);
            }
            return;  // the base was judged by the kind test above
        }
        case LABEL: next = type.get(0); break;
        case STRUCT:
            for (std::uint32_t i = 0; i < type.getRecordSize(); ++i) checkType(type.getSubField(i), true, true);
            return;
        case REF:
            if (!isReferable(type)) handleError(type, msg::Reference_to_this_type_not_allowed);
            next = type.get(0);
            break;
        case URGENT:
            if (!type.is(LOCATION) && !type.is(CHANNEL))
                handleError(type, msg::Prefix_urgent_only_allowed_for_locations_and_channels);
            next = type.get(0);
            break;
        case COMMITTED:
            if (!type.is(LOCATION)) handleError(type, msg::Prefix_committed_only_allowed_for_locations);
            next = type.get(0);
            break;
        case BROADCAST:
            if (!type.is(CHANNEL)) handleError(type, msg::Prefix_broadcast_only_allowed_for_channels);
            next = type.get(0);
            break;
        case HYBRID:
            if (!type.is(CLOCK) && !type.stripArray().is(CLOCK))
                handleError(type, msg::Prefix_hybrid_only_allowed_for_clocks);
            next = type.get(0);
            break;
        default:
            if (inConstOrMeta) handleError(type, msg::This_type_cannot_be_declared_const_or_meta);
            return;
        }
        type = next;
    }
}

}  // namespace QORL
