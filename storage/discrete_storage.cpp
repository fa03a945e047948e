// The storage factory: the discrete representation selects the encoder.
#include "storage/discrete_storage.h"

#include "storage/simple_int_storage.h"

namespace storage {

// The encoder is a template argument, so this one choice fixes the encoding for the storage's
// whole life.
std::shared_ptr<DiscreteStorage> createDiscreteStorage(std::shared_ptr<System> system, DiscreteCompression compression)
{
    if (compression == DiscreteCompression::RAW_COPY) {
        return std::make_shared<SimpleIntStorage<CopyEncoder>>(std::move(system));
    }
    return std::make_shared<SimpleIntStorage<AlignedEncoder>>(std::move(system));
}

// Tests the code just as the factory does, so a new representation must be added to both.
const char* discreteStorageName(DiscreteCompression compression)
{
    return compression == DiscreteCompression::RAW_COPY ? "HashMap + Copy integers" : "HashMap + Compress integers";
}

}  // namespace storage
