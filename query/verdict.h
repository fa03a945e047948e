// `Verdict`: the state of a job and the outcome of a query, one type from the status a job
// keeps to the letter a client reads. Its numbers and texts come from one list,
// query/verdict_list.def; no code computes one number from another.
//
// The enumerator's value is the job's status and an expectation's result code; a result reply
// carries the reply code (0 satisfied ... 5 interrupted) and writes it as its letter.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

enum class Verdict : std::int32_t {
#define QORL_VERDICT(name, code, reply, letter, text) name = code,
#include "query/verdict_list.def"
};

namespace query {

/// The reply code of a verdict that no reply carries: a job that has not ended.
inline constexpr std::int32_t NO_REPLY = -1;

namespace detail {

struct verdict_row_t
{
    Verdict verdict;
    std::int32_t reply;
    char letter;
    const char* text;
};

inline constexpr verdict_row_t verdictRows[] = {
#define QORL_VERDICT(name, code, reply, letter, text) {Verdict::name, reply, letter, text},
#include "query/verdict_list.def"
};

// The row of a verdict; null for a value outside the list.
constexpr const verdict_row_t* verdictRow(Verdict verdict) noexcept
{
    for (const verdict_row_t& row : verdictRows) {
        if (row.verdict == verdict) return &row;
    }
    return nullptr;
}

}  // namespace detail

/// The reply code of the verdict; NO_REPLY for waiting, running and values outside the list.
constexpr std::int32_t replyCode(Verdict verdict) noexcept
{
    const detail::verdict_row_t* row = detail::verdictRow(verdict);
    return row != nullptr ? row->reply : NO_REPLY;
}

/// The verdict a reply code stands for; none for a code no verdict has.
constexpr std::optional<Verdict> verdictOfReply(std::int32_t code) noexcept
{
    if (code == NO_REPLY) return std::nullopt;
    for (const detail::verdict_row_t& row : detail::verdictRows) {
        if (row.reply == code) return row.verdict;
    }
    return std::nullopt;
}

/// The letter a client reads ('T', 'F', 'M', 'N', 'E', 'I'); '\0' for a verdict with no reply.
constexpr char replyLetter(Verdict verdict) noexcept
{
    const detail::verdict_row_t* row = detail::verdictRow(verdict);
    return row != nullptr ? row->letter : '\0';
}

/// The verdict's name in test output ("satisfied", "maybe unsatisfied", ...); empty for a value
/// outside the list.
constexpr const char* verdictText(Verdict verdict) noexcept
{
    const detail::verdict_row_t* row = detail::verdictRow(verdict);
    return row != nullptr ? row->text : "";
}

/// What a run concludes: satisfied, not satisfied, their maybes, or error. Waiting and running
/// are not conclusions, and interrupted is the session's word for a run, not the run's.
constexpr bool isConclusion(Verdict verdict) noexcept
{
    return replyCode(verdict) != NO_REPLY && verdict != Verdict::INTERRUPTED;
}

}  // namespace query

/// The verdict's text, for messages and test output.
inline std::ostream& operator<<(std::ostream& out, Verdict verdict)
{
    return out << query::verdictText(verdict);
}
