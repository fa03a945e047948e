// The factories of the statistical checkers, installed in the model checker's engine table.
#include "smc/engines.h"

#include "checker/engines.h"
#include "smc/proba_checker.h"
#include "smc/proba_compare_checker.h"
#include "smc/proba_e_checker.h"
#include "smc/proba_mitl.h"
#include "smc/proba_simulator.h"
#include "smc/rand_simulator.h"

namespace smc {

// Each call pairs one engine key with the address of that checker's create function, so no checker
// is constructed here. SIMULATION and RANDOMIZED are separate keys with separate factories, and an
// engine added later needs its own line in this list.
void registerEngines()
{
    using checker::Engine;
    checker::registerEngine(Engine::PROBABILITY, &ProbaChecker::create);
    checker::registerEngine(Engine::COMPARISON, &ProbaCompareChecker::create);
    checker::registerEngine(Engine::EXPECTATION, &ProbaEChecker::create);
    checker::registerEngine(Engine::SIMULATION, &ProbaSimulator::create);
    checker::registerEngine(Engine::MITL, &ProbaMitl::create);
    checker::registerEngine(Engine::RANDOMIZED, &RandSimulator::create);
}

}  // namespace smc
