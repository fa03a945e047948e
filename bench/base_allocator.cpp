// DataAllocator against malloc/free on the patterns of the state stores: many small
// blocks of a few sizes kept for long, and a churn of allocations and frees.
#include "base/data_allocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr size_t blockCount = 1 << 14;

// Sizes of compact zone encodings (in 32-bit words) for a few dimensions.
std::vector<size_t> blockSizes(size_t count)
{
    std::mt19937 random(42);
    const size_t sizes[] = {3, 7, 13, 21, 31, 43, 57, 73};
    std::vector<size_t> result(count);
    for (size_t& s : result) {
        s = sizes[random() % 8];
    }
    return result;
}

struct DataAllocatorPolicy
{
    std::shared_ptr<base::DataAllocator> allocator = std::make_shared<base::DataAllocator>();
    uint32_t* allocate(size_t words) { return allocator->allocate(words); }
    void deallocate(uint32_t* p, size_t words) { allocator->deallocate(p, words); }
};

struct MallocPolicy
{
    uint32_t* allocate(size_t words) { return static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t))); }
    void deallocate(uint32_t* p, size_t) { std::free(p); }
};

// Allocate a batch of blocks, touch them, free them in allocation order.
template <typename Policy>
void BM_AllocateThenFree(benchmark::State& state)
{
    Policy policy;
    const std::vector<size_t> sizes = blockSizes(blockCount);
    std::vector<uint32_t*> blocks(blockCount);
    for (auto _ : state) {
        for (size_t i = 0; i < blockCount; ++i) {
            blocks[i] = policy.allocate(sizes[i]);
            blocks[i][0] = static_cast<uint32_t>(i);
        }
        benchmark::ClobberMemory();
        for (size_t i = 0; i < blockCount; ++i) {
            policy.deallocate(blocks[i], sizes[i]);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blockCount));
}

// A working set of live blocks in which each step frees one random block and
// allocates a new one of another size.
template <typename Policy>
void BM_Churn(benchmark::State& state)
{
    Policy policy;
    const std::vector<size_t> sizes = blockSizes(blockCount * 2);
    std::vector<uint32_t*> blocks(blockCount);
    std::vector<size_t> blockSize(blockCount);
    for (size_t i = 0; i < blockCount; ++i) {
        blockSize[i] = sizes[i];
        blocks[i] = policy.allocate(blockSize[i]);
    }
    std::mt19937 random(7);
    size_t next = 0;
    for (auto _ : state) {
        const size_t victim = random() % blockCount;
        policy.deallocate(blocks[victim], blockSize[victim]);
        blockSize[victim] = sizes[next++ % sizes.size()];
        blocks[victim] = policy.allocate(blockSize[victim]);
        blocks[victim][0] = 1;
        benchmark::DoNotOptimize(blocks[victim]);
    }
    for (size_t i = 0; i < blockCount; ++i) {
        policy.deallocate(blocks[i], blockSize[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK_TEMPLATE(BM_AllocateThenFree, DataAllocatorPolicy);
BENCHMARK_TEMPLATE(BM_AllocateThenFree, MallocPolicy);
BENCHMARK_TEMPLATE(BM_Churn, DataAllocatorPolicy);
BENCHMARK_TEMPLATE(BM_Churn, MallocPolicy);

}  // namespace
