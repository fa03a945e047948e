// Compression of integer and meta vectors for the aligned encoder. A vector of c int32
// values becomes either its raw bytes (exactly 4c, little-endian) or a shorter string of
// 4-bit codes (two per code byte, high nibble first) with 0, 1, 2 or 4 data bytes per
// code; the data of a code byte's codes follow that code byte, and the next code byte
// follows them. The length alone tells the two forms apart.
//
// Codes: 0-3 the value, 4 same as the previous value, 5-7 the value -1..-3, 8 the int32
// in 4 bytes, 9/A d + 3 with d in 1/2 bytes, B previous + 1, C a run of r (1 byte, 2..255)
// previous values, D/E -d - 4 with d in 1/2 bytes, F previous - 1.
#pragma once

#include "storage/blob.h"

#include <cstddef>
#include <cstdint>

namespace storage {

// Bytes of the scratch that compressVariables needs for count values of an integer and of
// a meta vector.
uint64_t integerScratchSize(uint64_t count);
uint64_t metaScratchSize(uint64_t count);

// The encoding of values[0..count): a view into scratch, or of values themselves when the
// raw form is chosen. count >= 1; scratch must hold integerScratchSize(count) bytes or
// metaScratchSize(count) bytes.
blob_t compressVariables(const int32_t* values, size_t count, blob_t& scratch);

// Writes the count values that blob encodes into destination.
void decompressVariables(int32_t* destination, const blob_t& blob, size_t count);

}  // namespace storage
