// The zone library's one fatal error: an encoded DBM whose format no writer produces. The
// state stores cannot go on with a corrupted zone, so the process ends.
#include <cstdio>
#include <cstdlib>

#include "zones/internal/mindbm_format.h"

namespace dbm::mindbm {

void invalidEncoding(const char* purpose)
{
    std::fprintf(stderr, "\033[1;31m  fatal error: invalid encoded DBM to %s\033[0;0m\n", purpose);
    std::fflush(stderr);
    std::exit(2);
}

}  // namespace dbm::mindbm
