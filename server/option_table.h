// The numbered options as the client meets them, generated from base/option_list.def: for
// each code enumeration an `option_set` with the option's name, its error label, its key in
// "getOptionsInfo", the record field it sets and its choices (the code as the client types
// it, the key shown for it, its line of help). The option parser, the option descriptions and
// "getOptionsInfo" all read their codes from here.
#pragma once

#include "base/options.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

// A choice "getOptionsInfo" does not show.
inline constexpr int NOT_SHOWN = -1;

// How the help text of an option lists its choices: head, then one line per choice joined by
// line breaks, then tail; a line is indent, the code right-aligned in width, separator and
// the choice's help.
struct option_help_format
{
    const char* head;
    const char* indent;
    int width;
    const char* separator;
    const char* tail;
};

// One choice as the client meets it.
struct choice_text
{
    const char* code;     // as the client types it
    int shown_at;         // its place in the list of "getOptionsInfo", or NOT_SHOWN
    const char* display;  // its key there
    const char* help;     // its line of the option's help; nullptr: none
};

template <typename Code>
struct option_choice
{
    Code value;
    choice_text text;
};

template <typename Code>
struct option_set;

// Each set lists its rows and then an empty one, so that a set without choices is no empty
// array.
// clang-format off
#define TOLMAR_OPTION_SET(Enum, type, field_, name_, short_, typed_, label_, display_, head, indent, width, separator, \
                          tail)                                                                                       \
    template <> struct option_set<Enum> {                                                                             \
        using typed = typed_;                                                                                         \
        static constexpr Enum Options::*field = &Options::field_;                                                     \
        static constexpr const char* name = name_;                                                                    \
        static constexpr const char* short_name = short_;                                                             \
        static constexpr const char* label = label_;                                                                  \
        static constexpr const char* display = display_;                                                              \
        static constexpr option_help_format help{head, indent, width, separator, tail};                               \
        static constexpr option_choice<Enum> rows[] = {
#define TOLMAR_OPTION_CODES(Enum, type, field_)                                                                       \
    template <> struct option_set<Enum> {                                                                             \
        static constexpr Enum Options::*field = &Options::field_;                                                     \
        static constexpr option_choice<Enum> rows[] = {
#define TOLMAR_OPTION_CHOICE(Enum, enumerator, value, code, shown_at, display, help)                                  \
            {Enum::enumerator, {code, shown_at, display, help}},
#define TOLMAR_OPTION_VALUE(Enum, enumerator, value)
#define TOLMAR_OPTION_END(Enum) {}}; };
#define TOLMAR_DIAGNOSTIC_CHOICE(...)
#include "base/option_list.def"
// clang-format on

// The choices of a set, in the order of the list.
template <typename Code>
constexpr std::span<const option_choice<Code>> option_choices()
{
    return {option_set<Code>::rows, std::size(option_set<Code>::rows) - 1};
}

// A code of the diagnostic option: the trace kind it sets and the criterion, if it sets one.
struct diagnostic_choice
{
    DiagnosticTrace trace;
    std::optional<OptimalityCriterion> criterion;
    choice_text text;
};

namespace diagnostic_criterion {
using enum OptimalityCriterion;
inline constexpr std::optional<OptimalityCriterion> KEPT;
}  // namespace diagnostic_criterion

// clang-format off
inline constexpr diagnostic_choice diagnostic_choices[] = {
#define TOLMAR_OPTION_SET(...)
#define TOLMAR_OPTION_CODES(...)
#define TOLMAR_OPTION_CHOICE(...)
#define TOLMAR_OPTION_VALUE(...)
#define TOLMAR_OPTION_END(...)
#define TOLMAR_DIAGNOSTIC_CHOICE(code, trace, criterion, shown_at, display, help)                                     \
    {DiagnosticTrace::trace, diagnostic_criterion::criterion, {code, shown_at, display, help}},
#include "base/option_list.def"
};
// clang-format on

// The texts of a set's choices in the order of the list; for the diagnostic trace, those of
// the diagnostic option's codes.
template <typename Code>
std::vector<choice_text> choice_texts()
{
    std::vector<choice_text> texts;
    if constexpr (std::is_same_v<Code, DiagnosticTrace>) {
        for (const diagnostic_choice& choice : diagnostic_choices) {
            texts.push_back(choice.text);
        }
    } else {
        for (const option_choice<Code>& choice : option_choices<Code>()) {
            texts.push_back(choice.text);
        }
    }
    return texts;
}

// The help text of an option from its format and its choices' lines.
std::string help_text(const option_help_format& format, const std::vector<choice_text>& choices);

template <typename Code>
std::string option_help()
{
    return help_text(option_set<Code>::help, choice_texts<Code>());
}

// The option's name as the option library takes it: the long name, then the short one after
// a comma.
template <typename Code>
std::string option_spelling()
{
    using set = option_set<Code>;
    // Appended rather than concatenated: GCC 12 warns falsely (-Warray-bounds) on the
    // temporary of `std::string + const char*`.
    std::string spelling = set::name;
    if (set::short_name != nullptr) {
        spelling.append(",").append(set::short_name);
    }
    return spelling;
}

// Whether the value a client typed selects the code typed as code: a number equal to it, or a
// word that begins with it.
bool types_code(int32_t typed, const char* code);
bool types_code(uint64_t typed, const char* code);
bool types_code(const std::string& typed, const char* code);

// The choice a typed value selects, or nullptr.
template <typename Code>
const option_choice<Code>* typed_choice(const typename option_set<Code>::typed& typed)
{
    for (const option_choice<Code>& choice : option_choices<Code>()) {
        if (types_code(typed, choice.text.code)) {
            return &choice;
        }
    }
    return nullptr;
}

const diagnostic_choice* typed_diagnostic(int32_t typed);

// The diagnostic code that shows a record's trace kind and criterion: the first row of the
// trace kind that keeps the criterion or sets this one, or else the kind's last row.
const diagnostic_choice& shown_diagnostic(const Options& record);
