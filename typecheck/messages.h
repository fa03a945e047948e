// The message keys that the type checker attaches to a document's errors and warnings.
//
// Every text the checker reports lives here once. Keys begin with "$" and are translated by
// the client; the constant's name is the key without "$" ("-" written "_"). The few plain
// texts (messages about dynamic processes and internal faults of built queries) get a short
// name of their own.
#pragma once

#include "base/message_key.h"

namespace QORL::msg {

// Expression rules.
TOLMAR_MESSAGE_KEY(Type_error)
TOLMAR_MESSAGE_KEY(Number_expected)
TOLMAR_MESSAGE_KEY(Integer_expected)
TOLMAR_MESSAGE_KEY(Boolean_expected)
TOLMAR_MESSAGE_KEY(Incompatible_types)
TOLMAR_MESSAGE_KEY(Incompatible_type)
TOLMAR_MESSAGE_KEY(Incompatible_argument)
TOLMAR_MESSAGE_KEY(Left_hand_side_value_expected)
TOLMAR_MESSAGE_KEY(Increment_operator_can_only_be_used_for_integers_and_cost_variables)
inline constexpr char Non_integer_types_must_use_regular_assignment_operator[] =
    "$Non-integer_types_must_use_regular_assignment_operator";
TOLMAR_MESSAGE_KEY(Array_expected)
TOLMAR_MESSAGE_KEY(First_argument_of_inline_if_must_be_an_integer)
TOLMAR_MESSAGE_KEY(Incompatible_arguments_to_inline_if)
TOLMAR_MESSAGE_KEY(Incompatible_type_for_comma_expression)
TOLMAR_MESSAGE_KEY(Expression_does_not_have_any_effect)

// Quantifiers, and the operands of queries.
inline constexpr char Expression_must_be_side_effect_free[] = "$Expression_must_be_side-effect_free";
inline constexpr char Property_must_be_side_effect_free[] = "$Property_must_be_side-effect_free";
TOLMAR_MESSAGE_KEY(Clock_expected)
TOLMAR_MESSAGE_KEY(Integer_or_clock_expected)
TOLMAR_MESSAGE_KEY(Clock_lower_bound_must_be_weak_and_upper_bound_strict)
TOLMAR_MESSAGE_KEY(Clock_differences_are_not_supported)

// Dynamic processes. Plain texts, not translation keys.
inline constexpr char Spawn_of_non_dynamic_template[] = "It appears your trying to spawn a non-dynamic template";
inline constexpr char Wrong_number_of_arguments[] = "Wrong number of arguments";
inline constexpr char Template_only_declared[] = "Template is only declared - not defined";
inline constexpr char Exit_outside_dynamic_template[] = "Exit can only be used in templates declared as dynamic";
inline constexpr char Not_a_dynamic_template[] = "Not a dynamic template";
// The two spaces after "only" are part of the text the client knows.
inline constexpr char Dynamic_sum_operand[] =
    "A sum can only  be made over integer, double, invariant or guard expressions.";

// Queries. Plain texts; those beginning "Bug: " mean a query was built inconsistently.
inline constexpr char Probability_bound_expected[] = "Floating point number expected as probability bound";
inline constexpr char Explicit_number_of_runs[] = "Explicit number of runs is not supported here";
inline constexpr char Bug_bad_path_quantifier[] = "Bug: bad path quantifier";
inline constexpr char Bug_bad_aggregation_expression[] = "Bug: bad aggregation operator expression";
inline constexpr char Bug_bad_aggregation_value[] = "Bug: bad aggregation operator value";
inline constexpr char Bug_wrong_number_of_arguments[] = "Bug: wrong number of arguments";
inline constexpr char Bug_wrong_number_of_arguments_estimate[] = "Bug: wrong number of arguments in Pr[](<>)";
inline constexpr char Bug_wrong_number_of_arguments_compare[] = "Bug: wrong number of arguments in Pr[]() <=> Pr[]()";
inline constexpr char Bug_wrong_number_of_arguments_expected[] = "Bug: wrong number of arguments in E[...]()";

// Declared types.
TOLMAR_MESSAGE_KEY(This_type_cannot_be_declared_const_or_meta)
TOLMAR_MESSAGE_KEY(This_type_cannot_be_declared_inside_a_struct)
TOLMAR_MESSAGE_KEY(Prefix_const_not_allowed_for_clocks)
TOLMAR_MESSAGE_KEY(Prefix_meta_not_allowed_for_clocks)
TOLMAR_MESSAGE_KEY(Invalid_array_size)
TOLMAR_MESSAGE_KEY(Range_over_this_type_not_allowed)
TOLMAR_MESSAGE_KEY(Reference_to_this_type_not_allowed)
TOLMAR_MESSAGE_KEY(Prefix_urgent_only_allowed_for_locations_and_channels)
TOLMAR_MESSAGE_KEY(Prefix_committed_only_allowed_for_locations)
TOLMAR_MESSAGE_KEY(Prefix_broadcast_only_allowed_for_channels)
TOLMAR_MESSAGE_KEY(Prefix_hybrid_only_allowed_for_clocks)

// Compile-time values.
TOLMAR_MESSAGE_KEY(Must_be_computable_at_compile_time)

// Initialisers.
TOLMAR_MESSAGE_KEY(Invalid_initialiser)
TOLMAR_MESSAGE_KEY(Field_name_not_allowed_in_array_initialiser)
TOLMAR_MESSAGE_KEY(Unknown_field)
TOLMAR_MESSAGE_KEY(Too_many_elements_in_initialiser)
TOLMAR_MESSAGE_KEY(Multiple_initialisers_for_field)
TOLMAR_MESSAGE_KEY(Incomplete_initialiser)

// Free process parameters on the system line.
TOLMAR_MESSAGE_KEY(Free_process_parameters_must_be_a_bounded_integer_or_a_scalar)
inline constexpr char
    Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_array_declaration_or_select_expression[] =
        "$Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_array_declaration_or_select_"
        "expression";

// ==== The document walk and the query check ====

/// The context of every entry the type checker adds to a document.
inline constexpr char Typechecking_context[] = "(typechecking)";

// Declarations, instances, progress measures and updates.
inline constexpr char Dynamic_constructions_as_initialiser[] = "Dynamic constructions cannot be used as initialisers";
inline constexpr char Initialiser_must_be_side_effect_free[] = "$Initialiser_must_be_side-effect_free";
inline constexpr char Argument_must_be_side_effect_free[] = "$Argument_must_be_side-effect_free";
TOLMAR_MESSAGE_KEY(Progress_guard_must_evaluate_to_a_boolean)
TOLMAR_MESSAGE_KEY(Progress_measure_must_evaluate_to_a_value)
TOLMAR_MESSAGE_KEY(Invalid_assignment_expression)

// "$Expression_of_type " + the type's text + one of the four endings (each starts with a blank).
inline constexpr char Expression_of_type[] = "$Expression_of_type ";
inline constexpr char cannot_be_used_as_a_guard[] = " $cannot_be_used_as_a_guard";
inline constexpr char cannot_be_used_as_an_invariant[] = " $cannot_be_used_as_an_invariant";
inline constexpr char cannot_be_used_as_a_condition[] = " $cannot_be_used_as_a_condition";
inline constexpr char cannot_be_used_as_a_probability[] = " $cannot_be_used_as_a_probability";

// Locations, edges and chart items.
inline constexpr char Invariant_must_be_side_effect_free[] = "$Invariant_must_be_side-effect_free";
TOLMAR_MESSAGE_KEY(Only_one_cost_rate_is_allowed)
inline constexpr char Guard_must_be_side_effect_free[] = "$Guard_must_be_side-effect_free";
TOLMAR_MESSAGE_KEY(Channel_expected)
inline constexpr char Synchronisation_must_be_side_effect_free[] = "$Synchronisation_must_be_side-effect_free";
TOLMAR_MESSAGE_KEY(CSP_and_IO_synchronisations_cannot_be_mixed)
inline constexpr char Probability_must_be_side_effect_free[] = "$Probability_must_be_side-effect_free";
inline constexpr char Message_must_be_side_effect_free[] = "$Message_must_be_side-effect_free";
// A plain text.
inline constexpr char Branchpoint_without_transition[] = "No transition leaves this branchpoint";
inline constexpr char Condition_must_be_side_effect_free[] = "$Condition_must_be_side-effect_free";
// Warnings of locations and edges; two are plain texts.
TOLMAR_MESSAGE_KEY(Strict_invariant)
inline constexpr char Deprecated_reset_annotation[] =
    "Deprecated __RESET__ annotation: use \"{ integers } -> { floats }\" in learning query.";
TOLMAR_MESSAGE_KEY(Clock_guards_are_not_allowed_on_urgent_edges)
inline constexpr char Input_edges_must_be_deterministic[] = "SMC requires input edges to be deterministic";
TOLMAR_MESSAGE_KEY(Strict_bounds_on_urgent_edges_may_not_make_sense)
TOLMAR_MESSAGE_KEY(Outputs_should_be_uncontrollable_for_refinement_checking)
TOLMAR_MESSAGE_KEY(Inputs_should_be_controllable_for_refinement_checking)
TOLMAR_MESSAGE_KEY(CSP_synchronisations_are_incompatible_with_refinement_checking)

// Functions and statements.
TOLMAR_MESSAGE_KEY(Invalid_return_type)
inline constexpr char Dynamic_constructs_only_on_edges[] = "Dynamic constructs are only allowed on edges!";
TOLMAR_MESSAGE_KEY(Scalar_set_or_integer_expected)
TOLMAR_MESSAGE_KEY(Range_expected)
inline constexpr char Assertion_must_be_side_effect_free[] = "$Assertion_must_be_side-effect_free";

// Whole queries.
TOLMAR_MESSAGE_KEY(loadStrategy_and_saveStrategy_expect_a_string)
TOLMAR_MESSAGE_KEY(Property_must_be_a_valid_formula)
TOLMAR_MESSAGE_KEY(Nesting_of_path_quantifiers_is_not_allowed)
inline constexpr char MITL_inside_quantifier[] = "MITL inside forall or exists in non-MITL property";

// Channel priorities and I/O declarations.
inline constexpr char Index_must_be_side_effect_free[] = "$Index_must_be_side-effect_free";

}  // namespace QORL::msg
