// The 64-bit hash of xxHash compiled for 256-bit vector instructions (wide_hash.cpp is built
// with them): call it only where the processor has them. Its value is the plain one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace storage::internal {

uint64_t wideHash(const void* data, size_t length);

}  // namespace storage::internal
