// The learning library's options record, built field by field from ours.
#include "learning/q_learning.h"

#include "base/options.h"

namespace learning {

kavlin::propts_t learningOptions(const Options& options)
{
    return kavlin::propts_t{options.qlearningAlpha, options.splitUpperT,      options.splitLowerT,
                            options.splitKs,        options.splitFilterRate,  options.splitFilterVal,
                            options.discount,       options.indifferenceScale};
}

}  // namespace learning
