// The sweep-line passed/waiting lists.
#include "storage/sweep_line_passed_waiting_list.h"

#include "model/exceptions.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "storage/internal/list_common.h"
#include "storage/progress_expression.h"

#include <algorithm>
#include <cassert>

namespace storage {

namespace {
using namespace list_common;

// Every element of a is at least the element of b.
bool dominates(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    // Both vectors need the same length, which holds because each is sized by the number of
    // measures. The order is partial: of {1, 5} and {2, 3} neither dominates the other. Without
    // measures the vectors are empty and dominate each other.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] < b[i]) return false;
    }
    return true;
}
}  // namespace

std::unique_ptr<CSSSweepLinePassedWaitingList> CSSSweepLinePassedWaitingList::create()
{
    return std::make_unique<CSSSweepLinePassedWaitingList>();
}

std::unique_ptr<CHSweepLinePassedWaitingList> CHSweepLinePassedWaitingList::create()
{
    return std::make_unique<CHSweepLinePassedWaitingList>();
}

CSSSweepLinePassedWaitingList::~CSSSweepLinePassedWaitingList()
{
    // Not clear(), which needs a prototype and would make a new bucket. On a list that was never
    // set up the loop has nothing to visit, so the null store is not touched.
    dropBuckets();
}

void CSSSweepLinePassedWaitingList::setProperty(const char* key, const void* value)
{
    if (prototype != nullptr) prototype->setProperty(key, value);
    for (Bucket& bucket : buckets) bucket.order->setProperty(key, value);
    using pipeline::received;
    // The priority function is kept for the buckets made later.
    pipeline::receive(pipeline::key::PRIORITYFUNCTION, key, value, priorityFunction);
    if (const auto* system = received(pipeline::key::SYSTEM, key, value)) {
        // clear() sizes the first bucket's vector by these measures, so they have to be in place
        // before it runs.
        measures.clear();
        for (const System::ExpressionPair& measure : system->layout().progressMeasures) {
            if (measure.first != nullptr) {
                measures.push_back(std::make_shared<ProgressExpression>(measure.first, measure.second));
            } else {
                measures.push_back(measure.second);
            }
        }
    } else if (auto* given = received(storage::key::COLOR_STATE_SET, key, value)) {
        std::shared_ptr<CSS> store = given->shared_from_this();
        // Entries of the old store go with it; a list in use starts over on the new one.
        const bool used = !buckets.empty();
        // Must come before the assignment: the entries and colours of the buckets belong to the
        // store that css still points to.
        dropBuckets();
        css = std::move(store);
        if (used) clear();
    } else if (const auto* code = received(pipeline::key::STATE_ORDER, key, value)) {
        // Buckets already made keep their orders; the new prototype takes effect with the next
        // newBucket.
        prototype = createStateOrder<Entry*>(*code);
    } else if (pipeline::TelemetryCollector* telemetry = nullptr;
               pipeline::receive(pipeline::key::TELEMETRY, key, value, telemetry)) {
        setCollector(telemetry);
        if (collector != nullptr) {
            collector->add({1, this, telemetryGroup, telemetrySize, telemetryUnit, telemetryFlags});
            collector->add({2, this, telemetryGroup, telemetryLoad, telemetryUnit, telemetryFlags});
        }
    } else if (const auto* cost = received(pipeline::key::MINCOST, key, value)) {
        // clear() puts the bound back to infinite, so a bound sent before init() is lost.
        costBound = *cost;
    } else {
        pipeline::receive(pipeline::key::PRUNING, key, value, pruningFunction);
    }
}

void CSSSweepLinePassedWaitingList::init()
{
    clear();
    for (Bucket& bucket : buckets) bucket.order->init();
}

void CSSSweepLinePassedWaitingList::finish()
{
    clear();
    for (Bucket& bucket : buckets) bucket.order->finish();
}

void CSSSweepLinePassedWaitingList::dropBuckets()
{
    for (Bucket& bucket : buckets) {
        Entry* entry = nullptr;
        while (bucket.order->pop(entry)) {
            CSS::Node* node = CSS::nodeOf(entry);
            // A coloured entry is still stored and merely loses its held bit here; colour 0 means
            // that putState replaced it while it waited, so it is freed now. The recolouring has
            // to follow this loop, which tells the two cases apart by colour.
            if (node->color() != 0) {
                node->colorWord &= ~CSS::heldBit;
            } else {
                CSSPassedWaitingList::freeEntry(*css, entry);
            }
        }
        css->recolor(bucket.colors, 0);
    }
    buckets.clear();
    sweepLine = buckets.end();
    current = nullptr;
}

