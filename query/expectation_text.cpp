// The expectation text of a query: comma-separated tokens, read after upper-casing.
//
// A token is a result word (SAT, UNSAT, MAYBE_TRUE, ERROR, ...), which replaces the whole
// expectation, or a number with an optional unit: without a unit an expected value (which also
// replaces the expectation), with a memory unit (B, KB, MB, GB, TB) a limit in kilobytes, with a
// time unit (MS, S, M, H, D) a limit in milliseconds. Tokens are not trimmed. A limit that is
// negative or does not fit 64 bits is as unreadable as a token without a number.
#include <array>
#include <cctype>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "query/query.h"

namespace {

constexpr char unreadableToken[] = "Could not parse EXPECT token: ";

struct word_t
{
    std::string_view word;
    Verdict result;
};

constexpr std::array<word_t, 19> resultWords{{
    {"T", Verdict::SATISFIED},
    {"SAT", Verdict::SATISFIED},
    {"SATISFIED", Verdict::SATISFIED},
    {"TRUE", Verdict::SATISFIED},
    {"F", Verdict::NOT_SATISFIED},
    {"UNSAT", Verdict::NOT_SATISFIED},
    {"UNSATISFIED", Verdict::NOT_SATISFIED},
    {"FALSE", Verdict::NOT_SATISFIED},
    {"MT", Verdict::MAYBE_SATISFIED},
    {"MSAT", Verdict::MAYBE_SATISFIED},
    {"MAYBE_SATISFIED", Verdict::MAYBE_SATISFIED},
    {"MAYBE_TRUE", Verdict::MAYBE_SATISFIED},
    {"MF", Verdict::MAYBE_NOT_SATISFIED},
    {"MUNSAT", Verdict::MAYBE_NOT_SATISFIED},
    {"MAYBE_UNSATISFIED", Verdict::MAYBE_NOT_SATISFIED},
    {"MAYBE_FALSE", Verdict::MAYBE_NOT_SATISFIED},
    {"E", Verdict::ERROR},
    {"ERR", Verdict::ERROR},
    {"ERROR", Verdict::ERROR},
}};

enum class limit_t { MEMORY, TIME };

struct unit_t
{
    std::string_view word;
    limit_t limit;
    double factor;  ///< kilobytes or milliseconds per unit
};

constexpr std::array<unit_t, 10> units{{
    {"B", limit_t::MEMORY, 1.0 / 1024},
    {"KB", limit_t::MEMORY, 1.0},
    {"MB", limit_t::MEMORY, 1024.0},
    {"GB", limit_t::MEMORY, 1024.0 * 1024},
    {"TB", limit_t::MEMORY, 1024.0 * 1024 * 1024},
    {"MS", limit_t::TIME, 1.0},
    {"S", limit_t::TIME, 1000.0},
    {"M", limit_t::TIME, 1000.0 * 60},
    {"H", limit_t::TIME, 1000.0 * 60 * 60},
    {"D", limit_t::TIME, 1000.0 * 60 * 60 * 24},
}};

/// 2^64: the first double that no longer fits an unsigned 64-bit limit.
constexpr double limitEnd = 18446744073709551616.0;

/// Reads one token that is not a result word; false when it cannot be read.
bool readAmount(const std::string& token, Query& query)
{
    std::istringstream in(token);
    double number = 0;
    if (!(in >> number)) return false;
    std::string unit;
    if (!(in >> unit)) {
        query.expectation = Query::Expectation{};
        query.expectation->outcome = number;
        return true;
    }
    for (const unit_t& candidate : units) {
        if (candidate.word != unit) continue;
        // Computed in double and truncated toward zero; what does not convert is refused.
        const double amount = number * candidate.factor;
        if (!(amount >= 0 && amount < limitEnd)) return false;
        const auto limit = static_cast<std::uint64_t>(amount);
        if (candidate.limit == limit_t::MEMORY) {
            Query::Expectation::setMemoryLimit(query, limit);
        } else {
            Query::Expectation::setTimeLimit(query, limit);
        }
        return true;
    }
    return false;
}

void readToken(const std::string& token, Query& query)
{
    for (const word_t& word : resultWords) {
        if (word.word == token) {
            Query::Expectation::setResult(query, word.result);
            return;
        }
    }
    if (!readAmount(token, query)) std::cerr << unreadableToken << token << std::endl;
}

}  // namespace

void Query::parseExpectation(const std::string& text, Query& query)
{
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t start = 0;
    while (start < upper.size()) {
        const std::size_t comma = upper.find(',', start);
        const std::size_t end = comma == std::string::npos ? upper.size() : comma;
        readToken(upper.substr(start, end - start), query);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}
