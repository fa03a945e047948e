// What the request-loop targets share: the server's request loop run over an in-memory stream,
// with the server's own command table, as a process would run it, but inside the fuzzer's
// process.
//
// "close" and "quit", an option string that would end the server and the faults after which the
// server ends (FatalError, "Model Checker requested when not initialized" and the rest of the
// TolmarException family) end the loop, as they end the server's: they are what the server must
// do, not findings. Nothing else may leave the loop. The replies start with the greeting and,
// unless the session ended early, end with a newline; they keep the reply law (reply_law.h).
#pragma once

#include <string>

namespace fuzz {

/// Runs the request loop over input with a new session. Throws Finding for a reply stream
/// outside the contract or an escaping exception.
void runRequestLoop(const std::string& input);

}  // namespace fuzz