void CSSSweepLinePassedWaitingList::clear()
{
    assert(prototype != nullptr && css != nullptr);
    dropBuckets();
    // Starting at the minimum puts the states of a fresh search at or ahead of the sweep line.
    // Without measures this vector is empty and equals that of any state, so a single bucket
    // serves the whole search.
    sweepLine = newBucket(buckets.end(), std::vector<int32_t>(measures.size(), ProgressExpression::MINUS_INFINITY));
    costBound = pipeline::INFINITE_COST;
}

CSSSweepLinePassedWaitingList::Buckets::iterator CSSSweepLinePassedWaitingList::newBucket(
    Buckets::iterator before, const std::vector<int32_t>& vector)
{
    Bucket bucket;
    bucket.vector = vector;
    bucket.order = prototype->clone();
    // clone() gives an order without the priority function, and a priority order cannot take a
    // push until it has one.
    if (priorityFunction != nullptr) pipeline::send(*bucket.order, pipeline::key::PRIORITYFUNCTION, priorityFunction);
    bucket.transient = css->newColor(sizeof(Entry));
    bucket.persistent = css->newColor(sizeof(Entry));
    bucket.colors = CSS::ColorSet{bucket.transient, bucket.persistent};
    // Inserting into a std::list leaves sweepLine and the other iterators valid.
    return buckets.insert(before, std::move(bucket));
}

void CSSSweepLinePassedWaitingList::computeProgress(const SymbolicState& state)
{
    SymbolicEvalContext context(const_cast<SymbolicState*>(&state));
    progress.resize(measures.size());
    for (size_t i = 0; i < measures.size(); ++i) progress[i] = measures[i]->evaluate(context);
}

CSSSweepLinePassedWaitingList::Buckets::iterator CSSSweepLinePassedWaitingList::bucketOfProgress()
{
    // Ahead of the sweep line the buckets after it are searched, else those before it.
    Buckets::iterator from = buckets.begin();
    Buckets::iterator to = sweepLine;
    if (sweepLine == buckets.end()) {
        to = buckets.end();
    } else if (dominates(progress, sweepLine->vector)) {
        from = sweepLine;
        to = buckets.end();
    }
    // With buckets at minimum, 3 and 8 and the sweep line at 3, progress 5 searches from 3, stops
    // at 8 and gets a new bucket before it. Progress 1 searches just the minimum bucket, finds
    // nothing and gets a bucket right before 3, hence behind the sweep line.
    Buckets::iterator found = std::find_if(from, to, [&](const Bucket& b) { return dominates(b.vector, progress); });
    if (found != to && found->vector == progress) return found;
    Buckets::iterator made = newBucket(found, progress);
    made->order->init();
    return made;
}

bool CSSSweepLinePassedWaitingList::pruned(const SymbolicState& state) const
{
    return list_common::pruned(pruningFunction, costBound, state);
}

bool CSSSweepLinePassedWaitingList::put(pipeline::Successor* successor)
{
    return putState(successor, false);
}

bool CSSSweepLinePassedWaitingList::putState(pipeline::Successor* successor, bool hull)
{
    assert(css != nullptr && !buckets.empty());
    SymbolicState* state = successor->state;
    if (pruned(*state)) {
        state->release();
        return false;
    }
    if (hull) state->zone.convexHull();
    computeProgress(*state);
    Bucket& bucket = *bucketOfProgress();
    // The sweep line's own bucket counts as ahead. An incomparable vector does not: with the line
    // at {3, 2}, a state at {4, 1} becomes persistent. So does a state put while the line stands
    // at the end.
    const bool ahead = sweepLine != buckets.end() && dominates(bucket.vector, sweepLine->vector);
    uint32_t color = ahead ? bucket.transient : bucket.persistent;

    const CSS::Key key = CSS::makeKey(*state);
    CSS::Cursor cursor = css->find(key, bucket.colors);
    while (CSS::Node* node = cursor.current) {
        // Moves on first: node may leave the store below.
        css->nextSameDiscrete(cursor);
        // 2 means that nothing new is left of the state. On 0 the exact list keeps both, while the
        // hull list absorbs the stored zone and drops its entry. Otherwise the state replaces the
        // entry.
        switch (css->relateAndEliminate(state->zone, key.cost, node)) {
        case 2: state->release(); return false;
        case 0:
            if (!hull) continue;
            css->convexUnion(state->zone, node->payload());
            break;
        default: break;
        }
        // The state takes the entry's place, and its persistence with it.
        if (node->color() == bucket.persistent) color = bucket.persistent;
        // The entry may still wait in the bucket's order; colour 0 tells advance() to free it
        // instead of handing it out.
        css->setColor(node, 0);
    }

    pushEachZone(*bucket.order, *state, [&](const dbm::zone_t& zone) {
        return CSSPassedWaitingList::insertEntry(*css, key, zone, color, *state);
    });
    next->put(successor);
    return true;
}

