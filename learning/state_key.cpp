// Hashing and comparing state keys. The common key holds no negative zero and is hashed in
// one call over its bytes; a key with one is streamed value by value with the zero made
// positive, which gives the hash of the canonical array without copying it.
#define XXH_STATIC_LINKING_ONLY
#include "learning/state_key.h"

#include <cmath>
#include <xxhash.h>

namespace learning {

namespace {

bool isNegativeZero(double v) noexcept { return v == 0.0 && std::signbit(v); }

}  // namespace

uint64_t StateKey::hash() const noexcept
{
    if (length == 0) {
        return 0;
    }
    const double* data = values.get();
    bool canonical = true;
    for (uint64_t i = 0; i < length; ++i) {
        if (isNegativeZero(data[i])) {
            canonical = false;
            break;
        }
    }
    if (canonical) {
        return XXH3_64bits(data, length * sizeof(double));
    }
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    for (uint64_t i = 0; i < length; ++i) {
        const double v = isNegativeZero(data[i]) ? 0.0 : data[i];
        XXH3_64bits_update(&state, &v, sizeof v);
    }
    return XXH3_64bits_digest(&state);
}

bool StateKey::operator==(const StateKey& other) const noexcept
{
    if (length != other.length) {
        return false;
    }
    for (uint64_t i = 0; i < length; ++i) {
        if (!(values[i] == other.values[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace learning
