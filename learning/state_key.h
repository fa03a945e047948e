// StateKey: the discrete key of a state under a learned strategy, the values of its state
// variables. The array is shared, never copied: a key kept in a map keeps the caller's
// array alive, so a caller must not change an array once it handed it over. Keys compare
// element-wise under floating-point ==, so a key holding NaN equals no key, not even itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace learning {

struct StateKey
{
    std::shared_ptr<double[]> values;
    uint64_t length = 0;

    // XXH3-64 (no seed) of the 8 * length bytes; 0 for length 0. -0.0 hashes as 0.0, so
    // that keys equal under == hash alike.
    uint64_t hash() const noexcept;
    bool operator==(const StateKey& other) const noexcept;
};

struct StateKeyHash
{
    size_t operator()(const StateKey& key) const noexcept { return static_cast<size_t>(key.hash()); }
};

}  // namespace learning