bool CSSSweepLinePassedWaitingList::advance(pipeline::SymbolicStateReference*& out)
{
    while (sweepLine != buckets.end()) {
        Bucket& bucket = *sweepLine;
        while (bucket.order->pop(current)) {
            if (CSS::nodeOf(current)->color() != 0) {
                // The list itself is the reference, and restore() and release() act on current.
                // One entry can be out at a time: release it before the next take.
                out = this;
                return true;
            }
            CSSPassedWaitingList::freeEntry(*css, current);
        }
        // Nothing waits here any more: the states behind the sweep line go.
        css->recolor(CSS::ColorSet{bucket.transient}, 0);
        // The first bucket stays even when empty, so the list never runs out of buckets, which
        // putState relies on. A later bucket stays while it has persistent entries, since
        // successors must still be compared with them.
        if (sweepLine == buckets.begin() || css->getColorCounters()[bucket.persistent] != 0) {
            ++sweepLine;
        } else {
            css->recolor(bucket.colors, 0);
            sweepLine = buckets.erase(sweepLine);
        }
    }
    current = nullptr;
    return false;
}

bool CSSSweepLinePassedWaitingList::take(pipeline::SymbolicStateReference*& out)
{
    assert(css != nullptr);
    if (advance(out)) return true;
    // A second pass finds the persistent states added behind the sweep line since.
    sweepLine = buckets.begin();
    // If this fails too, the line is left at the end; the next take() then fails its first
    // advance() at once and starts over from the first bucket.
    return advance(out);
}

int64_t CSSSweepLinePassedWaitingList::size()
{
    uint64_t waiting = 0;
    // Entries replaced while waiting are included until they are popped, so this can exceed
    // entryCount(), which counts by colour.
    for (const Bucket& bucket : buckets) waiting += bucket.order->size();
    return static_cast<int64_t>(waiting);
}

uint64_t CSSSweepLinePassedWaitingList::entryCount() const
{
    if (css == nullptr) return 0;
    const std::vector<uint32_t>& counters = css->getColorCounters();
    uint64_t stored = 0;
    for (const Bucket& bucket : buckets) stored += uint64_t{counters[bucket.transient]} + counters[bucket.persistent];
    return stored;
}

void CSSSweepLinePassedWaitingList::restore(SymbolicState& target)
{
    assert(current != nullptr);
    CSSPassedWaitingList::restoreEntry(*css, current, target);
}

void CSSSweepLinePassedWaitingList::release(bool discard)
{
    assert(current != nullptr && sweepLine != buckets.end());
    CSS::Node* node = CSS::nodeOf(current);
    // A persistent entry survives a discard. Clearing the colour first sends a discarded entry
    // into the freeing branch below, as happens to one that a successor replaced since take().
    if (discard && node->color() == sweepLine->transient) css->setColor(node, 0);
    if (node->color() != 0) {
        node->colorWord &= ~CSS::heldBit;
    } else {
        CSSPassedWaitingList::freeEntry(*css, current);
    }
    current = nullptr;
}

int64_t CSSSweepLinePassedWaitingList::getTelemetry(int32_t id)
{
    switch (id) {
    // The ids are those registered with the collector in setProperty.
    case 1: return static_cast<int64_t>(entryCount());
    case 2: return size();
    default: throw Bug("Unknown statistics ID");
    }
}

}  // namespace storage
