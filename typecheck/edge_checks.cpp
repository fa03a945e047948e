// The check of an edge: select variables, guard, synchronisation, update and probability
// weight, with the model-wide flags the compiler and the query builders read, and the rule
// that a model synchronises either in the I/O manner (c? and c!) or in the CSP manner.
//
// Once syncUsed is mixed, every later synchronisation (or I/O declaration) is reported again.
#include <string>

#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"
#include "zones/work_watch.h"

namespace QORL {

namespace {

// The direction stored in a synchronisation expression.
constexpr std::int32_t syncReceive = 0;
constexpr std::int32_t syncSend = 1;
constexpr std::int32_t syncCsp = 2;

}  // namespace

bool TypeChecker::recordSyncKind(bool io, bool csp)
{
    bool mixed = false;
    switch (syncUsed) {
    case SyncKind::NONE:
        if (io && csp)
            mixed = true;
        else if (io)
            syncUsed = SyncKind::IO;
        else if (csp)
            syncUsed = SyncKind::CSP;
        break;
    case SyncKind::IO: mixed = csp; break;
    case SyncKind::CSP: mixed = io; break;
    default: mixed = true; break;
    }
    if (mixed) syncUsed = SyncKind::MIXED;
    return mixed;
}

void TypeChecker::visitEdge(edge_t& edge)
{
    dbm::pollWorkWatch();
    if (!edge.select.empty())
        for (const symbol_t& select : edge.select) checkType(select.getType(), false, false);

    // Guard.
    const expression_t& guard = edge.guard;
    bool strictBound = false;
    if (!guard.empty() && checkExpression(guard)) {
        if (!hasGuardType(guard))
            handleError(guard, std::string(msg::Expression_of_type) + typeOf(guard).toString() +
                                   msg::cannot_be_used_as_a_guard);
        else if (guard.changesAnyVariable())
            handleError(guard, msg::Guard_must_be_side_effect_free);
        bool lower = containsStrictLowerBound(guard);
        if (lower && edge.controllable) document.recordStrictGuardOnControllableEdge();
        strictBound = lower || containsStrictUpperBound(guard);
    }

    // Synchronisation.
    const expression_t& sync = edge.sync;
    if (!sync.empty() && checkExpression(sync)) {
        const expression_t& channel = sync[0];
        type_t chan = typeOf(channel);
        std::int32_t direction = sync.getSync();
        if (!chan.is(CHANNEL)) {
            handleError(channel, msg::Channel_expected);
        } else if (sync.changesAnyVariable()) {
            handleError(sync, msg::Synchronisation_must_be_side_effect_free);
        } else {
            bool clockGuard = !guard.empty() && !hasIntegralType(guard);
            bool urgent = chan.is(URGENT);
            if (direction == syncReceive && chan.is(BROADCAST)) {
                if (clockGuard && urgent) {
                    document.urgentClockGuard = true;
                    handleWarning(sync, msg::Clock_guards_are_not_allowed_on_urgent_edges);
                } else {
                    if (clockGuard) document.guardedBroadcastReceiver = true;
                    // A receiver that always accepts and then branches: the stochastic
                    // semantics could not tell which branch the input takes.
                    if (guard.isTrue() && edge.dst == nullptr)
                        handleWarning(sync, msg::Input_edges_must_be_deterministic);
                }
            } else if (clockGuard && urgent) {
                document.urgentClockGuard = true;
                handleWarning(sync, msg::Clock_guards_are_not_allowed_on_urgent_edges);
            }
            if (strictBound && urgent) handleWarning(guard, msg::Strict_bounds_on_urgent_edges_may_not_make_sense);
        }

        // A rejected channel still counts for the choice between I/O and CSP.
        if (recordSyncKind(direction != syncCsp, direction == syncCsp))
            handleError(sync, msg::CSP_and_IO_synchronisations_cannot_be_mixed);

        if (refinementWarnings) {
            if (direction == syncSend) {
                if (edge.controllable)
                    handleWarning(sync, msg::Outputs_should_be_uncontrollable_for_refinement_checking);
            } else if (direction == syncReceive) {
                if (!edge.controllable) handleWarning(sync, msg::Inputs_should_be_controllable_for_refinement_checking);
            } else {
                handleWarning(sync, msg::CSP_synchronisations_are_incompatible_with_refinement_checking);
            }
        }
    }

    checkAssignmentExpression(edge.assign);

    // Probability weight.
    const expression_t& prob = edge.prob;
    if (!prob.empty() && checkExpression(prob)) {
        if (!typeOf(prob).isNumeric())
            handleError(prob, std::string(msg::Expression_of_type) + typeOf(prob).toString() +
                                  msg::cannot_be_used_as_a_probability);
        else if (prob.changesAnyVariable())
            handleError(prob, msg::Probability_must_be_side_effect_free);
    }
}

}  // namespace QORL
