// Hashing and comparing state keys. The common key holds no negative zero and is hashed in
// one call over its bytes; a key with one is streamed with the zero made
// positive, which gives the hash of the canonical array.
#define XXH_STATIC_LINKING_ONLY
#include "learning/state_key.h"

#include <algorithm>
#include <cmath>
#include <xxhash.h>

namespace learning {

namespace {

bool isNegativeZero(double v) noexcept
{
    return v == 0.0 && std::signbit(v);
}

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
    // Streamed in chunks of the hasher's own buffer size: the hash does not depend on how the
    // bytes are cut, and a buffer this large keeps the compiler from misjudging the hasher's
    // look-back as a read before a one-value buffer.
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    double chunk[XXH3_INTERNALBUFFER_SIZE / sizeof(double)];
    const uint64_t chunkLength = sizeof chunk / sizeof chunk[0];
    for (uint64_t start = 0; start < length; start += chunkLength) {
        const uint64_t count = std::min(chunkLength, length - start);
        for (uint64_t i = 0; i < count; ++i) {
            const double v = data[start + i];
            chunk[i] = isNegativeZero(v) ? 0.0 : v;
        }
        XXH3_64bits_update(&state, chunk, count * sizeof(double));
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
