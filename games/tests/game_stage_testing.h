// Test doubles for the solver's stages: a sink that records the waiting keys it receives
// (with the urgency the waiting list would read), and a strategy that records its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <string>

#include "games/game_node.h"
#include "games/strategy.h"
#include "games/tests/objective_job.h"
#include "pipeline/stage.h"
#include "zones/tests/zone_testing.h"

namespace games_testing {

// The federation's text over the clocks of the two-clock fixture.
inline std::string text(const dbm::fed_t& fed)
{
    static const dbm::testing::NamedClocks clocks({"t0", "time", "x", "y"});
    return fed.toString(clocks);
}

// Equal point sets, with both texts on failure.
inline ::testing::AssertionResult same(const dbm::fed_t& a, const dbm::fed_t& b)
{
    if (a.exactRelation(b) == dbm::relation_equal) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << text(a) << " is not " << text(b);
}

struct RecordedKey
{
    zarn::GameNode* node;
    zarn::waitingkey_t::Kind kind;
    bool urgent;
    std::vector<uint64_t> data;

    bool operator==(const RecordedKey& other) const
    {
        return std::tie(node, kind, urgent) == std::tie(other.node, other.kind, other.urgent);
    }
};

inline void PrintTo(const RecordedKey& key, std::ostream* os)
{
    *os << "(" << key.node << ", " << key.kind << (key.urgent ? ", urgent)" : ")");
}

inline RecordedKey backwardKey(zarn::GameNode* node, bool urgent)
{
    return {node, zarn::waitingkey_t::BACKWARD, urgent, {}};
}
inline RecordedKey forwardKey(zarn::GameNode* node, bool urgent)
{
    return {node, zarn::waitingkey_t::FORWARD, urgent, {}};
}

class KeyRecorder : public pipeline::Sink<zarn::waitingkey_t>
{
public:
    std::vector<RecordedKey> keys;
    bool answer = true;

    bool put(zarn::waitingkey_t* key) override
    {
        keys.push_back({key->node, key->kind, key->node->has(zarn::NODE_URGENT), key->data});
        return answer;
    }
};

// Records the entries the stages make; every other slot answers neutrally.
class RecordingStrategy : public zarn::Strategy
{
public:
    struct Entry
    {
        uint64_t handle1;
        uint64_t handle2;
        uint32_t hash;
        dbm::fed_t zones;
        uint64_t key;
        zarn::StrategyPart part;
    };
    std::vector<Entry> entries;

    RecordingStrategy() : zarn::Strategy(nullptr, nullptr, false, StrategyGeneration::SOME, false, {}) {}

    void addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                  zarn::StrategyPart part) override
    {
        if (!zones.isEmpty()) {
            entries.push_back({handle1, handle2, hash, zones, key, part});
        }
    }
    void release(zarn::StrategyPart) override {}
    void clear() override {}
    void swapResults() override {}
    void printEntries(std::ostream&) override {}
    void delay(SymbolicState&) override {}
    bool restrictTransition(SymbolicState&, const Transition&) override { return false; }
    bool delayInterval(const ConcreteState&, const Edge*, double&, double&) override { return false; }
    pipeline::ActionWindow actionInterval(const ConcreteState&, const Transition&) override { return {}; }
};

}  // namespace games_testing
