// A builder for the parser's tests: it records every event as one line of text.
//
// Calls are logged as "slot(arg,arg)" ("typePop" without arguments); kinds are written by name
// ("exprBinary(PLUS)"). Errors and warnings are kept with the range they were reported at, and
// the position records with their four values. Slots named in failingSlots throw a
// TypeException after recording, to exercise the parser's guards.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "parser/builder/abstract_builder.h"

namespace QORL::testing {

/// The name of a kind as the tests write it ("PLUS", "MIN_EXP"; a built-in function by the name
/// it is written by, "fabs"); the number for a value outside the kinds.
std::string kindName(int kind);

class RecordingBuilder : public AbstractBuilder
{
public:
    struct Report
    {
        std::string message;
        std::uint32_t start;
        std::uint32_t end;
    };
    struct PositionRecord
    {
        std::uint32_t position;
        std::uint32_t offset;
        std::uint32_t line;
        std::string path;
    };

    std::vector<std::string> calls;
    std::vector<Report> errors;
    std::vector<Report> warnings;
    std::vector<PositionRecord> positions;
    /// Identifiers that isTypeName answers true for.
    std::set<std::string> typeNames;
    /// Slots that throw TypeException("$Failed_<slot>") after recording.
    std::set<std::string> failingSlots;
    /// When set, each logged call carries the source range it was made at: "slot(args)@start-end".
    bool logRanges = false;

    /// Every call joined by single blanks.
    std::string log() const;
    /// The error messages joined by " | ".
    std::string errorLog() const;

    void addSourcePosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line,
                           const std::string& path) override;
    void reportError(const TypeException& error) override;
    void reportWarning(const TypeException& warning) override;
    bool isTypeName(const char* name) override;

    // Every event slot, recorded.
#define QORL_BUILDER_EVENT(name, parameters, arguments, fallback) void name parameters override;
#include "parser/builder/builder_events.def"
private:
    /// A kind argument, written by name.
    struct Kind
    {
        int value;
    };
    void record(const char* slot, const std::vector<std::string>& arguments);
    template <typename... Arguments>
    static std::vector<std::string> shown(const Arguments&... arguments)
    {
        return {show(arguments)...};
    }
    static std::string show(Kind kind)
    {
        return kindName(kind.value);
    }
    static std::string show(bool value)
    {
        return flag(value);
    }
    static std::string show(char value)
    {
        return std::to_string(static_cast<int>(value));
    }
    static std::string show(const char* value)
    {
        return text(value);
    }
    static std::string show(double value)
    {
        return number(value);
    }
    static std::string show(const std::string& value)
    {
        return value;
    }
    static std::string show(const std::vector<std::string>& values)
    {
        return joined(values);
    }
    template <typename Integer>
    requires std::is_integral_v<Integer>
    static std::string show(Integer value)
    {
        return std::to_string(value);
    }
    static std::string flag(bool value)
    {
        return value ? "true" : "false";
    }
    static std::string text(const char* value)
    {
        return value == nullptr ? "(null)" : value;
    }
    static std::string number(double value);
    static std::string joined(const std::vector<std::string>& values);
};

}  // namespace QORL::testing
