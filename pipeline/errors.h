// The errors the symbolic engine raises for queries and settings it refuses. Both are
// LogicErrors, so the request loop answers them with an error reply carrying the message.
#pragma once

#include "model/exceptions.h"

#include <string>

namespace pipeline {

// A query the engine cannot check as asked.
class QueryError : public LogicError
{
public:
    explicit QueryError(const std::string& message) : LogicError(message) {}
    ~QueryError() override = default;
};

// A strategy that zone-based checking cannot follow was attached to a symbolic search.
class UnstableZoneStrategyUnsupported : public LogicError
{
public:
    static constexpr const char* message = "$Modelchecking_zone_unstable_strategy_unsupported";

    UnstableZoneStrategyUnsupported() : LogicError(message) {}
    ~UnstableZoneStrategyUnsupported() override = default;
};

}  // namespace pipeline
