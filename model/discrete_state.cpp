// The discrete part of a state: sizing, copying, comparison, the location queries, and the
// urgency questions engines ask before letting time pass. The urgency queries run for every
// state about to be delayed: their contexts and scratch lists live on the stack.
#include "model/discrete_state.h"

#include "model/basic_expressions.h"
#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/system.h"
#include "model/transition.h"
#include "zones/internal/small_buffer.h"

#include <cassert>
#include <cstdint>
#include <ostream>

DiscreteState::DiscreteState(const System& system)
    : system(const_cast<System*>(&system)),
      locations(system.layout().processes.size() + system.dynamicParts().processes.size(), nullptr),
      intValues(system.layout().stateVariables.size() + system.dynamicParts().intSlots, 0),
      metaValues(system.layout().metaSlots, 0),
      doubleValues(system.layout().doubleSlots + system.dynamicParts().doubleSlots, 0.0)
{
}

DiscreteState& DiscreteState::operator=(const DiscreteState& other)
{
    if (this != &other) {
        locations.assign(other.locations.begin(), other.locations.end());
        intValues.assign(other.intValues.begin(), other.intValues.end());
        metaValues.assign(other.metaValues.begin(), other.metaValues.end());
        doubleValues.assign(other.doubleValues.begin(), other.doubleValues.end());
        internedIntegers = other.internedIntegers;
    }
    return *this;
}

DiscreteState& DiscreteState::operator=(DiscreteState&& other) noexcept
{
    if (this != &other) {
        locations = std::move(other.locations);
        intValues = std::move(other.intValues);
        metaValues = std::move(other.metaValues);
        doubleValues = std::move(other.doubleValues);
        internedIntegers = other.internedIntegers;
        other.forgetInternedIntegers();
        other.locations.clear();
        other.intValues.clear();
        other.metaValues.clear();
        other.doubleValues.clear();
    }
    return *this;
}

void DiscreteState::assign(const DiscreteState& other)
{
    *this = other;
}

std::ostream& DiscreteState::print(std::ostream& os) const
{
    return printDiscrete(os);
}

std::ostream& DiscreteState::printDiscrete(std::ostream& os) const
{
    system->printState(*this, os, nullptr);
    return os;
}

std::ostream& DiscreteState::printLocations(std::ostream& os) const
{
    system->printLocations(*this, os, nullptr);
    return os;
}

std::ostream& DiscreteState::printValues(std::ostream& os) const
{
    system->printValues(*this, os);
    return os;
}

bool DiscreteState::hasNoInvariant() const
{
    for (const Location* location : locations) {
        if (location == nullptr || !location->invariant()) {
            continue;
        }
        Expression& invariant = *location->invariant();
        if (!invariant.isConstant()) {
            return false;
        }
        EvaluationContext context(nullptr, nullptr);
        if (invariant.evaluate(context) != 1) {
            return false;
        }
    }
    return true;
}

