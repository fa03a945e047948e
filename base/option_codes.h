// The numbered choices of the options record, one enumeration per field, generated from the
// one list base/option_list.def (which says what each code means). Each value is the code the
// record holds; each underlying type is the field's own, so the record's layout stays as it
// is. The code a client types for a value, and its texts, are in the list too; the server
// reads them through server/option_table.h. Where a code meets a number, `option_code` gives
// it (8-bit codes: widen to print); `option_values` lists every code of an enumeration.
#pragma once

#include <cstdint>
#include <type_traits>

// clang-format off
#define TOLMAR_OPTION_SET(Enum, type, ...) enum class Enum : type {
#define TOLMAR_OPTION_CODES(Enum, type, field) enum class Enum : type {
#define TOLMAR_OPTION_CHOICE(Enum, enumerator, value, ...) enumerator = value,
#define TOLMAR_OPTION_VALUE(Enum, enumerator, value) enumerator = value,
#define TOLMAR_OPTION_END(Enum) };
#define TOLMAR_DIAGNOSTIC_CHOICE(...)
#include "base/option_list.def"
// clang-format on

template <typename Code>
concept OptionCode = std::is_enum_v<Code>;

// The number a code stands for.
template <OptionCode Code>
constexpr std::underlying_type_t<Code> option_code(Code code)
{
    return static_cast<std::underlying_type_t<Code>>(code);
}

namespace option_detail {

template <typename Code>
struct values_of;

// clang-format off
#define TOLMAR_OPTION_SET(Enum, ...) template <> struct values_of<Enum> { static constexpr Enum all[] = {
#define TOLMAR_OPTION_CODES(Enum, ...) template <> struct values_of<Enum> { static constexpr Enum all[] = {
#define TOLMAR_OPTION_CHOICE(Enum, enumerator, ...) Enum::enumerator,
#define TOLMAR_OPTION_VALUE(Enum, enumerator, value) Enum::enumerator,
#define TOLMAR_OPTION_END(Enum) }; };
#define TOLMAR_DIAGNOSTIC_CHOICE(...)
#include "base/option_list.def"
// clang-format on

}  // namespace option_detail

// Every code of an enumeration, in the order of the list.
template <OptionCode Code>
inline constexpr auto& option_values = option_detail::values_of<Code>::all;
