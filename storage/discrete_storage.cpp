// The storage factory: the kind number selects the encoder.
#include "storage/discrete_storage.h"

#include "storage/simple_int_storage.h"

namespace storage {

std::shared_ptr<DiscreteStorage> createDiscreteStorage(std::shared_ptr<System> system, int kind)
{
    if (kind == 0) {
        return std::make_shared<SimpleIntStorage<CopyEncoder>>(std::move(system));
    }
    return std::make_shared<SimpleIntStorage<AlignedEncoder>>(std::move(system));
}

const char* discreteStorageName(bool compressed)
{
    return compressed ? "HashMap + Compress integers" : "HashMap + Copy integers";
}

}  // namespace storage
