// The help texts and the lookups of the numbered options.
#include "server/option_table.h"

#include <cassert>
#include <iomanip>
#include <sstream>

// Builds the help text of a numbered option and matches typed values to codes. Codes are text, so
// a number is compared by its decimal spelling and a string by its beginning. typed_diagnostic
// finds the entry for a typed code; shown_diagnostic goes back from a record to an entry.
std::string help_text(const option_help_format& format, const std::vector<choice_text>& choices)
{
    std::ostringstream out;
    out << format.head;
    const char* between = "";
    for (const choice_text& choice : choices) {
        if (choice.help != nullptr) {
            // setw lasts for one output only, so it pads the code and is set again for each
            // choice.
            out << between << format.indent << std::setw(format.width) << choice.code << format.separator
                << choice.help;
            between = "\n";
        }
    }
    out << format.tail;
    return out.str();
}

bool types_code(int32_t typed, const char* code)
{
    return std::to_string(typed) == code;
}

bool types_code(uint64_t typed, const char* code)
{
    return std::to_string(typed) == code;
}

// A prefix match: "2abc" selects code "2".
bool types_code(const std::string& typed, const char* code)
{
    return typed.starts_with(code);
}

const diagnostic_choice* typed_diagnostic(int32_t typed)
{
    for (const diagnostic_choice& choice : diagnostic_choices) {
        if (types_code(typed, choice.text.code)) {
            return &choice;
        }
    }
    return nullptr;
}

const diagnostic_choice& shown_diagnostic(const Options& record)
{
    const diagnostic_choice* shown = nullptr;
    for (const diagnostic_choice& choice : diagnostic_choices) {
        if (choice.trace != record.diagnosticTrace) {
            continue;
        }
        if (!choice.criterion.has_value() || *choice.criterion == record.optimalityCriterion) {
            return choice;
        }
        shown = &choice;
    }
    // Reached when no entry fits the criterion too; the last one of the trace kind then stands in.
    // With NDEBUG the assert is gone, so the table must cover each kind.
    assert(shown != nullptr && "every trace kind has a diagnostic code");
    return *shown;
}
