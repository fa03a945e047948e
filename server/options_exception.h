// The errors of option strings: a value that parses but is not allowed, and an option after
// which the server cannot go on.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class OptionsException : public std::logic_error
{
public:
    explicit OptionsException(const std::string& message) : std::logic_error(message) {}

    // "Invalid value <value> used for <label>"; a double in six fixed decimals (0.600000).
    OptionsException(const std::string& label, int32_t value) : OptionsException(invalid(label, std::to_string(value)))
    {
    }
    OptionsException(const std::string& label, uint32_t value) : OptionsException(invalid(label, std::to_string(value)))
    {
    }
    OptionsException(const std::string& label, uint64_t value) : OptionsException(invalid(label, std::to_string(value)))
    {
    }
    OptionsException(const std::string& label, double value) : OptionsException(invalid(label, std::to_string(value)))
    {
    }

private:
    static std::string invalid(const std::string& label, const std::string& value)
    {
        return "Invalid value " + value + " used for " + label;
    }
};

// An option the server cannot go on with (an unknown simulation format, an empty document file
// name). The request loop writes no reply for it and lets it pass; main writes the message and
// a line break to standard error and ends the server with status 1.
class fatal_option_error : public std::runtime_error
{
public:
    explicit fatal_option_error(const std::string& message) : std::runtime_error(message) {}
};
