// Exceptions of the protocol layer. Each carries only its message; the request loop
// decides the reply by the class (error object, or error reply and exit for FatalError).
#pragma once

#include <stdexcept>
#include <string>

// A request that the session cannot serve; answered with {"#error":text}.
class protocol_error : public std::logic_error
{
public:
    explicit protocol_error(const std::string& message) : std::logic_error(message) {}
    ~protocol_error() override = default;
};

// The message is the command name that the command table lacks.
class unknown_command_error : public protocol_error
{
public:
    explicit unknown_command_error(const std::string& name) : protocol_error(name) {}
    ~unknown_command_error() override = default;
};

// The message is the "cmd" received where "continue" or "interrupt" was due.
class unexpected_command_error : public protocol_error
{
public:
    explicit unexpected_command_error(const std::string& name) : protocol_error(name) {}
    ~unexpected_command_error() override = default;
};

namespace protocol {

// A state or other object sent by the client that does not fit the current system.
class ProtocolError : public std::logic_error
{
public:
    explicit ProtocolError(const std::string& message) : std::logic_error(message) {}
    ~ProtocolError() override = default;
};

}  // namespace protocol

// A fault after which the server cannot go on: answered with an error reply, then the
// process ends with status 1.
class FatalError : public std::logic_error
{
public:
    explicit FatalError(const std::string& message) : std::logic_error(message) {}
    ~FatalError() override = default;
};
