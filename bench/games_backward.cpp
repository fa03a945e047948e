// One backward step of the game solver: a node in L (x <= 20) with 16 outgoing edges to
// nodes in M, guards x >= k (k = 0..15), controllable and uncontrollable in turn. Every
// successor's winning federation holds z zones (Arg: 1..8), strips of y; the successor's
// zone is unbounded in y, so every step back and difference keeps several members. The
// node's result settles after the first put, so the measured puts compute a full pass and
// change nothing, as repeated keys of a settled node do.
//
// Measured per instance (until; until and weak): µs per put (the time column), zones in
// the node's results, heap allocations per put (those of the model's step back, which
// builds its own context per edge; the filter's own federations come from the zone pools).
#include "allocation_counting.h"
#include "base/data_allocator.h"
#include "games/backward_filter.h"
#include "games/keys.h"
#include "games/storage_state_set.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "pipeline/keys.h"
#include "storage/discrete_storage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t X = 2;
constexpr uint32_t Y = 3;
constexpr int edgeCount = 16;

struct Game
{
    std::shared_ptr<System> system = std::make_shared<System>();
    Location* l = nullptr;
    Location* m = nullptr;
    std::vector<std::shared_ptr<Edge>> edges;
    std::vector<std::unique_ptr<Edge*[]>> arrays;
    std::shared_ptr<zarn::ZarnStorageStateSet> graph;
    zarn::GameNode* node = nullptr;

    explicit Game(int zones)
    {
        System& s = *system;
        s.setClockLimit(0);
        for (const char* name : {"#t(0)", "#time", "x", "y"}) {
            s.makeClockVariable(name, false, false, 0.0);
        }
        s.makeStateVariable("i", 0, edgeCount, 0, false);
        s.reserveLocations(2);
        auto process = std::make_shared<Process>("P", "T", 2);
        s.addProcess(process, false);
        l = model_testing::addLocation(s, *process, 0, "L");
        m = model_testing::addLocation(s, *process, 1, "M");
        l->setInvariant(model_testing::clockExpr({model_testing::term(X, 0, 20, false)}), QORL::expression_t());
        process->initialLocation = l;
        s.makeLocationVariable(0, l, false);
        s.makeLocationVariable(0, m, false);

        graph = std::static_pointer_cast<zarn::ZarnStorageStateSet>(zarn::makeCompactStateSet(nullptr));
        pipeline::send(*graph, pipeline::key::SYSTEM, system.get());
        graph->setZoneStorage(std::make_shared<base::DataAllocator>());
        graph->setDiscreteStorage(storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED));

        const dbm::fed_t whole = model_testing::fedOf(4, {model_testing::le(X, 0, 20)});
        node = insert(l, 0, whole);
        for (int k = 0; k < edgeCount; ++k) {
            zarn::GameNode* target = insert(m, k + 1, whole);
            for (int z = 0; z < zones; ++z) {
                dbm::fed_t strip =
                    model_testing::fedOf(4, {model_testing::le(X, 0, 20), model_testing::le(0, Y, -(4 * z + k % 3)),
                                             model_testing::le(Y, 0, 4 * z + k % 3 + 2)});
                target->winning.moveAppend(strip);
            }
            edges.push_back(model_testing::makeEdge(
                l, m, 0, model_testing::clockExpr({model_testing::term(0, X, -k, false)}), static_cast<uint32_t>(k)));
            edges.back()->controllable = k % 2 == 0;
            arrays.push_back(std::make_unique<Edge*[]>(2));
            arrays.back()[0] = edges.back().get();
            arrays.back()[1] = nullptr;
            graph->addEdge(node, target, Transition::intern(Transition(arrays.back().get())), nullptr);
        }
    }

    zarn::GameNode* insert(Location* location, int32_t i, const dbm::fed_t& zone)
    {
        SymbolicState* s = SymbolicState::allocate(*system);
        s->setLocation(0, location);
        s->intValues[0] = i;
        s->zone = zone;
        zarn::GameNode* made = nullptr;
        bool explore = false;
        graph->insert(*s, made, explore);
        graph->releaseForward(made);
        s->release();
        return made;
    }
};

template <bool until, bool weak>
void BM_BackwardPut(benchmark::State& state)
{
    Game game(static_cast<int>(state.range(0)));
    zarn::BackPropagationFilter<until, weak> filter;
    pipeline::send(filter, zarn::key::ZARNSTATESET, static_cast<zarn::ZarnStateSet*>(game.graph.get()));
    pipeline::send(filter, pipeline::key::SYSTEM, game.system.get());
    filter.winExpression = model_testing::constant(0);
    filter.loseExpression = model_testing::constant(0);
    struct Discard : pipeline::Sink<zarn::waitingkey_t>
    {
        bool put(zarn::waitingkey_t*) override { return true; }
    } sink;
    filter.connect(&sink);
    zarn::waitingkey_t key{game.node, zarn::waitingkey_t::BACKWARD, {}};
    filter.put(&key);

    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = allocationCount();
        filter.put(&key);
        allocations += allocationCount() - before;
    }
    state.counters["zones_per_result"] = static_cast<double>(game.node->winning.size() + game.node->losing.size());
    state.counters["allocations_per_put"] = static_cast<double>(allocations) / state.iterations();
}

BENCHMARK_TEMPLATE(BM_BackwardPut, true, false)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_BackwardPut, true, true)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
