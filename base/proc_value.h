// Reading one "Key:   number" figure from a Linux /proc text file such as
// /proc/meminfo or /proc/self/status.
#pragma once

#include <cstdint>
#include <cstdio>

namespace base {

// Reads forward from the file's current position until key has been read, skips the
// white space after it and reads an unsigned decimal number. Returns 0 when the file
// ends first or no number follows. The search goes on from where the previous one
// stopped, so keys must be asked for in the order in which the file lists them; a key
// that is absent consumes the rest of the file.
uint64_t readProcValue(std::FILE* file, const char* key);

}  // namespace base
