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
    return n == 0 ? seed : XXH3_64bits_withSeed(data, n * sizeof(T), seed);
}

bool sameState(const ConcreteState& a, const ConcreteState& b)
{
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

uint64_t hashOfState(const ConcreteState& s)
{
    uint64_t h = fold(0, s.locations.data(), s.locations.size());
    h = fold(h, s.intValues.data(), s.intValues.size());
    h = fold(h, s.doubleValues.data(), s.doubleValues.size());
    const auto [clocks, n] = s.getClockValuesConst();
    return fold(h, clocks, n);
}

void InstantStates::follow(const ConcreteState& s)
{
    const auto [clocks, n] = s.getClockValuesConst();
    const double time = n > TIME_CLOCK ? clocks[TIME_CLOCK] : 0.0;
    if (time != instant) {
        clear();
        instant = time;
    }
}

bool InstantStates::contains(const ConcreteState& s) const
{
    const uint64_t h = hashOfState(s);
    for (size_t i = 0; i < count; ++i) {
        if (hashes[i] == h && sameState(*states[i], s)) {
            return true;
        }
    }
    return false;
}

void InstantStates::add(const ConcreteState& s)
{
    if (count == CAPACITY) {
        return;
    }
    if (count == states.size()) {
        hashes.push_back(0);
        states.push_back(std::make_unique<ConcreteState>(s));
    } else if (states[count]->getClockValuesConst().second != s.getClockValuesConst().second) {
        states[count] = std::make_unique<ConcreteState>(s);
    } else {
        *states[count] = s;
    }
    hashes[count] = hashOfState(s);
    ++count;
}

}  // namespace learning
