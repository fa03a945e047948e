// Built with 256-bit vector instructions (CMakeLists.txt). It includes nothing but the
// hash, whose functions are all local to this file (XXH_INLINE_ALL), so that no code built
// for those instructions is shared with the rest of the program.
#include "storage/internal/wide_hash.h"

#include <xxhash.h>

namespace storage::internal {

uint64_t wideHash(const void* data, size_t length)
{
    return XXH3_64bits(data, length);
}

}  // namespace storage::internal
