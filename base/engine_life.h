// The checked life of an engine: idle until its driver begins a run, running until that run
// ends. The engine asserts the phase where a call in the other one is a fault of the code
// around it (a run begun twice, a step of a run taken while none is begun, the configuration
// changed under a running run); these are debug assertions, never answers to what a client
// sends.
//
// The run ends when the handle that beginning it returned goes, so an error that passes
// through the run leaves the engine idle.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>

namespace base {

class EngineLife
{
public:
    enum class Phase : uint8_t { Idle, Running };

    // Held by the driver for as long as the run lasts; ends it when it goes.
    class Run
    {
    public:
        Run(Run&& other) noexcept : life(std::exchange(other.life, nullptr)) {}
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        Run& operator=(Run&&) = delete;
        ~Run()
        {
            if (life != nullptr) life->end();
        }

    private:
        friend class EngineLife;
        explicit Run(EngineLife& life) : life(&life) {}
        EngineLife* life;
    };

    EngineLife() = default;
    // A run's handle points to its engine's life, which therefore stays where it is.
    EngineLife(const EngineLife&) = delete;
    EngineLife& operator=(const EngineLife&) = delete;

    // Starts a run; the engine must be idle.
    [[nodiscard]] Run begin()
    {
        assert(phase_ == Phase::Idle && "a run is begun while another is running");
        phase_ = Phase::Running;
        return Run(*this);
    }

    Phase phase() const { return phase_; }
    bool running() const { return phase_ == Phase::Running; }
    // For the calls that belong to a run.
    void expectRunning() const { assert(running() && "used while no run is begun"); }
    // For the calls that set the engine up, which must not change a run under way.
    void expectIdle() const { assert(!running() && "changed while a run is going on"); }

private:
    void end()
    {
        assert(running());
        phase_ = Phase::Idle;
    }

    Phase phase_ = Phase::Idle;
};

}  // namespace base
