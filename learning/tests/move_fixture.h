// A fixture for the tests of moves, weights and trainers: the hand-built system (process P
// in A, Q in C) with edges added by the test, a concrete state, and learned strategies of
// any regressor type whose key is the constant (1).
#pragma once

#include "learning/learning_strategy.h"
#include "learning/tests/learning_test_support.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace learning_test {

struct MoveFixture : ::testing::Test
{
    model_testing::SymbolicFixture f;
    ConcreteState concrete{f.system()};
    // The key of every state: no state variables give the constant 1.
    const learning::StateKey one = key({1});

    MoveFixture()
    {
        concrete.setLocation(0, f.h.a);
        concrete.setLocation(1, f.h.c);
    }

    // An edge of P from `from` to B with the action number (-2: no label), wired into P's
    // outgoing and edge lists.
    Edge& edge(Location* from, int32_t action = -2, bool controllable = true, int32_t code = 0,
               std::shared_ptr<Expression> guard = nullptr)
    {
        std::shared_ptr<Edge> e = model_testing::makeEdge(from, f.h.bLocation, code, std::move(guard));
        e->controllable = controllable;
        e->actionNumber = action;
        e->setProcess(f.h.p.get());
        f.h.p->addOutgoing(from->number, e);
        f.h.p->edges.push_back(e);
        return *e;
    }

    template <class T>
    std::unique_ptr<learning::LearningStrategy<T>> strategy(bool minimize = false)
    {
        return strategyOf<T>(f.system(), minimize);
    }
};

// Q-learning entries for (edge, mean, updates, variance), sorted by action.
inline std::vector<kavlin::SimpleRegressor::Entry> entries(
    std::initializer_list<std::tuple<const Edge*, double, uint64_t, double>> values)
{
    std::vector<kavlin::SimpleRegressor::Entry> out;
    for (const auto& [edge, mean, updates, variance] : values) {
        out.push_back(
            {learning::actionOf(edge), kavlin::qvar_t{mean, static_cast<double>(updates), variance}, updates});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.action < b.action; });
    return out;
}

// Naive cloud counts for (edge, count), sorted by action.
inline std::vector<std::pair<uint64_t, double>> counts(std::initializer_list<std::pair<const Edge*, double>> values)
{
    std::vector<std::pair<uint64_t, double>> out;
    for (const auto& [edge, count] : values) {
        out.emplace_back(learning::actionOf(edge), count);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace learning_test
