// The texts of the bounded runs.
#include "smc/bounded_runs.h"

namespace smc {

const char* const pastEventText =
    "The run cannot go on: its next event was due before the current time (a delay taken before it outran the "
    "time sampled for it)";

}  // namespace smc
