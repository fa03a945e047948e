// The running statistic of the learning library.
#include "learning/kavlin/qvar.h"

#include <cmath>

namespace kavlin {

// Folds x in with weight 1 / (count + 1), or starts afresh without a usable value: 4, then 10 at
// count 1, give mean 7, variance 9.
qvar_t& qvar_t::operator+=(double x)
{
    const double c = count;
    if (!(c > 0.0) || std::isnan(mean)) {
        mean = x;
        variance = 0.0;
        count = c > 0.0 ? c + 1.0 : 1.0;
        return *this;
    }
    const double before = mean;
    mean = (c * mean + x) / (c + 1.0);
    variance = (c * variance + (x - before) * (x - mean)) / (c + 1.0);
    count = c + 1.0;
    return *this;
}

}  // namespace kavlin
