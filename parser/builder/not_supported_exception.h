// The exception of a builder event that the builder at hand does not implement.
//
// Every default slot of AbstractBuilder throws it. The parser has no handler for it, so it ends
// the parse and reaches the caller of the parse entry point.
#pragma once

#include <exception>
#include <string>

namespace QORL {

class NotSupportedException : public std::exception
{
public:
    explicit NotSupportedException(const char* message) : message_(message) {}

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace QORL
