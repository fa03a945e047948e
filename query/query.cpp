// The expectation of a query record: its outcome and its limits.
#include "query/query.h"

Verdict Query::Expectation::result() const
{
    // get_if yields null when the other alternative is held, so asking for the wrong kind gives a
    // default instead of an exception.
    const Verdict* verdict = std::get_if<Verdict>(&outcome);
    return verdict != nullptr ? *verdict : Verdict::WAITING;
}

double Query::Expectation::value() const
{
    const double* number = std::get_if<double>(&outcome);
    return number != nullptr ? *number : 0.0;
}

void Query::Expectation::setResult(Query& query, Verdict verdict)
{
    // Starting afresh also drops limits set earlier, so the verdict must be set before them.
    query.expectation = Expectation{};
    query.expectation->outcome = verdict;
}

void Query::Expectation::setTimeLimit(Query& query, std::uint64_t milliseconds)
{
    // A fresh expectation holds WAITING, so a limit alone expects no verdict.
    if (!query.expectation) query.expectation = Expectation{};
    query.expectation->timeLimit = milliseconds;
}

void Query::Expectation::setMemoryLimit(Query& query, std::uint64_t kilobytes)
{
    if (!query.expectation) query.expectation = Expectation{};
    query.expectation->memoryLimit = kilobytes;
}
