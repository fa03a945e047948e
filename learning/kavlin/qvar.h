// qvar_t and propts_t: the running statistic and the options record of the learning
// library. A qvar_t folds values in as a running mean over a count that the caller sets
// before each addition, which is how callers choose the learning rate; the variance follows
// alongside (Welford's update over the same count).
#pragma once

#include <cstdint>

namespace kavlin {

struct qvar_t
{
    // NaN: no value.
    double mean = 0.0;
    double count = 0.0;
    double variance = 0.0;

    // With the count c set by the caller: mean := (c * mean + x) / (c + 1), count := c + 1.
    // A count of 0 (or no value yet) starts afresh at x with variance 0.
    qvar_t& operator+=(double x);
};

// The learning options the library reads, in this order.
struct propts_t
{
    uint64_t alpha = 2;
    double splitUpperT = 1.75;
    double splitLowerT = 0.15;
    double splitKs = 0.25;
    double splitFilterRate = 0.02;
    double splitFilterVal = 0.99;
    double discount = 0.99;
    double indifferenceScale = 0.005;
};

}  // namespace kavlin
