// The part of the game graph that every implementation shares: the discrete storage.
#include "games/state_set.h"

#include "storage/discrete_storage.h"

namespace zarn {

ZarnStateSet::~ZarnStateSet() = default;

void ZarnStateSet::setDiscreteStorage(std::shared_ptr<storage::DiscreteStorage> storage)
{
    discreteStorage = std::move(storage);
}

}  // namespace zarn
