// The message keys that the type checker attaches to a document's errors and warnings.
//
// Every text the checker reports lives here once. Keys begin with "$" and are translated by
// the client; the constant's name is the key without "$" ("-" written "_"). The few plain
// texts (messages about dynamic processes and internal faults of built queries) get a short
// name of their own.
#pragma once

namespace QORL::msg {

// Expression rules.
inline constexpr char Type_error[] = "$Type_error";
inline constexpr char Number_expected[] = "$Number_expected";
inline constexpr char Integer_expected[] = "$Integer_expected";
inline constexpr char Boolean_expected[] = "$Boolean_expected";
inline constexpr char Incompatible_types[] = "$Incompatible_types";
inline constexpr char Incompatible_type[] = "$Incompatible_type";
inline constexpr char Incompatible_argument[] = "$Incompatible_argument";
inline constexpr char Left_hand_side_value_expected[] = "$Left_hand_side_value_expected";
inline constexpr char Increment_operator_can_only_be_used_for_integers_and_cost_variables[] =
    "$Increment_operator_can_only_be_used_for_integers_and_cost_variables";
inline constexpr char Non_integer_types_must_use_regular_assignment_operator[] =
    "$Non-integer_types_must_use_regular_assignment_operator";
inline constexpr char Array_expected[] = "$Array_expected";
inline constexpr char First_argument_of_inline_if_must_be_an_integer[] =
    "$First_argument_of_inline_if_must_be_an_integer";
inline constexpr char Incompatible_arguments_to_inline_if[] = "$Incompatible_arguments_to_inline_if";
inline constexpr char Incompatible_type_for_comma_expression[] = "$Incompatible_type_for_comma_expression";
inline constexpr char Expression_does_not_have_any_effect[] = "$Expression_does_not_have_any_effect";

// Quantifiers, and the operands of queries.
inline constexpr char Expression_must_be_side_effect_free[] = "$Expression_must_be_side-effect_free";
inline constexpr char Property_must_be_side_effect_free[] = "$Property_must_be_side-effect_free";
inline constexpr char Clock_expected[] = "$Clock_expected";
inline constexpr char Integer_or_clock_expected[] = "$Integer_or_clock_expected";
inline constexpr char Clock_lower_bound_must_be_weak_and_upper_bound_strict[] =
    "$Clock_lower_bound_must_be_weak_and_upper_bound_strict";
inline constexpr char Clock_differences_are_not_supported[] = "$Clock_differences_are_not_supported";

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
inline constexpr char This_type_cannot_be_declared_const_or_meta[] = "$This_type_cannot_be_declared_const_or_meta";
inline constexpr char This_type_cannot_be_declared_inside_a_struct[] = "$This_type_cannot_be_declared_inside_a_struct";
inline constexpr char Prefix_const_not_allowed_for_clocks[] = "$Prefix_const_not_allowed_for_clocks";
inline constexpr char Prefix_meta_not_allowed_for_clocks[] = "$Prefix_meta_not_allowed_for_clocks";
inline constexpr char Invalid_array_size[] = "$Invalid_array_size";
inline constexpr char Range_over_this_type_not_allowed[] = "$Range_over_this_type_not_allowed";
inline constexpr char Reference_to_this_type_not_allowed[] = "$Reference_to_this_type_not_allowed";
inline constexpr char Prefix_urgent_only_allowed_for_locations_and_channels[] =
    "$Prefix_urgent_only_allowed_for_locations_and_channels";
inline constexpr char Prefix_committed_only_allowed_for_locations[] = "$Prefix_committed_only_allowed_for_locations";
inline constexpr char Prefix_broadcast_only_allowed_for_channels[] = "$Prefix_broadcast_only_allowed_for_channels";
inline constexpr char Prefix_hybrid_only_allowed_for_clocks[] = "$Prefix_hybrid_only_allowed_for_clocks";

// Compile-time values.
inline constexpr char Must_be_computable_at_compile_time[] = "$Must_be_computable_at_compile_time";

// Initialisers.
inline constexpr char Invalid_initialiser[] = "$Invalid_initialiser";
inline constexpr char Field_name_not_allowed_in_array_initialiser[] = "$Field_name_not_allowed_in_array_initialiser";
inline constexpr char Unknown_field[] = "$Unknown_field";
inline constexpr char Too_many_elements_in_initialiser[] = "$Too_many_elements_in_initialiser";
inline constexpr char Multiple_initialisers_for_field[] = "$Multiple_initialisers_for_field";
inline constexpr char Incomplete_initialiser[] = "$Incomplete_initialiser";

// Free process parameters on the system line.
inline constexpr char Free_process_parameters_must_be_a_bounded_integer_or_a_scalar[] =
    "$Free_process_parameters_must_be_a_bounded_integer_or_a_scalar";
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
inline constexpr char Progress_guard_must_evaluate_to_a_boolean[] = "$Progress_guard_must_evaluate_to_a_boolean";
inline constexpr char Progress_measure_must_evaluate_to_a_value[] = "$Progress_measure_must_evaluate_to_a_value";
inline constexpr char Invalid_assignment_expression[] = "$Invalid_assignment_expression";

// "$Expression_of_type " + the type's text + one of the four endings (each starts with a blank).
inline constexpr char Expression_of_type[] = "$Expression_of_type ";
inline constexpr char cannot_be_used_as_a_guard[] = " $cannot_be_used_as_a_guard";
inline constexpr char cannot_be_used_as_an_invariant[] = " $cannot_be_used_as_an_invariant";
inline constexpr char cannot_be_used_as_a_condition[] = " $cannot_be_used_as_a_condition";
inline constexpr char cannot_be_used_as_a_probability[] = " $cannot_be_used_as_a_probability";

// Locations, edges and chart items.
inline constexpr char Invariant_must_be_side_effect_free[] = "$Invariant_must_be_side-effect_free";
inline constexpr char Only_one_cost_rate_is_allowed[] = "$Only_one_cost_rate_is_allowed";
inline constexpr char Guard_must_be_side_effect_free[] = "$Guard_must_be_side-effect_free";
inline constexpr char Channel_expected[] = "$Channel_expected";
inline constexpr char Synchronisation_must_be_side_effect_free[] = "$Synchronisation_must_be_side-effect_free";
inline constexpr char CSP_and_IO_synchronisations_cannot_be_mixed[] = "$CSP_and_IO_synchronisations_cannot_be_mixed";
inline constexpr char Probability_must_be_side_effect_free[] = "$Probability_must_be_side-effect_free";
inline constexpr char Message_must_be_side_effect_free[] = "$Message_must_be_side-effect_free";
// A plain text.
inline constexpr char Branchpoint_without_transition[] = "No transition leaves this branchpoint";
inline constexpr char Condition_must_be_side_effect_free[] = "$Condition_must_be_side-effect_free";
// Warnings of locations and edges; two are plain texts.
inline constexpr char Strict_invariant[] = "$Strict_invariant";
inline constexpr char Deprecated_reset_annotation[] =
    "Deprecated __RESET__ annotation: use \"{ integers } -> { floats }\" in learning query.";
inline constexpr char Clock_guards_are_not_allowed_on_urgent_edges[] = "$Clock_guards_are_not_allowed_on_urgent_edges";
inline constexpr char Input_edges_must_be_deterministic[] = "SMC requires input edges to be deterministic";
inline constexpr char Strict_bounds_on_urgent_edges_may_not_make_sense[] =
    "$Strict_bounds_on_urgent_edges_may_not_make_sense";
inline constexpr char Outputs_should_be_uncontrollable_for_refinement_checking[] =
    "$Outputs_should_be_uncontrollable_for_refinement_checking";
inline constexpr char Inputs_should_be_controllable_for_refinement_checking[] =
    "$Inputs_should_be_controllable_for_refinement_checking";
inline constexpr char CSP_synchronisations_are_incompatible_with_refinement_checking[] =
    "$CSP_synchronisations_are_incompatible_with_refinement_checking";

// Functions and statements.
inline constexpr char Invalid_return_type[] = "$Invalid_return_type";
inline constexpr char Dynamic_constructs_only_on_edges[] = "Dynamic constructs are only allowed on edges!";
inline constexpr char Scalar_set_or_integer_expected[] = "$Scalar_set_or_integer_expected";
inline constexpr char Range_expected[] = "$Range_expected";
inline constexpr char Assertion_must_be_side_effect_free[] = "$Assertion_must_be_side-effect_free";

// Whole queries.
inline constexpr char loadStrategy_and_saveStrategy_expect_a_string[] =
    "$loadStrategy_and_saveStrategy_expect_a_string";
inline constexpr char Property_must_be_a_valid_formula[] = "$Property_must_be_a_valid_formula";
inline constexpr char Nesting_of_path_quantifiers_is_not_allowed[] = "$Nesting_of_path_quantifiers_is_not_allowed";
inline constexpr char MITL_inside_quantifier[] = "MITL inside forall or exists in non-MITL property";

// Channel priorities and I/O declarations.
inline constexpr char Index_must_be_side_effect_free[] = "$Index_must_be_side-effect_free";

}  // namespace QORL::msg
