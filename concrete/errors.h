// Run-time errors of concrete simulation. A run that cannot go on is an error of the
// run; the server answers it with an error reply carrying the text.
#pragma once

#include <stdexcept>
#include <string>

// A random step found no transition to take.
class NoTransitionAvailableException : public std::logic_error
{
public:
    explicit NoTransitionAvailableException(const std::string& message) : std::logic_error(message) {}
    ~NoTransitionAvailableException() override = default;
};
