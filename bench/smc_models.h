// The stochastic models of the statistical benchmarks, made from the model fixtures of the
// source tree as scripts/bench-smc makes them: Fischer's protocol (tests/models/fischer.xml)
// for N processes with exponential rates 1 on A, wait and cs, and the broadcast of
// tests/models/broadcast.xml to 8 listeners that fall asleep and wake up at rate 1.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace bench_models {

// The file at path relative to the source tree.
inline std::string readSource(const std::string& path)
{
    std::ifstream file(TOLMAR_SOURCE_DIR "/" + path);
    std::stringstream read;
    read << file.rdbuf();
    return read.str();
}

namespace detail {

// Every occurrence of from in text replaced by to.
inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The location whose name element is name gets the exponential rate 1.
inline std::string withRate(const std::string& text, const std::string& name)
{
    return replaced(text, name, name + R"(<label kind="exponentialrate">1</label>)");
}

}  // namespace detail

inline std::string stochasticFischer(int processes)
{
    std::string text = detail::replaced(readSource("tests/models/fischer.xml"), "const int N = 6;",
                                        "const int N = " + std::to_string(processes) + ";");
    for (const char* name : {R"(<name x="216" y="192">wait</name>)", R"(<name x="54" y="18">A</name>)",
                             R"(<name x="56" y="192">cs</name>)"}) {
        text = detail::withRate(text, name);
    }
    return text;
}

inline std::string broadcastListeners()
{
    std::string text =
        detail::replaced(readSource("tests/models/broadcast.xml"), "const int L = 3;", "const int L = 8;");
    for (const char* name : {R"(<name x="-10" y="-30">awake</name>)", R"(<name x="140" y="-30">asleep</name>)"}) {
        text = detail::withRate(text, name);
    }
    return text;
}

}  // namespace bench_models
