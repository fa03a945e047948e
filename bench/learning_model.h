// The model of the learning benchmarks: the hand-built system (model/tests) with n
// controllable edges from P.A to P.B, wired into P's outgoing and edge lists.
#pragma once

#include "model/tests/edge_testing.h"
#include "model/tests/system_fixture.h"

#include <memory>
#include <vector>

inline std::vector<Edge*> addControllableEdges(model_testing::HandBuiltSystem& h, int n)
{
    std::vector<Edge*> edges;
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<Edge> e = model_testing::makeEdge(h.a, h.bLocation, 0);
        e->controllable = true;
        e->setProcess(h.p.get());
        h.p->addOutgoing(h.a->number, e);
        h.p->edges.push_back(e);
        edges.push_back(e.get());
    }
    return edges;
}
