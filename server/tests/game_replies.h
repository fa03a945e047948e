// The replies of control queries in the end-to-end tests: the symbolic result with a game
// message, the message keys, and the description of the one-process games of
// tests/models/games/ (clock x, process P).
#pragma once

#include <string>

namespace game_replies {

// The reply of a symbolic query; the message keys end with a raw newline byte.
inline std::string game_result(const std::string& status, const std::string& message)
{
    return R"({"res":"ok","info":{"status":")" + status + R"(","message":")" + message +
           R"(","result":"","stat":false,"cyclelen":-1,"trace":null}})"
           "\n";
}

inline const std::string play = "$v_gameInfoPlay\n";
inline const std::string counter_play = "$v_gameInfoCounterPlay\n";

inline const std::string ok_options = "{\"res\":\"ok\",\"info\":\"\"}\n";

// The reply to loading a game of tests/models/games/: its description.
inline const std::string ok_game_model =
    R"({"res":"ok","info":{"warnings":[],"supportedMethods":{"stochastic":true,"concrete":true,"symbolic":true},)"
    R"j("vars":[],"clocks":["#t(0)","#time","x"],"procs":[{"name":"P","templ":"P","args":[]}],"gantt":[]}})j"
    "\n";

}  // namespace game_replies
