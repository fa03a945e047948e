// Evaluating a DiscreteFormula on a state: the value of a block (tryValue) is its straight
// code run (discrete_formula_steps.cpp emits it); the truth (holds) is the simplified boolean
// formula, by recursion over its nodes, with the location tests, comparisons and counts read
// here and each remaining term run as its straight code.
#include "model/discrete_state.h"
#include "model/location.h"
#include "vm/discrete_formula.h"
#include "vm/internal/formula_terms.h"
#include "zones/work_watch.h"

#include <cassert>
#include <cstdint>

namespace vm {

bool DiscreteFormula::tryValue(const DiscreteState& state, int32_t& out) const
{
    // A formula of a block's value (compileValue), not of a truth.
    assert(nodes.empty() && codes.size() == 1);
    return runStraight(codes.front(), state, out);
}

bool DiscreteFormula::holds(const DiscreteState& state) const
{
    // A formula of the truth (compile), not of a block's value.
    assert(root < nodes.size());
    if (watched) {
        dbm::pollWorkWatch();
    }
    // The common roots without a call.
    const Node& n = nodes[root];
    if (n.kind == Node::atMostOne) {
        return atMostOne(n, state);
    }
    return itemTruth(root, state);
}

// The truth of an at-most-one node: the count of the processes in its locations, unrolled,
// as the mutual exclusion checks ask it of every state.
[[gnu::always_inline]] inline bool DiscreteFormula::atMostOne(const Node& n, const DiscreteState& state) const
{
    assert(n.kind == Node::atMostOne && n.first + n.count <= locationTests.size());
    const AtLocation* test = locationTests.data() + n.first;
    const AtLocation* const end = test + n.count;
    const Location* const* const locations = state.locations.data();
    uint32_t count = 0;
#pragma GCC unroll 4
    for (; test != end; ++test) {
        count += locations[test->slot] == test->location ? 1u : 0u;
    }
    return (count <= 1) != n.negated;
}

// The truth of a location test or a comparison, read here rather than by a call: the
// items of junctions are mostly these. False for a node of another kind.
[[gnu::always_inline]] inline bool DiscreteFormula::leafTruth(uint32_t node, const DiscreteState& state,
                                                              bool& out) const
{
    const Node& n = nodes[node];
    if (n.kind == Node::location) {
        const AtLocation& test = locationTests[n.first];
        out = (state.locations[test.slot] == test.location) != n.negated;
        return true;
    }
    if (n.kind == Node::comparison) {
        const Comparison& k = comparisons[n.first];
        out = k.compare(state.intValues[static_cast<uint32_t>(k.c)]);
        return true;
    }
    return false;
}

// The truth of an item of a junction.
[[gnu::always_inline]] inline bool DiscreteFormula::itemTruth(uint32_t node, const DiscreteState& state) const
{
    bool out;
    return leafTruth(node, state, out) ? out : truth(node, state);
}

bool DiscreteFormula::truth(uint32_t node, const DiscreteState& state) const
{
    assert(node < nodes.size());
    const Node& n = nodes[node];
    switch (n.kind) {
    case Node::constant: return !n.negated;
    case Node::location: {
        const AtLocation& test = locationTests[n.first];
        return (state.locations[test.slot] == test.location) != n.negated;
    }
    case Node::comparison: {
        const Comparison& k = comparisons[n.first];
        return k.compare(state.intValues[static_cast<uint32_t>(k.c)]);
    }
    case Node::term: {
        // A formula of a state (compile) holds no operation that can fail.
        int32_t value = 0;
        [[maybe_unused]] const bool ran = runStraight(codes[n.count], state, value);
        assert(ran);
        return (value != 0) != n.negated;
    }
    case Node::and_:
        for (uint32_t i = n.first; i < n.first + n.count; ++i) {
            if (!itemTruth(children[i], state)) return false;
        }
        return true;
    case Node::or_:
        for (uint32_t i = n.first; i < n.first + n.count; ++i) {
            if (itemTruth(children[i], state)) return true;
        }
        return false;
    case Node::xor_:
        return (itemTruth(children[n.first], state) != itemTruth(children[n.first + 1], state)) != n.negated;
    case Node::atMostOne: return atMostOne(n, state);
    }
    return false;
}

}  // namespace vm
