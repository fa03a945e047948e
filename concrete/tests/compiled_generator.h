// A trace generator over a model compiled from its text (XML, or the textual model format)
// as the model checker compiles it (checker/tests/compiled_model.h), with the model's initial
// concrete state, and lookups of its edges and clocks by name.
#pragma once

#include "base/options.h"
#include "checker/tests/compiled_model.h"
#include "concrete/trace_generator.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace concrete_testing {

class CompiledGenerator
{
public:
    checker_testing::CompiledModel model;
    System* system;
    Options options;
    std::unique_ptr<ConcreteState> state;
    std::unique_ptr<TraceGenerator> generator;

    // Throws when the model has errors.
    explicit CompiledGenerator(const std::string& text)
        : model(text, false),
          system(model.system.get()),
          state(ConcreteState::createInitial(*system)),
          generator(std::make_unique<TraceGenerator>(*system, &options))
    {
    }

    ConcreteSuccessors enumerate(double horizon = std::numeric_limits<double>::infinity())
    {
        return generator->enumerateTransitions(*system, *state, horizon);
    }

    // The index-th edge out of the process's location named from.
    Edge* edge(const std::string& process, const std::string& from, size_t index = 0) const
    {
        const Process* p = system->findProcess(process);
        if (p == nullptr) {
            throw std::logic_error("no process " + process);
        }
        for (const Location* location : p->locations) {
            if (location->name == from) {
                return p->outgoing.at(static_cast<size_t>(location->number)).at(index).get();
            }
        }
        throw std::logic_error("no location " + process + "." + from);
    }

    // The position of the clock named name (of the three clock lists) in the clock values.
    size_t clockIndex(const std::string& name) const
    {
        for (uint64_t k = 0; k < state->getClockValues().second; ++k) {
            if (system->clockName(k) == name) {
                return static_cast<size_t>(k);
            }
        }
        throw std::logic_error("no clock " + name);
    }

    // Sets the clock named name (of the three clock lists) in the state.
    void setClock(const std::string& name, double value) { state->getClockValues().first[clockIndex(name)] = value; }
};

}  // namespace concrete_testing
