// InstantStates: the states a run under a learned strategy met at one instant (one value of
// the global time, clock 1) where the strategy took an edge at once. Meeting one of them
// again means the run came back, without time passing, to where it stood: its moves there
// loop without time, and a strategy that chose alike would loop on until the Zeno test
// stops the run. Each kept state also keeps the edges taken from it at this instant, so
// that a run that comes back can take a move it has not tried yet.
//
// States are kept as copies (exact comparison behind a hash); the copies and the hashes are
// reused from instant to instant, so that remembering allocates nothing once they have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ConcreteState;
class Edge;

namespace learning {

class InstantStates
{
public:
    InstantStates();
    ~InstantStates();
    InstantStates(const InstantStates&) = delete;
    InstantStates& operator=(const InstantStates&) = delete;

    // Forgets every state, those waited from included (a run begins).
    void clear() noexcept
    {
        forgetInstant();
        waitedCount = 0;
    }
    // Forgets the states kept (and the chance) when s stands at another instant than they do.
    void follow(const ConcreteState& s);
    // A move at this instant went through a branch point: the run may come back by chance.
    void noteChance() noexcept { branched = true; }
    bool chance() const noexcept { return branched; }
    // The place of the kept state equal to s (locations, variables and clocks), NONE when
    // none is kept.
    size_t find(const ConcreteState& s) const;
    bool contains(const ConcreteState& s) const { return find(s) != NONE; }
    // Keeps s, where `edges` edges were listed, with the edge taken from it. Beyond CAPACITY
    // states at one instant nothing more is kept: a run that long at one instant without
    // coming back is left to the Zeno test.
    void add(const ConcreteState& s, Edge* taken, size_t edges);
    // Whether the edge was taken from the kept state at place kept; notes that it was.
    bool took(size_t kept, const Edge* edge) const;
    void take(size_t kept, Edge* edge);
    // Whether some kept state lists an edge not taken from it yet.
    bool untriedLeft() const;
    // A run back in the kept state at place kept takes an edge it took there before, so that
    // its loop leads it to a kept state with an edge not taken yet: the edges taken there in
    // turn, the last taken first. Such steps are counted since the last state or edge new at
    // this instant: after as many as the edges taken from the kept states, every loop
    // through them was walked, and walkedRound is true.
    Edge* walk(size_t kept);
    bool walkedRound() const;

    // The discrete states (locations and variables, not clocks) that the run came back to
    // and let time pass from, in this run: back in one at a later instant, the wait led the
    // run round its loop again. At most CAPACITY are kept.
    bool waitedFrom(const ConcreteState& s) const;
    void noteWait(const ConcreteState& s);

    static constexpr size_t CAPACITY = 1024;
    static constexpr size_t NONE = static_cast<size_t>(-1);

private:
    void forgetInstant() noexcept
    {
        count = 0;
        branched = false;
        walked = 0;
    }

    std::vector<uint64_t> hashes;
    std::vector<std::unique_ptr<ConcreteState>> states;
    // Per kept state, the edges taken from it (storage reused with the state's place) and
    // the number of edges listed there.
    std::vector<std::vector<Edge*>> taken;
    std::vector<size_t> listed;
    // Per kept state, the walks from it; and the walks since the last new state or edge.
    std::vector<size_t> walks;
    size_t walked = 0;
    size_t count = 0;
    // The global time of the kept states.
    double instant = 0.0;
    bool branched = false;
    // The states waited from, with the hashes of their discrete parts.
    std::vector<uint64_t> waitHashes;
    std::vector<std::unique_ptr<ConcreteState>> waitStates;
    size_t waitedCount = 0;
};

// A hash of the locations, the variables and the clocks of s.
uint64_t hashOfState(const ConcreteState& s);
// A hash of the locations and the variables of s.
uint64_t hashOfDiscreteState(const ConcreteState& s);

}  // namespace learning
