// The game waiting lists' put and take: 10^7 put/take pairs with forward and backward keys
// mixed (every third key backward) and 16 bytes of data per key, through a list that holds
// 1024 keys throughout, for each search priority (0 automatic, 1 mixed, 2 forward first,
// 3 backward first, 4 alternate).
//
// Measured: ns per pair; heap allocations per pair once the list is warm (expected 0: entries
// are pooled and take copies into the caller's key, whose data storage is reused).
#include "allocation_counting.h"
#include "games/keys.h"
#include "games/storage_state_set.h"
#include "games/waiting_list.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int64_t pairs = 10'000'000;
constexpr size_t held = 1024;
constexpr size_t nodeCount = 64;

using Factory = std::unique_ptr<pipeline::Connectable> (*)(pipeline::FilterConfiguration*);
const Factory factories[] = {zarn::SingleWaitingList::create, zarn::SingleWaitingList::createMixed,
                             zarn::DoubleWaitingList::createForwardFirst, zarn::DoubleWaitingList::createBackwardFirst,
                             zarn::AlternateWaitingList::create};

void BM_PutTakePairs(benchmark::State& state)
{
    // Stored nodes the keys name; the list reads their flags and the graph's detached count.
    auto graph = std::make_shared<zarn::ZarnStorageStateSet>(false);
    std::vector<zarn::GameNode> nodes(nodeCount);
    for (zarn::GameNode& node : nodes) {
        node.flags = zarn::NODE_STORED;
    }
    std::unique_ptr<pipeline::Connectable> made = factories[state.range(0)](nullptr);
    auto* list = dynamic_cast<zarn::WaitingList*>(made.get());
    pipeline::send(*list, zarn::key::ZARNSTATESET, static_cast<zarn::ZarnStateSet*>(graph.get()));

    zarn::waitingkey_t key{nullptr, zarn::waitingkey_t::FORWARD, {1, 2}};
    zarn::waitingkey_t out{nullptr, zarn::waitingkey_t::FORWARD, {0, 0}};
    uint64_t n = 0;
    const auto put = [&] {
        key.node = &nodes[n % nodeCount];
        key.kind = n % 3 == 0 ? zarn::waitingkey_t::BACKWARD : zarn::waitingkey_t::FORWARD;
        key.data[0] = n++;
        list->put(&key);
    };
    for (size_t i = 0; i < held; ++i) {
        put();
    }
    // Warm: the pool's spare entry and the data storage of every entry in use.
    for (size_t i = 0; i < 2 * held; ++i) {
        put();
        list->take(out);
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = allocationCount();
        for (int64_t i = 0; i < pairs; ++i) {
            put();
            list->take(out);
        }
        allocations += allocationCount() - before;
        benchmark::DoNotOptimize(out.data.data());
    }
    const double total = static_cast<double>(state.iterations() * pairs);
    state.counters["ns_per_pair"] =
        benchmark::Counter(total * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_pair"] = static_cast<double>(allocations) / total;
}

}  // namespace

BENCHMARK(BM_PutTakePairs)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
