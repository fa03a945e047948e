// The statistical checkers as the model checker finds them: their factories go into its
// engine table (checker/engines.h) by an explicit call at start-up, since the linker drops
// self-registering statics of a static library that nothing else references.
#pragma once

namespace smc {

// Installs the factories of the probability, expectation, comparison, simulation, MITL and
// randomized-exploration checkers. May be called again.
void registerEngines();

}  // namespace smc
