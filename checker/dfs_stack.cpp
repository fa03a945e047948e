// The search path of the liveness search and its cycle check.
#include "checker/dfs_stack.h"

#include "model/discrete_state.h"
#include "model/symbolic_state.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "pipeline/passed_list.h"

#include <cassert>
#include <utility>

#include <xxhash.h>

namespace checker {

namespace {
// XORs the upper half into the lower, which the cast alone would drop: 0x0000000100000003 gives 3
// ^ 1 = 2.
uint32_t fold(uint64_t h)
{
    return static_cast<uint32_t>(h ^ (h >> 32));
}
}  // namespace

DFSStack::DFSStack(pipeline::PassedList* passedList) : passedList(passedList) {}

DFSStack::~DFSStack()
{
    clear();
}

void DFSStack::init()
{
    stopped = false;
    pipeline::AbstractFilter<pipeline::Successor, pipeline::trace_t>::init();
}

void DFSStack::setProperty(const char* key, const void* value)
{
    if (auto* given = pipeline::received(pipeline::key::JOB, key, value)) {
        job = given->shared_from_this();
    } else if (key == pipeline::key::STOP) {
        stopped = true;
    }
}

// Hashes the location pointers, not what they point to, so keys compare only within one loaded
// model. Zones are left out: states that differ just in clocks must share a key for `put` to find
// them as cycle candidates.
uint32_t DFSStack::key(const DiscreteState& state)
{
    const uint32_t locations =
        fold(XXH3_64bits_withSeed(state.locations.data(), state.locations.size() * sizeof(Location*), 0));
    return fold(XXH3_64bits_withSeed(state.intValues.data(), state.intValues.size() * sizeof(int32_t), locations));
}

bool DFSStack::put(pipeline::Successor* successor)
{
    SymbolicState* state = successor->state;
    const uint32_t k = key(*state);
    for (auto* n = index.bucket(index.bucketOf(k)); n != nullptr; n = n->next) {
        const Node& node = static_cast<const Node&>(*n);
        // A bucket can mix keys, and equal keys can still come from different states, so both are
        // compared before the costly cycle check.
        if (node.hash == k && state->discreteEquals(*node.state) && state->zone.intersects(node.state->zone) &&
            closesCycle(node, *successor)) {
            closing.push_back(state);
            pipeline::trace_t cycle{node.state->traceIndex, state->traceIndex};
            next->put(&cycle);
            return true;
        }
    }
    Node* node = freeNodes;
    if (node != nullptr) {
        freeNodes = node->below;
    } else {
        nodes.push_back(std::make_unique<Node>());
        node = nodes.back().get();
    }
    // The hash must be set before the insert, which is given nothing but the node.
    node->hash = k;
    node->state = state;
    node->transition = successor->transition;
    node->condition = successor->condition;
    node->below = topNode;
    topNode = node;
    index.insert(node);
    return true;
}

SymbolicState* DFSStack::top() const
{
    assert(topNode != nullptr);
    return topNode->state;
}

void DFSStack::pop()
{
    assert(topNode != nullptr && passedList != nullptr);
    Node* node = topNode;
    topNode = node->below;
    // Stored before `remove`, which releases the state.
    passedList->store(node->state);
    remove(node);
}

void DFSStack::clear()
{
    while (topNode != nullptr) {
        Node* node = topNode;
        // Read before `remove`, which reuses `below` to link the node into the free list.
        topNode = node->below;
        remove(node);
    }
    for (SymbolicState* state : closing) state->release();
    closing.clear();
}

void DFSStack::remove(Node* node)
{
    node->state->release();
    node->state = nullptr;
    index.remove(node);
    // A node waiting for reuse would otherwise keep its condition alive.
    node->condition.reset();
    node->below = freeNodes;
    freeNodes = node;
}

dbm::fed_t DFSStack::predecessors(SymbolicState& source, const Entry& target)
{
    // Works on a copy, so the entry keeps its zone. The delay in the target is undone before the
    // transition into it, and the result is not cut to the source's zone.
    dbm::fed_t zone = target.zone;
    past.apply(*target.state, zone);
    source.stepBack(target.transition, zone, target.condition);
    return zone;
}

bool DFSStack::closesCycle(const Node& node, const pipeline::Successor& successor)
{
    SymbolicState& state = *successor.state;
    const dbm::fed_t& onPath = node.state->zone;
    // Holds one way only: a new zone that merely lies inside the one on the path goes on to the
    // fixpoint.
    if (onPath.isSubsetOf(state.zone)) return true;
    dbm::fed_t meeting = state.zone;
    meeting.intersectFed(onPath);
    if (meeting.isEmpty()) return false;

    // Entries from the successor down the path to just above node; freed however the check ends.
    struct Clear
    {
        std::vector<Entry>& entries;
        ~Clear() { entries.clear(); }
    } const clearOnExit{entries};
    entries.push_back(Entry{&state, successor.transition, successor.condition.get(), std::move(meeting)});
    // `node` gets no entry, as the successor's, cut to node's zone, stands in for it. For a path
    // A, B, C closed by A' the entries are A', C, B; if node is the top, A' is alone.
    for (const Node* c = topNode; c != &node; c = c->below) {
        dbm::fed_t zone = predecessors(*c->state, entries.back());
        zone.intersectFed(c->state->zone);
        entries.push_back(Entry{c->state, c->transition, c->condition.get(), std::move(zone)});
    }

    // Around the loop backwards until an entry is stable or empty: each pass keeps of an
    // entry what leads into the entry after it on the loop.
    size_t from = entries.size() - 1;
    size_t at = 0;
    while (true) {
        // The passes are not bounded (a clock that is never abstracted can lose one unit per
        // pass): each one is a step of the job, which may be interrupted.
        if (job != nullptr) job->progress();
        // On a stop `put` goes on as if this node closed no cycle.
        if (stopped) return false;
        Entry& x = entries[at];
        const dbm::fed_t reaching = predecessors(*x.state, entries[from]);
        // An entry that loses nothing settles the loop, since the others derive from it and
        // another round would change none. If 0..5 meets a reaching zone 0..3 it shrinks to 0..3
        // and the walk goes on; with 0..6 it is stable.
        if (x.zone.isSubsetOf(reaching)) return true;
        x.zone.intersectFed(reaching);
        if (x.zone.isEmpty()) return false;
        from = at;
        at = at + 1 == entries.size() ? 0 : at + 1;
    }
}

}  // namespace checker
