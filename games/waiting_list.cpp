// The game waiting lists: the search-order keys, put with its sweep of keys whose nodes
// left the graph, take with the urgent queues and the postponement of backward keys,
// purge and finish, the set lists and the ten factories.
#include "games/waiting_list.h"

#include "games/keys.h"
#include "games/state_set.h"
#include "model/exceptions.h"
#include "pipeline/keys.h"

namespace zarn {

namespace {

const char telemetryGroup[] = "Waiting set";
const char setTelemetryGroup[] = "POWaiting set";
const char telemetryName[] = "Load";
const char telemetryUnit[] = "states";
const char setTelemetryUnit[] = "sets";
constexpr uint16_t telemetryFlags = 0x100;
constexpr int32_t telemetryId = 2;

// Attaches the provider to the collector and registers the list's one statistic.
void registerTelemetry(pipeline::AbstractTelemetryProvider& provider, pipeline::TelemetryCollector* collector,
                       const char* group, const char* unit)
{
    provider.setCollector(collector);
    // A null collector is still handed to the provider, but there is nothing to register the
    // statistic with.
    if (collector != nullptr) {
        collector->add({telemetryId, &provider, group, telemetryName, unit, telemetryFlags});
    }
}

}  // namespace

namespace internal {

// Shared by both list families. Each list obeys either the default-search key or the two explicit
// order keys, depending on automatic; a key of the other sort is recognised and then ignored,
// leaving both flags as they were.
void applySearchOrder(const char* key, const void* value, bool automatic, bool& forwardBreadthFirst,
                      bool& backwardBreadthFirst)
{
    if (const auto* order = pipeline::received(key::ZARNFORWARDSEARCH, key, value)) {
        if (!automatic) {
            // The two tests are not mirror images: here every order except depth-first counts as
            // breadth-first, while the backward flag below needs exactly BREADTH_FIRST.
            forwardBreadthFirst = *order != SearchOrder::DEPTH_FIRST;
        }
    } else if (const auto* backward = pipeline::received(key::ZARNBACKWARDSEARCH, key, value)) {
        if (!automatic) {
            backwardBreadthFirst = *backward == BackwardsOrder::BREADTH_FIRST;
        }
    } else if (const auto* safety = pipeline::received(key::ZARNDEFAULTSEARCH, key, value)) {
        if (automatic) {
            // Automatic lists explore forward breadth-first whatever the value; the value only
            // decides the backward order, where 1 means breadth-first and anything else
            // depth-first.
            forwardBreadthFirst = true;
            backwardBreadthFirst = *safety == 1;
        }
    }
}

}  // namespace internal

// --- graph-aware lists ----------------------------------------------------------------------

void GeneralWaitingList::setProperty(const char* key, const void* value)
{
    pipeline::receive(key::ZARNSTATESET, key, value, stateSet);
    if (pipeline::TelemetryCollector* telemetry = nullptr;
        pipeline::receive(pipeline::key::TELEMETRY, key, value, telemetry)) {
        registerTelemetry(*this, telemetry, telemetryGroup, telemetryUnit);
    } else {
        internal::applySearchOrder(key, value, automaticOrder(), forwardBreadthFirst, backwardBreadthFirst);
    }
}

// Gives a key back to the graph through the call that matches its kind. The split is the same as
// in put: FORWARD on one side, every other kind on the other.
void GeneralWaitingList::release(const waitingkey_t& key)
{
    if (key.kind == waitingkey_t::FORWARD) {
        stateSet->releaseForward(key.node);
    } else {
        stateSet->releaseBackward(key.node);
    }
}

// Removes the keys whose node has lost NODE_STORED and returns how many went. It leaves count
// alone, so the caller must subtract the result.
uint64_t GeneralWaitingList::dropUnstored(internal::KeyQueue& queue)
{
    return queue.dropIf(pool, [this](const waitingkey_t& key) {
        if (key.node->has(NODE_STORED)) {
            return false;
        }
        // The key is released just before its entry is dropped, so a removed key is given back
        // exactly once and a kept key not at all.
        release(key);
        return true;
    });
}

bool GeneralWaitingList::put(waitingkey_t* key)
{
    const bool forward = key->kind == waitingkey_t::FORWARD;
    const bool urgent = key->node->has(NODE_URGENT);
    // The queue is chosen once, from the node's flag at this moment. A key already queued does not
    // move if NODE_URGENT changes later.
    internal::KeyQueue& queue =
        forward ? (urgent ? urgentForward : *forwardQueue) : (urgent ? urgentBackward : *backwardQueue);
    queue.push(pool.make(*key), forward ? forwardBreadthFirst : backwardBreadthFirst);
    ++count;

    // The division rounds down and count already includes the new key: with 11 keys queued the
    // quarter is 2, so the sweep starts at 3 detached nodes, and with fewer than 4 keys a single
    // one is enough. Waiting for this share spreads the cost of scanning whole queues over many
    // puts.
    if (static_cast<int64_t>(count / 4) < stateSet->detachedCount) {
        uint64_t dropped = dropUnstored(urgentForward) + dropUnstored(urgentBackward) + dropUnstored(*forwardQueue);
        // A single list has one queue in both roles, and it has just been swept.
        if (backwardQueue != forwardQueue) {
            dropped += dropUnstored(*backwardQueue);
        }
        count -= dropped;
    }
    return true;
}

bool GeneralWaitingList::take(waitingkey_t& out)
{
    // Urgent keys overtake the ordinary ones whichever queue is set to go first, and urgent
    // forward keys come before urgent backward ones.
    internal::KeyQueue* queue = internal::firstNonEmpty({&urgentForward, &urgentBackward, firstQueue, secondQueue});
    if (queue == nullptr) {
        return false;
    }
    internal::takeBack(*queue, pool, out);
    --count;
    // A backward key that comes from the urgent queue or from a depth-first backward queue
    // is computed at once by the backward step instead of being deferred again.
    if (out.kind != waitingkey_t::FORWARD &&
        (queue == &urgentBackward || (queue == backwardQueue && !backwardBreadthFirst))) {
        // The change is made on the node, not on the key, so a later put for this node goes to an
        // ordinary queue unless NODE_URGENT is set again.
        out.node->flags = (out.node->flags & ~NODE_URGENT) | NODE_POSTPONED;
    }
    return true;
}

void GeneralWaitingList::purgeBackwardWork()
{
    // In a single list this queue also holds forward keys, which must survive while their node is
    // stored. In a double list it holds backward keys only, so it ends up empty.
    count -= backwardQueue->dropIf(pool, [this](const waitingkey_t& key) {
        if (key.kind == waitingkey_t::FORWARD && key.node->has(NODE_STORED)) {
            return false;
        }
        release(key);
        return true;
    });
    // No test of the kind is needed, since put sends only backward keys to this queue. The urgent
    // forward queue is left as it is.
    count -= urgentBackward.dropIf(pool, [this](const waitingkey_t& key) {
        stateSet->releaseBackward(key.node);
        return true;
    });
}

// The predicate accepts every key, so the queue is emptied, each key is given back to the graph,
// and count falls by the number removed.
void GeneralWaitingList::drain(internal::KeyQueue& queue)
{
    count -= queue.dropIf(pool, [this](const waitingkey_t& key) {
        release(key);
        return true;
    });
}

// Every key still queued is released through stateSet, so the graph must be alive when this runs.
void GeneralWaitingList::finish()
{
    drain(urgentForward);
    drain(urgentBackward);
    drain(*forwardQueue);
    // With a shared queue the pass above has already emptied it.
    if (backwardQueue != forwardQueue) {
        drain(*backwardQueue);
    }
}

int64_t GeneralWaitingList::getTelemetry(int32_t id)
{
    if (id != telemetryId) {
        throw Bug("Unknown statistics ID");
    }
    return size();
}

SingleWaitingList::SingleWaitingList(bool automatic) : automatic(automatic)
{
    // The roles refer to a member of this class, which is constructed after the base, so they are
    // bound here in the body and not by the base constructor.
    useOne(queue);
}

std::unique_ptr<pipeline::Connectable> SingleWaitingList::create(pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<SingleWaitingList>(true);
}

std::unique_ptr<pipeline::Connectable> SingleWaitingList::createMixed(pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<SingleWaitingList>(false);
}

void SingleWaitingList::purge()
{
    purgeBackwardWork();
}

DoubleWaitingList::DoubleWaitingList(bool forwardFirst)
{
    // Both kinds get a queue of their own; forwardFirst only decides which of them take looks at
    // first.
    useTwo(forward, backward, forwardFirst);
}

std::unique_ptr<pipeline::Connectable> DoubleWaitingList::createForwardFirst(
    pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<DoubleWaitingList>(true);
}

std::unique_ptr<pipeline::Connectable> DoubleWaitingList::createBackwardFirst(
    pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<DoubleWaitingList>(false);
}

void DoubleWaitingList::purge()
{
    purgeBackwardWork();
}

// Starts backward first: the first take swaps to the forward queue.
AlternateWaitingList::AlternateWaitingList() : DoubleWaitingList(false) {}

std::unique_ptr<pipeline::Connectable> AlternateWaitingList::create(pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<AlternateWaitingList>();
}

bool AlternateWaitingList::take(waitingkey_t& out)
{
    // The swap happens before the urgent queues are looked at, so a take served by an urgent key
    // still uses up a turn. With three forward keys and one backward key, none urgent, the takes
    // give forward, backward, forward, forward: once the backward queue is empty there is no more
    // swapping.
    alternate();
    return DoubleWaitingList::take(out);
}

// --- set lists ------------------------------------------------------------------------------

void SetWaitingList::setProperty(const char* key, const void* value)
{
    // Unlike the graph-aware lists, these take no state set, as they never give a key back.
    if (pipeline::TelemetryCollector* telemetry = nullptr;
        pipeline::receive(pipeline::key::TELEMETRY, key, value, telemetry)) {
        registerTelemetry(*this, telemetry, setTelemetryGroup, setTelemetryUnit);
    } else {
        internal::applySearchOrder(key, value, automaticOrder(), forwardBreadthFirst, backwardBreadthFirst);
    }
}

bool SetWaitingList::put(waitingkey_t* key)
{
    // Only the kind is read here; the node is never looked at, so its flags have no influence on
    // the order.
    const bool forward = key->kind == waitingkey_t::FORWARD;
    (forward ? forwardQueue : backwardQueue)
        ->push(pool.make(*key), forward ? forwardBreadthFirst : backwardBreadthFirst);
    ++count;
    return true;
}

bool SetWaitingList::take(waitingkey_t& out)
{
    // When the first queue is empty the second one serves, so a take fails only if both are empty.
    internal::KeyQueue* queue = internal::firstNonEmpty({firstQueue, secondQueue});
    if (queue == nullptr) {
        return false;
    }
    internal::takeBack(*queue, pool, out);
    --count;
    return true;
}

int64_t SetWaitingList::getTelemetry(int32_t id)
{
    if (id != telemetryId) {
        throw Bug("Unknown statistics ID");
    }
    return static_cast<int64_t>(count);
}

SingleSetWaitingList::SingleSetWaitingList(bool automatic) : automatic(automatic)
{
    useOne(queue);
}

std::unique_ptr<pipeline::Connectable> SingleSetWaitingList::create(pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<SingleSetWaitingList>(true);
}

std::unique_ptr<pipeline::Connectable> SingleSetWaitingList::createMixed(
    pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<SingleSetWaitingList>(false);
}

DoubleSetWaitingList::DoubleSetWaitingList(bool forwardFirst)
{
    useTwo(forward, backward, forwardFirst);
}

std::unique_ptr<pipeline::Connectable> DoubleSetWaitingList::createForwardFirst(
    pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<DoubleSetWaitingList>(true);
}

std::unique_ptr<pipeline::Connectable> DoubleSetWaitingList::createBackwardFirst(
    pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<DoubleSetWaitingList>(false);
}

// Begins backward first for the same reason as AlternateWaitingList: the swap in the first take
// then puts the forward queue in front.
AlternateSetWaitingList::AlternateSetWaitingList() : DoubleSetWaitingList(false) {}

std::unique_ptr<pipeline::Connectable> AlternateSetWaitingList::create(pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<AlternateSetWaitingList>();
}

bool AlternateSetWaitingList::take(waitingkey_t& out)
{
    // With no urgent queues to step in, the kinds strictly take turns for as long as both queues
    // hold keys.
    alternate();
    return SetWaitingList::take(out);
}

}  // namespace zarn
