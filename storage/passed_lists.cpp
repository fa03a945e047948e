// The passed lists: exact, convex hull, bit-state.
#include "storage/passed_lists.h"

#include "model/symbolic_state.h"
#include "pipeline/keys.h"
#include "storage/internal/list_common.h"

#include <cassert>

namespace storage {

namespace {
// Filters successor states against what has already been passed, and records new states in one of
// three forms. In each list, put either releases the state and returns false or hands the
// successor to next, while store does the recording in a separate call. The exact and hull lists
// keep nodes in a store received through setProperty, marked with a colour of their own; the
// bit-state list keeps only bits in a table.
constexpr size_t nodeBytes = sizeof(CSS::Node);
}  // namespace

std::unique_ptr<pipeline::PassedList> CSSPassedList::create()
{
    return std::make_unique<CSSPassedList>();
}

CSSPassedList::~CSSPassedList()
{
    clear();
}

void CSSPassedList::setProperty(const char* key, const void* value)
{
    // A null result leaves the current store and colour as they are.
    auto* store = pipeline::received(storage::key::COLOR_STATE_SET, key, value);
    if (store == nullptr) return;
    // Must run before css and colors are replaced, because clear recolours through the old pair.
    clear();
    css = store->shared_from_this();
    color = css->newColor();
    colors = CSS::ColorSet{color};
}

bool CSSPassedList::put(pipeline::Successor* successor)
{
    assert(css != nullptr);
    SymbolicState* state = successor->state;
    if (css->checkCovered(CSS::makeKey(*state), state->zone, CSS::ColorSet{}, colors, colors)) {
        state->release();
        return false;
    }
    next->put(successor);
    return true;
}

void CSSPassedList::store(SymbolicState* state)
{
    assert(css != nullptr);
    const CSS::Key key = CSS::makeKey(*state);
    if (css->checkCovered(key, state->zone, colors, colors, colors)) return;
    // Every zone gets its own node under the same key, so a state with three zones makes three
    // insert calls.
    for (const dbm::zone_t& zone : state->zone) insert(key, zone);
}

void CSSPassedList::insert(const CSS::Key& key, const dbm::zone_t& zone)
{
    auto* node = static_cast<CSS::Node*>(css->getNodePool()->allocate(nodeBytes));
    css->insert(key, zone, color, node);
    node->colorWord &= ~CSS::heldBit;
}

void CSSPassedList::clear()
{
    // Recolours this list's nodes to 0 instead of going through them here; before a store is set
    // there is nothing to do.
    if (css != nullptr) css->recolor(colors, 0);
}

uint64_t CSSPassedList::storedCount() const
{
    return css != nullptr ? css->getColorCounters()[color] : 0;
}

std::unique_ptr<pipeline::PassedList> CHPassedList::create()
{
    return std::make_unique<CHPassedList>();
}

bool CHPassedList::put(pipeline::Successor* successor)
{
    assert(css != nullptr);
    SymbolicState* state = successor->state;
    const CSS::Key key = CSS::makeKey(*state);
    if (CSS::Node* stored = css->find(key, colors).current) {
        // Result 2 drops the state, 0 unions its zone with the stored payload before forwarding,
        // and anything else goes straight on to next.
        switch (css->relateAndEliminate(state->zone, key.cost, stored)) {
        case 0: css->convexUnion(state->zone, stored->payload()); break;
        case 2: state->release(); return false;
        default: break;
        }
    }
    next->put(successor);
    return true;
}

void CHPassedList::store(SymbolicState* state)
{
    assert(css != nullptr);
    const CSS::Key key = CSS::makeKey(*state);
    // Taking the hull first is what lets the single insert below stand for the whole state.
    state->zone.convexHull();
    CSS::Node* stored = css->find(key, colors).current;
    if (stored != nullptr && !list_common::mergeHull(*css, state->zone, key.cost, stored)) return;
    // The emptiness test guards the dereference of begin().
    if (!state->zone.isEmpty()) insert(key, *state->zone.begin());
}

std::unique_ptr<pipeline::PassedList> BitStatePassedList::create()
{
    return std::make_unique<BitStatePassedList>();
}

void BitStatePassedList::setProperty(const char* key, const void* value)
{
    if (const auto* bits = pipeline::received(pipeline::key::PASSEDSIZE, key, value)) table.resize(*bits);
}

void BitStatePassedList::init()
{
    // Has to run before put or store, as both assert an allocated table.
    table.allocate();
}

bool BitStatePassedList::put(pipeline::Successor* successor)
{
    assert(table.allocated());
    SymbolicState* state = successor->state;
    const uint32_t seed = BitStateTable::seedOf(*state);
    dbm::fed_data_t* body = state->zone.makeUnique();
    dbm::fed_node_t* previous = nullptr;
    // previous stays put on a removal, and null means the head goes. With A, B, C where B and C
    // are already set, A becomes previous, then removeAfter(A) runs twice and leaves A alone.
    for (dbm::fed_node_t* member = body->head; member != nullptr;) {
        if (table.test(table.indexOf(BitStateTable::zoneHash(member->zone, seed)))) {
            member = body->removeAfter(previous);
        } else {
            previous = member;
            member = member->next;
        }
    }
    if (state->zone.isEmpty()) {
        state->release();
        return false;
    }
    next->put(successor);
    return true;
}

void BitStatePassedList::store(SymbolicState* state)
{
    assert(table.allocated());
    const uint32_t seed = BitStateTable::seedOf(*state);
    // Uses the same seed and hash as put, so a stored zone is found again; zones sharing an index
    // cannot be told apart.
    for (const dbm::zone_t& zone : state->zone) table.set(table.indexOf(BitStateTable::zoneHash(zone, seed)));
}

void BitStatePassedList::clear()
{
    table.zero();
}

}  // namespace storage
