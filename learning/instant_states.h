// InstantStates: the states a run under a learned strategy met at one instant (one value of
// the global time, clock 1) where the strategy took an edge at once. Meeting one of them
// again means the run came back, without time passing, to where it stood: its moves there
// loop without time, and a strategy that chose alike would loop on until the Zeno test
// stops the run.
//
// States are kept as copies (exact comparison behind a hash); the copies and the hashes are
// reused from instant to instant, so that remembering allocates nothing once they have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ConcreteState;

namespace learning {

class InstantStates
{
public:
    InstantStates();
    ~InstantStates();
    InstantStates(const InstantStates&) = delete;
    InstantStates& operator=(const InstantStates&) = delete;

    // Forgets every state (a run begins).
    void clear() noexcept
    {
        count = 0;
        branched = false;
    }
    // Forgets the states kept (and the chance) when s stands at another instant than they do.
    void follow(const ConcreteState& s);
    // A move at this instant went through a branch point: the run may come back by chance.
    void noteChance() noexcept { branched = true; }
    bool chance() const noexcept { return branched; }
    // Whether a state equal to s (locations, variables and clocks) is kept.
    bool contains(const ConcreteState& s) const;
    // Keeps s. Beyond CAPACITY states at one instant nothing more is kept: a run that long
    // at one instant without coming back is left to the Zeno test.
    void add(const ConcreteState& s);

    static constexpr size_t CAPACITY = 1024;

private:
    std::vector<uint64_t> hashes;
    std::vector<std::unique_ptr<ConcreteState>> states;
    size_t count = 0;
    // The global time of the kept states.
    double instant = 0.0;
    bool branched = false;
};

// A hash of the locations, the variables and the clocks of s.
uint64_t hashOfState(const ConcreteState& s);

}  // namespace learning
