// The message keys that the type checker attaches to a document's errors and warnings.
//
// Every text the checker reports lives here once. Keys begin with "$" and are translated by
// the client; the constant's name is the key without "$" ("-" written "_").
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

}  // namespace QORL::msg
