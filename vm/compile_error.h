// CompileError: a fault of the model found while compiling it, with the source range it
// concerns; the model compiler reports it as an error of the model at that range. It lives
// here, below the compiler, because the external functions of the byte-code machine raise
// it while the compiler prepares them (and when a call meets an unsupported return type).
#pragma once

#include "modeldoc/position.h"

#include <stdexcept>
#include <string>

class CompileError : public std::logic_error
{
public:
    CompileError(const std::string& message, QORL::position_t position)
        : std::logic_error(message), position(position)
    {
    }
    ~CompileError() override = default;

    const QORL::position_t& getPosition() const noexcept { return position; }

private:
    QORL::position_t position;
};