namespace {

// Some location in the static slots `slots` or in a dynamic slot has the flag.
template <typename Flag>
bool someListedLocation(const DiscreteState& state, const std::vector<uint32_t>& slots, Flag flag)
{
    const std::vector<Location*>& locations = state.locations;
    for (const uint32_t slot : slots) {
        const Location* location = slot < locations.size() ? locations[slot] : nullptr;
        if (location != nullptr && flag(*location)) {
            return true;
        }
    }
    for (size_t slot = state.system->layout().processes.size(); slot < locations.size(); ++slot) {
        const Location* location = locations[slot];
        if (location != nullptr && flag(*location)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool DiscreteState::hasUrgentOrCommitted() const
{
    if (system->layout().urgentOrCommittedListed) {
        return someListedLocation(*this, system->layout().urgentOrCommittedSlots, [](const Location& location) {
            // Both flags in one test: no branch between them.
            return (static_cast<unsigned>(location.committed()) | static_cast<unsigned>(location.urgent())) != 0;
        });
    }
    for (const Location* location : locations) {
        if (location != nullptr &&
            (static_cast<unsigned>(location->committed()) | static_cast<unsigned>(location->urgent())) != 0) {
            return true;
        }
    }
    return false;
}

bool DiscreteState::hasCommitted() const
{
    if (system->layout().committedListed) {
        return someListedLocation(*this, system->layout().committedSlots,
                                  [](const Location& location) { return location.committed(); });
    }
    for (const Location* location : locations) {
        if (location != nullptr && location->committed()) {
            return true;
        }
    }
    return false;
}

namespace {

// Same location number in a slot; an inactive slot equals only an inactive slot.
bool sameLocation(const Location* a, const Location* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return a->number == b->number;
}

}  // namespace

bool DiscreteState::operator==(const DiscreteState& other) const
{
    if (locations.size() != other.locations.size()) {
        return false;
    }
    for (size_t slot = 0; slot < locations.size(); ++slot) {
        if (!sameLocation(locations[slot], other.locations[slot])) {
            return false;
        }
    }
    if (static_cast<int32_t>(system->layout().clocks.size()) !=
        static_cast<int32_t>(other.system->layout().clocks.size())) {
        return false;
    }
    if (intValues != other.intValues || doubleValues.size() != other.doubleValues.size()) {
        return false;
    }
    for (size_t i = 0; i < doubleValues.size(); ++i) {
        if (!(doubleValues[i] == other.doubleValues[i])) {
            return false;
        }
    }
    return metaValues == other.metaValues;
}

namespace {

// The synchronisation codes and guard truths of the urgent binary edges met by one urgency
// question. A slot takes part in as many pairs as there are candidates of the other side (a
// gate with a queue, one sender for every waiting receiver), and its edges' codes and guards
// read a state that does not change during the question: each is evaluated once, when first
// needed. Only repeats are left out, so a faulty code or guard still fails where it did.
// A constant (most receivers' codes, most guards) is read in place: it cannot fail, and
// keeping it would cost more than reading it.
class EdgeAnswers
{
public:
    int32_t code(const Edge& edge, EvaluationContext& context)
    {
        if (const Constant* constant = constantOf(*edge.sync)) {
            return constant->value;
        }
        Answer* answer = find(edge);
        if (answer == nullptr) {
            return edge.sync->evaluate(context);
        }
        if (!answer->codeKnown) {
            answer->code = edge.sync->evaluate(context);
            answer->codeKnown = true;
        }
        return answer->code;
    }

    bool guard(const Edge& edge, EvaluationContext& context)
    {
        if (const Constant* constant = constantOf(*edge.guard)) {
            return constant->value != 0;
        }
        Answer* answer = find(edge);
        if (answer == nullptr) {
            return edge.evaluateGuard(context);
        }
        if (!answer->guardKnown) {
            answer->guard = edge.evaluateGuard(context);
            answer->guardKnown = true;
        }
        return answer->guard;
    }

private:
    struct Answer
    {
        const Edge* edge;
        int32_t code;
        bool codeKnown;
        bool guardKnown;
        bool guard;
    };
    // A few edges take part in a question; past these the answers are not kept.
    static constexpr size_t capacity = 16;

    static const Constant* constantOf(const Expression& e) { return exact_cast<Constant>(&e); }

    Answer* find(const Edge& edge)
    {
        for (size_t i = 0; i < used; ++i) {
            if (answers[i].edge == &edge) {
                return &answers[i];
            }
        }
        if (used == capacity) {
            return nullptr;
        }
        answers[used] = {&edge, 0, false, false, false};
        return &answers[used++];
    }

    Answer answers[capacity];
    size_t used = 0;
};

// Some edge of one list pairs with some edge of the other on complementary codes, both
// guards holding. A code is evaluated before its edge's guard. Inlined into the loops over
// the pairs of a question, which call it for every pair.
[[gnu::always_inline]] inline bool someEnabledPair(const std::vector<std::shared_ptr<Edge>>& senders,
                                                   const std::vector<std::shared_ptr<Edge>>& partners,
                                                   EvaluationContext& context, EdgeAnswers& answers)
{
    for (const std::shared_ptr<Edge>& p : senders) {
        const int32_t code = answers.code(*p, context);
        if (!answers.guard(*p, context)) {
            continue;
        }
        for (const std::shared_ptr<Edge>& q : partners) {
            // Negated in unsigned arithmetic: no code, however odd, can overflow.
            if (answers.code(*q, context) == static_cast<int32_t>(0u - static_cast<uint32_t>(code)) &&
                answers.guard(*q, context)) {
                return true;
            }
        }
    }
    return false;
}

// The guards of the edges from `edges` to the terminator, in order, up to the first false one.
bool allGuardsHold(Edge* const* edges, EvaluationContext& context)
{
    for (Edge* const* e = edges; *e != nullptr; ++e) {
        if (!(*e)->evaluateGuard(context)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool DiscreteState::urgentSyncEnabled() const
{
    if (system->urgentCount == 0) {
        return false;
    }
    EvaluationContext context(const_cast<DiscreteState*>(this), nullptr);
    return urgentSyncEnabled(context, nullptr);
}

namespace {

// The urgency question's walk over the slots whose mask byte is non-zero (all for a null
// mask), in the order the answers are asked: broadcast(edge) for the urgent broadcast edges of
// each candidate slot in slot order, then pair(la, lb) for the pairs of locations that can
// synchronise on some urgent binary channel, (a, b) with a before b; true at the first of
// them that answers true. The pair's slots are given with its locations.
template <typename Broadcast, typename Pair>
bool someUrgentSync(const std::vector<Location*>& locations, const uint8_t* mask, Broadcast broadcast, Pair pair)
{
    // Slots with some urgent binary channel, the top bit set for a slot that may send on
    // one; on the stack for all but very large systems.
    constexpr uint32_t sender = uint32_t{1} << 31;
    dbm::internal::small_buffer<uint32_t, 64> candidates(locations.size());
    size_t count = 0;
    // The channels some candidate sends on and those some candidate receives on, folded
    // into 64 bits: a pair can synchronise only where they meet, which in most states they
    // do not.
    uint64_t sending = 0;
    uint64_t receiving = 0;
    for (size_t slot = 0; slot < locations.size(); ++slot) {
        const Location* location = locations[slot];
        if (location == nullptr || (mask != nullptr && mask[slot] == 0)) {
            continue;  // inactive dynamic process, or a slot not considered
        }
        // Most locations have no urgent edge. A slot without urgent binary edges takes part
        // in no pair (its channel bits may still be set by an edge that may also broadcast),
        // so leaving its bits out of the sums below changes no answer.
        if (location->urgentBroadcastEdges().empty() && location->urgentBinaryEdges().empty()) {
            continue;
        }
        for (const std::shared_ptr<Edge>& edge : location->urgentBroadcastEdges()) {
            if (broadcast(*edge)) {
                return true;
            }
        }
        const uint64_t sends = location->urgentChannels().sends64();
        const uint64_t receives = location->urgentChannels().receives64();
        sending |= sends;
        receiving |= receives;
        if ((sends | receives) != 0) {
            candidates[count++] = static_cast<uint32_t>(slot) | (sends != 0 ? sender : 0u);
        }
    }
    if ((sending & receiving) == 0) {
        return false;
    }
    // Two slots that only receive never pair: such pairs are passed over unasked (many
    // processes may wait on one sender).
    for (size_t a = 0; a < count; ++a) {
        const Location& la = *locations[candidates[a] & ~sender];
        for (size_t b = a + 1; b < count; ++b) {
            if (((candidates[a] | candidates[b]) & sender) == 0) {
                continue;
            }
            const Location& lb = *locations[candidates[b] & ~sender];
            if (la.urgentChannels().canSynchroniseWith(lb.urgentChannels()) &&
                pair(la, lb, candidates[a] & ~sender, candidates[b] & ~sender)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool DiscreteState::urgentSyncEnabled(EvaluationContext& context, const uint8_t* mask) const
{
    if (system->urgentCount == 0) {
        return false;
    }
    EdgeAnswers answers;
    return someUrgentSync(
        locations, mask, [&context](const Edge& edge) { return edge.evaluateGuard(context); },
        [&context, &answers](const Location& la, const Location& lb, uint32_t, uint32_t) {
            return someEnabledPair(la.urgentBinaryEdges(), lb.urgentBinaryEdges(), context, answers);
        });
}

bool DiscreteState::urgentPairs(uint32_t* pairs, size_t capacity, size_t& count) const
{
    count = 0;
    if (system->urgentCount == 0) {
        return true;
    }
    // Stops at a broadcast edge or at a pair past the room: the plan is then incomplete.
    bool complete = true;
    someUrgentSync(
        locations, nullptr,
        [&complete](const Edge&) {
            complete = false;
            return true;
        },
        [&](const Location&, const Location&, uint32_t a, uint32_t b) {
            if (count == capacity || a > UINT16_MAX || b > UINT16_MAX) {
                complete = false;
                return true;
            }
            pairs[count++] = a << 16 | b;
            return false;
        });
    return complete;
}

bool DiscreteState::someUrgentPairEnabled(const uint32_t* pairs, size_t count) const
{
    EvaluationContext context(const_cast<DiscreteState*>(this), nullptr);
    EdgeAnswers answers;
    for (const uint32_t* pair = pairs; pair != pairs + count; ++pair) {
        if (someEnabledPair(locations[*pair >> 16]->urgentBinaryEdges(),
                            locations[*pair & UINT16_MAX]->urgentBinaryEdges(), context, answers)) {
            return true;
        }
    }
    return false;
}

bool DiscreteState::isUrgentTransition(const Transition& t) const
{
    assert(t.edges[0] != nullptr && "an urgency test needs an edge");
    // Whichever process stops time, sender or receiver, the move of all of them is forced.
    for (Edge* const* edge = t.edges; *edge != nullptr; ++edge) {
        if ((*edge)->source->urgent() || (*edge)->source->committed()) {
            return true;
        }
    }
    EvaluationContext context(const_cast<DiscreteState*>(this), nullptr);
    const Edge& first = *t.edges[0];
    const int32_t code = first.sync->evaluate(context);
    if (code == 0) {
        return false;
    }
    const ChannelLibrary::Channel& channel = system->channelOfCode(code);
    if (!channel.urgent) {
        return false;
    }
    if (code > 0) {
        // The sender's guard decides a broadcast; receivers cannot block it.
        if (!first.evaluateGuard(context)) {
            return false;
        }
        if (channel.broadcast) {
            return true;
        }
        return allGuardsHold(t.edges + 1, context);
    }
    return allGuardsHold(t.edges, context);
}
