// The slow paths of the node pool: chunk growth and the heap fallback.
#include "storage/palloc.h"

#include <cassert>
#include <limits>

namespace palloc {

state_t::state_t(uint16_t nodeSize, uint64_t nodesPerChunk)
    : nodeSize(nodeSize), chunkSize(static_cast<uint64_t>(nodeSize) * nodesPerChunk)
{
    assert(nodeSize >= sizeof(void*) && nodeSize % 8 == 0 && nodesPerChunk > 0);
}

void* state_t::allocateOnHeap(size_t count, size_t objectSize)
{
    if (objectSize != 0 && count > std::numeric_limits<size_t>::max() / objectSize) {
        throw std::bad_array_new_length();
    }
    return ::operator new(count* objectSize);
}

void state_t::addChunk()
{
    std::unique_ptr<char[]> chunk(new char[chunkSize]);
    chunks.push_back(std::move(chunk));
}

}  // namespace palloc
