// A builder that records every parser event as text (see recording_builder.h).
#include "parser/tests/recording_builder.h"

#include <array>
#include <charconv>

#include "modeldoc/kind.h"
#include "modeldoc/type_exception.h"

namespace QORL::testing {

// A built-in function is looked up first and wins over the name in the kind list. The range check
// has to precede both steps, because the value is cast to kind_t and then used as an array index.
std::string kindName(int kind)
{
    if (kind < 0 || kind >= KIND_COUNT) return std::to_string(kind);
    if (const char* function = builtinFunctionName(static_cast<kind_t>(kind))) return function;
    static constexpr std::array<const char*, KIND_COUNT> names = [] {
        std::array<const char*, KIND_COUNT> result{};
// Every entry of the list is stored at the index given by its own value, so the table does not
// depend on the order of the entries. The lambda is evaluated at compile time.
#define QORL_KIND(name, value, operands, family, precedence, form, text) result[value] = #name;
#include "modeldoc/kind_list.def"
        return result;
    }();
    return names[kind];
}

std::string RecordingBuilder::log() const
{
    std::string result;
    for (const std::string& call : calls) {
        if (!result.empty()) result += ' ';
        result += call;
    }
    return result;
}

std::string RecordingBuilder::errorLog() const
{
    std::string result;
    for (const Report& error : errors) {
        if (!result.empty()) result += " | ";
        result += error.message;
    }
    return result;
}

void RecordingBuilder::addSourcePosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line,
                                         const std::string& path)
{
    positions.push_back({position, offset, line, path});
}

void RecordingBuilder::reportError(const TypeException& error)
{
    // The range is the builder's current one at the moment of the call, not something carried by
    // the exception.
    errors.push_back({error.what(), this->position.start, this->position.end});
}

void RecordingBuilder::reportWarning(const TypeException& warning)
{
    warnings.push_back({warning.what(), this->position.start, this->position.end});
}

bool RecordingBuilder::isTypeName(const char* name)
{
    return typeNames.count(name) != 0;
}

// Builds the text of one call, appends it to the log and only then throws if the slot is listed in
// failingSlots. A failing call therefore still shows up in the log.
void RecordingBuilder::record(const char* slot, const std::vector<std::string>& arguments)
{
    std::string call = slot;
    if (arguments.size() != 0) {
        call += '(';
        bool first = true;
        for (const std::string& argument : arguments) {
            if (!first) call += ',';
            call += argument;
            first = false;
        }
        call += ')';
    }
    if (logRanges) call += "@" + std::to_string(this->position.start) + "-" + std::to_string(this->position.end);
    calls.push_back(call);
    if (failingSlots.count(slot) != 0) throw TypeException("$Failed_" + std::string(slot));
}

std::string RecordingBuilder::number(double value)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Two values a and b give "[a,b]", an empty list gives "[]".
std::string RecordingBuilder::joined(const std::vector<std::string>& values)
{
    std::string result = "[";
    for (std::size_t i = 0; i < values.size(); ++i) result += (i ? "," : "") + values[i];
    return result + "]";
}

// Each event records its name and its arguments.
#define QORL_KIND_ARGUMENT(argument) \
    Kind                             \
    {                                \
        argument                     \
    }
// Expands to one member function per event in the list. The arguments come with their own
// parentheses, so "shown arguments" turns into a call. Arguments wrapped in Kind select the
// overload of show that writes a name; a bare int would be logged as a number.
#define QORL_BUILDER_EVENT(name, parameters, arguments, fallback) \
    void RecordingBuilder::name parameters                        \
    {                                                             \
        record(#name, shown arguments);                           \
    }
#include "parser/builder/builder_events.def"

}  // namespace QORL::testing
