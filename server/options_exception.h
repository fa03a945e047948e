// The error of an option value that parses but is not allowed.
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
