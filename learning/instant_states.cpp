// The states met at one instant: a hash per state for the scan, a copy for the comparison.
#include "learning/instant_states.h"

#include "model/concrete_state.h"

#include <algorithm>
#include <xxhash.h>

namespace learning {

namespace {

// The global time's clock number in every compiled system ("#time").
constexpr size_t TIME_CLOCK = 1;

// Folds n objects of type T at data into the running hash.
template <class T>
uint64_t fold(uint64_t seed, const T* data, size_t n)
{
    // An empty array leaves the running hash as it is, so data, which may be null for an empty
    // vector, is not read.
    return n == 0 ? seed : XXH3_64bits_withSeed(data, n * sizeof(T), seed);
}

bool sameState(const ConcreteState& a, const ConcreteState& b)
{
    // DiscreteState's equality settles the locations and variables; the clocks follow below, their
    // number first, so that std::equal does not read past the shorter array.
    if (!(static_cast<const DiscreteState&>(a) == static_cast<const DiscreteState&>(b))) {
        return false;
    }
    const auto [x, n] = a.getClockValuesConst();
    const auto [y, m] = b.getClockValuesConst();
    return n == m && std::equal(x, x + n, y);
}

}  // namespace

InstantStates::InstantStates() = default;
InstantStates::~InstantStates() = default;

uint64_t hashOfDiscreteState(const ConcreteState& s)
{
    const uint64_t h = fold(0, s.locations.data(), s.locations.size());
    return fold(fold(h, s.intValues.data(), s.intValues.size()), s.doubleValues.data(), s.doubleValues.size());
}

uint64_t hashOfState(const ConcreteState& s)
{
    const auto [clocks, n] = s.getClockValuesConst();
    return fold(hashOfDiscreteState(s), clocks, n);
}

void InstantStates::follow(const ConcreteState& s)
{
    const auto [clocks, n] = s.getClockValuesConst();
    const double time = n > TIME_CLOCK ? clocks[TIME_CLOCK] : 0.0;
    // Compared exactly: the slightest delay starts a new instant. The states waited from are left
    // alone, since they have to outlast it.
    if (time != instant) {
        forgetInstant();
        instant = time;
    }
}

size_t InstantStates::find(const ConcreteState& s) const
{
    const uint64_t h = hashOfState(s);
    // The scan ends at count, not at the vector's size: places beyond it may still hold copies
    // from earlier instants, kept for their storage.
    for (size_t i = 0; i < count; ++i) {
        if (hashes[i] == h && sameState(*states[i], s)) {
            return i;
        }
    }
    return NONE;
}

bool InstantStates::took(size_t kept, const Edge* edge) const
{
    const std::vector<Edge*>& edges = taken[kept];
    return std::find(edges.begin(), edges.end(), edge) != edges.end();
}

void InstantStates::take(size_t kept, Edge* edge)
{
    if (!took(kept, edge)) {
        taken[kept].push_back(edge);
        // A new edge may open new loops, so the round of walks starts over.
        walked = 0;
    }
}

Edge* InstantStates::walk(size_t kept)
{
    const std::vector<Edge*>& edges = taken[kept];
    ++walked;
    // With edges A, B, C taken in that order, successive walks give index 2, 1, 0 and then 2
    // again: C, B, A, C. The list is not empty, since add puts one edge there.
    return edges[edges.size() - 1 - walks[kept]++ % edges.size()];
}

bool InstantStates::walkedRound() const
{
    size_t edges = 0;
    for (size_t i = 0; i < count; ++i) {
        edges += taken[i].size();
    }
    // Two kept states with two edges and one need three walks.
    return walked >= edges;
}

bool InstantStates::untriedLeft() const
{
    for (size_t i = 0; i < count; ++i) {
        if (taken[i].size() < listed[i]) {
            return true;
        }
    }
    return false;
}

void InstantStates::add(const ConcreteState& s, Edge* edge, size_t edges)
{
    if (count == CAPACITY) {
        return;
    }
    if (count == states.size()) {
        // The five arrays grow together, so that one place is valid in all of them.
        hashes.push_back(0);
        states.push_back(std::make_unique<ConcreteState>(s));
        taken.emplace_back();
        listed.push_back(0);
        walks.push_back(0);
    } else if (states[count]->getClockValuesConst().second != s.getClockValuesConst().second) {
        // A copy with another number of clocks is replaced; plain assignment is left to states of
        // equal clock count.
        states[count] = std::make_unique<ConcreteState>(s);
    } else {
        *states[count] = s;
    }
    hashes[count] = hashOfState(s);
    taken[count].assign(1, edge);
    listed[count] = edges;
    walks[count] = 0;
    walked = 0;
    ++count;
}

bool InstantStates::waitedFrom(const ConcreteState& s) const
{
    const uint64_t h = hashOfDiscreteState(s);
    for (size_t i = 0; i < waitedCount; ++i) {
        // The hash and this comparison both leave out the clocks, so the same discrete state
        // matches at a later instant.
        if (waitHashes[i] == h && static_cast<const DiscreteState&>(*waitStates[i]) == s) {
            return true;
        }
    }
    return false;
}

void InstantStates::noteWait(const ConcreteState& s)
{
    if (waitedCount == CAPACITY || waitedFrom(s)) {
        return;
    }
    if (waitedCount == waitStates.size()) {
        waitHashes.push_back(0);
        waitStates.push_back(std::make_unique<ConcreteState>(s));
    } else if (waitStates[waitedCount]->getClockValuesConst().second != s.getClockValuesConst().second) {
        waitStates[waitedCount] = std::make_unique<ConcreteState>(s);
    } else {
        *waitStates[waitedCount] = s;
    }
    waitHashes[waitedCount] = hashOfDiscreteState(s);
    ++waitedCount;
}

}  // namespace learning
