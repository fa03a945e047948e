// The one way tests and benchmarks reach inside the learning driver: its fields as
// references, to read what the driver took from a query and to set a counter and see what
// the statistics make of it.
#pragma once

#include "base/options.h"
#include "learning/zarn_smc.h"
#include "model/system.h"
#include "pipeline/keys.h"

#include <memory>

namespace learning {

struct ZarnSMCAccess
{
    static auto& trainer(ZarnSMC& d) { return d.trainer; }
    static auto& goal(ZarnSMC& d) { return d.goal; }
    static auto& timeBounded(ZarnSMC& d) { return d.timeBounded; }
    static auto& bound(ZarnSMC& d) { return d.bound; }
    static auto& runsLeft(ZarnSMC& d) { return d.runsLeft; }
    static auto& iteration(ZarnSMC& d) { return d.iteration; }
    static auto& resets(ZarnSMC& d) { return d.resets; }
    static auto& iterationsInReset(ZarnSMC& d) { return d.iterationsInReset; }
    static auto& totalRuns(ZarnSMC& d) { return d.totalRuns; }
    static auto& objective(ZarnSMC& d) { return d.objective; }
    static auto& generator(ZarnSMC& d) { return d.generator; }
    static auto& propertyType(ZarnSMC& d) { return d.propertyType; }
    static auto& stateVariables(ZarnSMC& d) { return d.stateVariables; }
    static auto& pointVariables(ZarnSMC& d) { return d.pointVariables; }
    static auto& stateNames(ZarnSMC& d) { return d.stateNames; }
    static auto& pointNames(ZarnSMC& d) { return d.pointNames; }
    static auto& imitation(ZarnSMC& d) { return d.imitation; }
    static auto& restartPoint(ZarnSMC& d) { return d.restartPoint; }
};

// A driver on system with options as its run parameters and its run begun, for single runs
// (simulateRun) outside a whole learning.
struct RunningDriver
{
    std::unique_ptr<ZarnSMC> driver;
    base::EngineLife::Run run;

    RunningDriver(System& system, const Options& options) : driver(on(system, options)), run(driver->beginRun()) {}

    TraceGenerator& generator() { return *ZarnSMCAccess::generator(*driver); }

private:
    static std::unique_ptr<ZarnSMC> on(System& system, const Options& options)
    {
        std::unique_ptr<ZarnSMC> made = ZarnSMC::create(&options, &options, nullptr, nullptr);
        pipeline::send(*made, pipeline::key::SYSTEM, &system);
        return made;
    }
};

}  // namespace learning
