// `Query`: the record of one parsed property, as the query builders make it and the engines read
// it (a job runs over a copy of the builder's last record).
//
// Subjections and the imitation point at records of the same builder's list, which never moves
// its elements; a copy keeps pointing into that list. The expected outcome of an expectation
// comment is a tagged value: a verdict (kind 0) or a numeric value (kind 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "modeldoc/expression.h"
#include "modeldoc/query.h"
#include "query/property_type.h"
#include "query/verdict.h"

struct Query
{
    /// The expected outcome and the resource limits of an expectation comment.
    struct Expectation
    {
        /// A verdict (WAITING: none expected), or the expected numeric value.
        std::variant<Verdict, double> outcome{Verdict::WAITING};
        std::uint64_t timeLimit = 0;    ///< milliseconds; 0 for none
        std::uint64_t memoryLimit = 0;  ///< kilobytes; 0 for none

        /// 0: a result code is expected; 1: a value is expected.
        std::int32_t kind() const { return static_cast<std::int32_t>(outcome.index()); }
        /// The expected verdict; WAITING when none is expected or a value is.
        Verdict result() const;
        /// The expected value; 0 when a result code is expected.
        double value() const;

        /// Replaces the query's expectation by one with the verdict and no limits.
        static void setResult(Query& query, Verdict verdict);
        /// Sets the time limit, keeping the outcome; makes an empty expectation when there is none.
        static void setTimeLimit(Query& query, std::uint64_t milliseconds);
        /// Sets the memory limit likewise.
        static void setMemoryLimit(Query& query, std::uint64_t kilobytes);
    };

    std::int32_t line = 0;      ///< source line of the property
    std::int32_t number = 0;    ///< position in the builder's list, from 0
    PropertyType type = PT_AG;  ///< 0 until classified
    QORL::expression_t formula;
    std::vector<QORL::option_t> options;  ///< (name, value) pairs given with the query text
    StrategyKind strategyKind = SK_NONE;
    std::vector<const Query*> subjections;  ///< strategies the query is checked under
    /// Where the name of each subjection stands in the query text, in the same order.
    std::vector<QORL::position_t> subjectionPlaces;
    const Query* imitation = nullptr;  ///< the strategy the query imitates, or none
    QORL::position_t imitationPlace;   ///< where its name stands in the query text
    std::string strategyName;          ///< the name declared for its strategy; empty when none
    std::optional<Expectation> expectation;

    /// Reads an expectation text (comma-separated result words, values and limits such as
    /// "sat,10s,1.5MB") into the query's expectation. Unreadable tokens are reported on
    /// standard error and skipped.
    static void parseExpectation(const std::string& text, Query& query);
};
