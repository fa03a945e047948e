// The statistical and randomized engines the model checker runs. They are built by a higher
// library, which installs their factories here at start-up, so that checker/ never depends on
// it; a query whose engine has no factory is refused with the engine's name.
//
// An engine is a pipeline filter taking the initial concrete state and putting its verdict, a
// bool, into the sink it is connected to.
#pragma once

#include "pipeline/filter_configuration.h"
#include "pipeline/stage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ConcreteState;

namespace checker {

enum class Engine : uint8_t {
    PROBABILITY,  // Pr[bound](...) tested against a bound or estimated
    COMPARISON,   // two probabilities compared
    EXPECTATION,  // E[bound; runs](min: e) or (max: e)
    SIMULATION,   // simulate[runs x bound]{...}
    MITL,         // a MITL formula's probability
    RANDOMIZED,   // randomized exploration of A[] and E<>
};
inline constexpr std::size_t ENGINE_COUNT = 6;

using StatisticalEngine = pipeline::Filter<ConcreteState, bool>;
// A new engine, owned by the caller; given the registry of the query.
using EngineFactory = std::unique_ptr<StatisticalEngine> (*)(pipeline::FilterConfiguration*);

// Installs the engine's factory; null removes it. Process-wide, set before queries run.
void registerEngine(Engine engine, EngineFactory factory);
// The installed factory, or null.
EngineFactory engineFactory(Engine engine);
// What the engine is called in messages, e.g. "The probability checker".
const char* engineName(Engine engine);
// "<engine's name> is not available yet.": why a query whose engine is not built is refused.
std::string notAvailableText(Engine engine);

}  // namespace checker
