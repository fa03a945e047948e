// The message keys of the parser's syntax-error messages.
//
// The parser words its messages in English ("syntax error, unexpected %s, expecting %s or %s");
// the client translates keys instead, so each form is replaced by its key before the
// placeholders are filled.
#include <cstring>

#include "parser/internal/parse_state.h"

namespace QORL::internal {

namespace {

constexpr const char* nestingTooDeep =
    "Nested too deeply for the parser: its stack holds 200 entries (about 195 nested parentheses, or 98 "
    "chained assignments)";

struct MessageKey
{
    const char* message;
    const char* key;
};

constexpr MessageKey MESSAGE_KEYS[] = {
    {"syntax error", "$syntax_error"},
    // The value stacks are full (YYMAXDEPTH in grammar.y): the text names the limit a user met,
    // not memory, which is not short.
    {"memory exhausted", nestingTooDeep},
    {"syntax error, unexpected %s", "$syntax_error: $unexpected %s"},
    {"syntax error, unexpected %s, expecting %s", "$syntax_error: $unexpected %s, $expecting %s"},
    {"syntax error, unexpected %s, expecting %s or %s", "$syntax_error: $unexpected %s, $expecting %s $or %s"},
    {"syntax error, unexpected %s, expecting %s or %s or %s",
     "$syntax_error: $unexpected %s, $expecting %s $or %s $or %s"},
    {"syntax error, unexpected %s, expecting %s or %s or %s or %s",
     "$syntax_error: $unexpected %s, $expecting %s $or %s $or %s $or %s"},
};

}  // namespace

const char* const KEYWORD_NOT_ALLOWED = "$Keywords_are_not_allowed_here";
const char* const NESTING_TOO_DEEP = nestingTooDeep;

const char* syntaxMessageKey(const char* message)
{
    for (const MessageKey& entry : MESSAGE_KEYS) {
        if (std::strcmp(entry.message, message) == 0) return entry.key;
    }
    return message;
}

}  // namespace QORL::internal
