// The law every reply stream of the server keeps, whatever the requests held: the greeting, then
// JSON objects separated by white space only, the whole stream strict UTF-8, and every reply
// strict JSON but for the two liberties server/PROTOCOL.md lists: the bare token Infinity as a
// number where a value may be infinite, and raw control characters inside the texts that may
// carry them. Where each may stand is told by the key of the member whose value holds it (the
// array's key for the elements of an array).
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

/// What is wrong with the reply stream (as the server wrote it, greeting included), or the
/// empty text when it keeps the law.
std::string replyLawBreach(std::string_view replies);

/// Throws Finding with the breach, if any.
void requireReplyLaw(std::string_view replies);

}  // namespace fuzz
