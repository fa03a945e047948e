// The synchronisation kind of a model: which manner of synchronisation its edges and I/O
// declarations use. The type checker decides it, the document keeps it and the compiled
// system carries it; a model may use one manner only.
#pragma once

#include <cstdint>

namespace QORL {

enum class SyncKind : std::int32_t {
    NONE = 0,  // no synchronisation seen (yet)
    IO = 1,    // directed: c? and c!
    CSP = 2,
    MIXED = -1,  // both: an error, reported again at every later synchronisation
};

}  // namespace QORL
