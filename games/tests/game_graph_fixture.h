// A game graph over the hand-built system with two ordinary clocks (x, y: zones of
// dimension 4), its storages, zones from constraints, states of locations A or B, and
// transitions over stand-in edge addresses (the graph never reads an edge).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "base/data_allocator.h"
#include "games/storage_state_set.h"
#include "model/symbolic_state.h"
#include "model/tests/clock_testing.h"
#include "pipeline/keys.h"
#include "storage/discrete_storage.h"

namespace games_testing {

// The clock helpers the graph tests write their guards, invariants and zones with.
using model_testing::clockExpr;
using model_testing::constant;
using model_testing::le;
using model_testing::lt;
using model_testing::term;

// Transitions over stand-in edge arrays: distinct, null-terminated, never dereferenced.
inline Transition transition(int which)
{
    static char edgeObjects[4][8];
    static Edge* arrays[4][2] = {{reinterpret_cast<Edge*>(edgeObjects[0]), nullptr},
                                 {reinterpret_cast<Edge*>(edgeObjects[1]), nullptr},
                                 {reinterpret_cast<Edge*>(edgeObjects[2]), nullptr},
                                 {reinterpret_cast<Edge*>(edgeObjects[3]), nullptr}};
    return Transition(arrays[which]);
}

// The cost of a state in these tests: its poCounter, which no store compares.
inline int32_t testCost(const SymbolicState& state)
{
    return state.poCounter;
}

class GameGraphTest : public ::testing::TestWithParam<bool>
{
protected:
    static constexpr uint32_t X = model_testing::SymbolicFixture::X;
    static constexpr uint32_t Y = model_testing::SymbolicFixture::Y;
    static constexpr uint32_t dim = 4;

    model_testing::SymbolicFixture fixture;
    std::shared_ptr<zarn::ZarnStorageStateSet> graph;
    model_testing::StateHandle state{fixture.state(dbm::fed_t(dim))};

    void SetUp() override
    {
        graph = std::static_pointer_cast<zarn::ZarnStorageStateSet>(GetParam() ? zarn::makeCompactStateSet(nullptr)
                                                                               : zarn::makeStateSet(nullptr));
        pipeline::send(*graph, pipeline::key::SYSTEM, fixture.h.system.get());
        graph->setZoneStorage(std::make_shared<base::DataAllocator>());
        graph->setDiscreteStorage(storage::createDiscreteStorage(fixture.h.system, DiscreteCompression::COMPRESSED));
    }

    void TearDown() override { SymbolicState::setCostFunction(nullptr); }

    static dbm::fed_t zone(std::initializer_list<dbm::clock_constraint_t> constraints)
    {
        return model_testing::fedOf(dim, constraints);
    }
    // x <= a and y <= b.
    static dbm::fed_t box(int32_t a, int32_t b) { return zone({le(X, 0, a), le(Y, 0, b)}); }

    // Sets the working state: process P in A (or B), the zone, the cost.
    SymbolicState& at(const dbm::fed_t& z, bool inB = false, int32_t cost = 0)
    {
        state->setLocation(0, inB ? fixture.h.bLocation : fixture.h.a);
        state->zone = z;
        state->poCounter = cost;
        return *state;
    }

    struct Inserted
    {
        bool result;
        bool explore;
        zarn::GameNode* node;
    };
    Inserted insert(const dbm::fed_t& z, bool inB = false, int32_t cost = 0)
    {
        Inserted out{false, false, nullptr};
        out.result = graph->insert(at(z, inB, cost), out.node, out.explore);
        return out;
    }
    // A new node, its forward key already given back (as the waiting list does).
    zarn::GameNode* stored(const dbm::fed_t& z, bool inB = false, int32_t cost = 0)
    {
        Inserted in = insert(z, inB, cost);
        EXPECT_TRUE(in.result);
        graph->releaseForward(in.node);
        return in.node;
    }
};

}  // namespace games_testing
