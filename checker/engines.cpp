// The process-wide table of engine factories, empty until the library that builds the engines
// fills it.
#include "checker/engines.h"

#include <array>

namespace checker {

namespace {
std::array<EngineFactory, ENGINE_COUNT>& table()
{
    static std::array<EngineFactory, ENGINE_COUNT> factories{};
    return factories;
}
}  // namespace

void registerEngine(Engine engine, EngineFactory factory)
{
    table()[static_cast<std::size_t>(engine)] = factory;
}

EngineFactory engineFactory(Engine engine)
{
    return table()[static_cast<std::size_t>(engine)];
}

const char* engineName(Engine engine)
{
    static constexpr std::array<const char*, ENGINE_COUNT> names = {
        "The probability checker", "The probability comparison checker",
        "The expectation checker", "The simulator",
        "The MITL checker",        "Randomized exploration",
    };
    return names[static_cast<std::size_t>(engine)];
}

std::string notAvailableText(Engine engine)
{
    return std::string(engineName(engine)) + " is not available yet.";
}

}  // namespace checker
