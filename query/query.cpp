// The expectation of a query record: its outcome and its limits.
#include "query/query.h"

std::int32_t Query::Expectation::result() const
{
    const std::int32_t* code = std::get_if<std::int32_t>(&outcome);
    return code != nullptr ? *code : RESULT_NONE;
}

double Query::Expectation::value() const
{
    const double* number = std::get_if<double>(&outcome);
    return number != nullptr ? *number : 0.0;
}

void Query::Expectation::setResult(Query& query, std::int32_t code)
{
    query.expectation = Expectation{};
    query.expectation->outcome = code;
}

void Query::Expectation::setTimeLimit(Query& query, std::uint64_t milliseconds)
{
    if (!query.expectation) query.expectation = Expectation{};
    query.expectation->timeLimit = milliseconds;
}

void Query::Expectation::setMemoryLimit(Query& query, std::uint64_t kilobytes)
{
    if (!query.expectation) query.expectation = Expectation{};
    query.expectation->memoryLimit = kilobytes;
}
