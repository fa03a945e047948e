// The texts that the query builders attach to a document's errors and warnings, or raise.
//
// Keys begin with "$" and are translated by the client; the constant's name is the text
// without "$" and with its punctuation dropped. The plain texts are shown as they are.
#pragma once

#include "base/message_key.h"

namespace query::msg {

// Completing a property.
TOLMAR_MESSAGE_KEY(Cannot_handle_this_formula_for_models_with_priorities_or_guarded_broadcast_receivers)
TOLMAR_MESSAGE_KEY(Cannot_handle_deadlock_predicate_for_models_with_priorities_or_guarded_broadcast_receivers)
TOLMAR_MESSAGE_KEY(Cannot_handle_this_deadlock_predicate)
inline constexpr char Dynamic_templates_are_only_supported_for_SMC_queries[] =
    "Dynamic templates are only supported for SMC queries";

// Classification.
TOLMAR_MESSAGE_KEY(Invalid_property_type)
inline constexpr char Priorities_are_not_supported[] = "Priorities are not supported";
inline constexpr char All_channels_must_be_broadcast[] = "All channels must be broadcast: %1% is a handshake channel";
inline constexpr char CSP_synchronization_is_not_implemented_with_priorities[] =
    "CSP synchronization is not implemented with priorities.";
inline constexpr char Symbolic_verification_excludes_doubles[] =
    "Symbolic verification and synthesis exclude usage of doubles and hybrid clocks in properties.";

// Game classification.
TOLMAR_MESSAGE_KEY(Invalid_control_synthesis_property_type)
TOLMAR_MESSAGE_KEY(Invalid_type_of_time_optimal_control_synthesis_property)
inline constexpr char PO_ZARN_strict_lower_bounds_in_guards[] =
    "$(PO)ZARN_properties_cannot_be_checked_for_systems_with_strict_lower_bounds_in_guards";
TOLMAR_MESSAGE_KEY(ZARN_properties_cannot_be_checked_for_systems_with_strict_invariants)

// Scenarios and refused declarations (raised, not recorded in the document).
inline constexpr char No_such_scenario[] = "$No_such_scenario: %1%";
inline constexpr char Not_a_LSC_template[] = "$Not_a_LSC_template: %1%";
inline constexpr char addVariable_is_not_supported[] = "addVariable is not supported";
inline constexpr char addFunction_is_not_supported[] = "addFunction is not supported";

// Observer composition (raised as standard exceptions).
inline constexpr char Unresolved_symbol[] = "Unresolved symbol";
inline constexpr char Unresolved_observer_TA_symbol[] = "Unresolved observer TA symbol";
inline constexpr char Source_not_found[] = "Source not found";
inline constexpr char Error_in_getMapping[] = "Error in Translator::getMapping().";
inline constexpr char No_such_TA_process[] = "$No_such_TA_process: %1%";
inline constexpr char Monitored_emission_out_of_a_branchpoint[] =
    "A scenario cannot monitor an emission on an edge out of a branchpoint (template %1%)";
inline constexpr char Scenario_without_regions[] = "The scenario has no messages, conditions or updates";
inline constexpr char Scenario_cut_without_enabled_regions[] =
    "The scenario has a cut with no region that can be observed next";

}  // namespace query::msg
