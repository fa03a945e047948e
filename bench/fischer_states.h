// The discrete states of Fischer's protocol for the storage benchmarks, as flat arrays with
// the location and integer keys the combined store computes (folded XXH3 hashes).
#pragma once

#include "storage/state_hash.h"
#include "storage/tests/storage_system.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace storage_bench {

// States as flat arrays, loaded into one DiscreteState on demand.
struct Workload
{
    std::shared_ptr<System> system;
    size_t processes = 0;
    size_t integers = 0;
    std::vector<uint8_t> locations;
    std::vector<int32_t> values;
    std::vector<uint32_t> locationKeys;
    std::vector<uint32_t> integerKeys;
    size_t count = 0;

    void add(const std::vector<uint8_t>& places, const std::vector<int32_t>& variables)
    {
        locations.insert(locations.end(), places.begin(), places.end());
        values.insert(values.end(), variables.begin(), variables.end());
        ++count;
    }

    void load(size_t i, DiscreteState& state) const
    {
        for (size_t k = 0; k < processes; ++k) {
            state.locations[k] = system->layout().processes[k]->locations[locations[i * processes + k]];
        }
        std::copy_n(values.begin() + static_cast<ptrdiff_t>(i * integers), integers, state.intValues.begin());
    }

    // Keys as the combined store makes them: folded XXH3 of the location pointers and of
    // the integer bytes.
    void makeKeys()
    {
        DiscreteState state(*system);
        for (size_t i = 0; i < count; ++i) {
            load(i, state);
            locationKeys.push_back(storage::locationHash(state));
            integerKeys.push_back(storage::integerHash(state));
        }
    }
};

// Fischer's protocol without clocks, with the mutual exclusion that its timing ensures:
// idle -> req when id = 0; req -> wait setting id = i + 1; wait -> cs when id = i + 1 and
// no process is in cs; wait -> req when id = 0; cs -> idle setting id = 0.
inline Workload fischer(size_t n)
{
    Workload w;
    w.system = storage_testing::makeSystem(std::vector<size_t>(n, 4), 1, 0);
    w.processes = n;
    w.integers = 1;
    using Node = std::pair<std::vector<uint8_t>, int32_t>;
    std::set<Node> seen;
    std::vector<Node> stack = {{std::vector<uint8_t>(n, 0), 0}};
    seen.insert(stack.back());
    while (!stack.empty()) {
        const Node node = stack.back();
        stack.pop_back();
        w.add(node.first, {node.second});
        const bool someoneInCs = std::count(node.first.begin(), node.first.end(), 3) > 0;
        for (size_t p = 0; p < n; ++p) {
            Node next = node;
            const int32_t me = static_cast<int32_t>(p) + 1;
            switch (node.first[p]) {
            case 0:
                if (node.second != 0) continue;
                next.first[p] = 1;
                break;
            case 1:
                next.first[p] = 2;
                next.second = me;
                break;
            case 2:
                if (node.second == me && !someoneInCs) {
                    next.first[p] = 3;
                } else if (node.second == 0) {
                    next.first[p] = 1;
                } else {
                    continue;
                }
                break;
            default:
                next.first[p] = 0;
                next.second = 0;
                break;
            }
            if (seen.insert(next).second) {
                stack.push_back(std::move(next));
            }
        }
    }
    w.makeKeys();
    return w;
}

}  // namespace storage_bench
