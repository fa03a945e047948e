// dbm::fed_t: bodies and nodes from their pools, reference counting, copy on write, and the
// operations that empty, refill and intern a federation.
#include "zones/fed.h"

#include <cassert>
#include <new>

#include "zones/dbm.h"
#include "zones/fed_pool.h"

namespace dbm {

namespace {

// Every bound of the DBM is "<= 0": the zone is the point where all clocks are 0.
bool isZeroPoint(const zone_t& z)
{
    const raw_bound_t* d = z.getRaws();
    const size_t count = size_t{z.getDimension()} * z.getDimension();
    for (size_t k = 0; k < count; ++k) {
        if (d[k] != kLeZero) {
            return false;
        }
    }
    return true;
}

}  // namespace

// --- bodies ------------------------------------------------------------------------------

fed_data_t* fed_data_t::create(uint32_t dim, uint64_t size, fed_node_t* head)
{
    void* memory = dbm_fed_data_pool_get().take();
    return ::new (memory) fed_data_t{size, head, 1, dim};
}

fed_data_t* fed_data_t::createEmpty(uint32_t dim)
{
    return create(dim, 0, nullptr);
}

void fed_data_t::destroy(fed_data_t* body)
{
    fed_t::freeNodes(body->head);
    dbm_fed_data_pool_get().give(body);
}

fed_node_t* fed_data_t::removeAfter(fed_node_t* prev)
{
    fed_node_t*& link = prev == nullptr ? head : prev->next;
    fed_node_t* node = link;
    link = node->next;
    --size;
    fed_t::freeNode(node);
    return link;
}

void fed_data_t::joinShorterFirst(fed_data_t& other)
{
    if (other.size == 0) {
        return;
    }
    fed_data_t* first = this;
    fed_data_t* second = &other;
    if (other.size < size) {
        std::swap(first, second);
    }
    // Walk only the shorter list to link its last node to the longer list.
    fed_node_t* last = first->head;
    if (last == nullptr) {
        head = second->head;
    } else {
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = second->head;
        head = first->head;
    }
    size += other.size;
    other.size = 0;
    other.head = nullptr;
}

void fed_data_t::appendAfter(fed_data_t& other)
{
    if (other.size == 0) {
        return;
    }
    fed_node_t** link = &head;
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    *link = other.head;
    size += other.size;
    other.size = 0;
    other.head = nullptr;
}

// --- handles -----------------------------------------------------------------------------

fed_t::fed_t(uint32_t dim) : body(fed_data_t::createEmpty(dim)) {}

fed_t::fed_t(const zone_t& z) : body(nullptr)
{
    if (z.isEmpty()) {
        body = fed_data_t::createEmpty(z.getDimension());
        return;
    }
    fed_node_t* node = allocNode(nullptr);
    node->zone = z;
    body = createOrFree(z.getDimension(), 1, node);
}

fed_t& fed_t::operator=(const fed_t& other) noexcept
{
    if (body != other.body) {
        ++other.body->refCount;
        decRef(body);
        body = other.body;
    }
    return *this;
}

// --- nodes -------------------------------------------------------------------------------

fed_node_t* fed_t::allocNode(fed_node_t* next)
{
    void* memory = dbm_fed_node_pool_get().take();
    return ::new (memory) fed_node_t{next, zone_t()};
}

void fed_t::freeNode(fed_node_t* node)
{
    node->~fed_node_t();
    dbm_fed_node_pool_get().give(node);
}

fed_node_t* fed_t::copyNodes(const fed_node_t* list, fed_node_t* tail)
{
    fed_node_t* const given = tail;
    try {
        for (; list != nullptr; list = list->next) {
            tail = allocNode(tail);
            tail->zone = list->zone;
        }
    } catch (...) {
        // Without memory for every copy, the copies made go back: the caller's lists stay as
        // they were.
        while (tail != given) {
            fed_node_t* following = tail->next;
            freeNode(tail);
            tail = following;
        }
        throw;
    }
    return tail;
}

void fed_t::freeNodes(fed_node_t* list)
{
    while (list != nullptr) {
        fed_node_t* following = list->next;
        freeNode(list);
        list = following;
    }
}

// --- copy on write -----------------------------------------------------------------------

// The share of a shared body is given up only once the new body is made: a copy that finds
// no memory leaves the handle on the body it shared.
fed_data_t* fed_t::makeCopy()
{
    fed_data_t* old = body;
    fed_data_t* copy = createOrFree(old->dim, old->size, copyNodes(old->head, nullptr));
    --old->refCount;
    body = copy;
    return body;
}

fed_data_t* fed_t::createOrFree(uint32_t dim, uint64_t size, fed_node_t* head)
{
    try {
        return fed_data_t::create(dim, size, head);
    } catch (...) {
        freeNodes(head);
        throw;
    }
}

void fed_t::replaceContent(uint32_t dim, uint64_t size, fed_node_t* head)
{
    if (body->refCount > 1) {
        fed_data_t* fresh = createOrFree(dim, size, head);
        --body->refCount;
        body = fresh;
        return;
    }
    fed_node_t* old = body->head;
    body->dim = dim;
    body->size = size;
    body->head = head;
    freeNodes(old);
}

// --- emptying and refilling --------------------------------------------------------------

void fed_t::setEmpty()
{
    if (body->size != 0) {
        replaceContent(body->dim, 0, nullptr);
    }
}

void fed_t::setDimension(uint32_t dim)
{
    replaceContent(dim, 0, nullptr);
}

void fed_t::setZone(const zone_t& z)
{
    if (z.isEmpty()) {
        replaceContent(z.getDimension(), 0, nullptr);
    } else {
        setNonEmptyZone(z);
    }
}

void fed_t::setNonEmptyZone(const zone_t& z)
{
    assert(!z.isEmpty());
    if (body->refCount == 1 && body->size == 1) {
        // The one member of an unshared body (a search restoring into its state) takes the
        // zone in place: no node is taken and given back. The assignment holds z's block
        // before it lets go of the old one, which may be the same.
        body->dim = z.getDimension();
        body->head->zone = z;
        return;
    }
    // The new node takes its reference before the old members (which may hold z's block)
    // let go of theirs.
    fed_node_t* node = allocNode(nullptr);
    node->zone = z;
    replaceContent(z.getDimension(), 1, node);
}

void fed_t::setZero()
{
    if (body->size == 1 && isZeroPoint(body->head->zone)) {
        return;
    }
    zone_t zero(body->dim);
    zero.setZero();
    setNonEmptyZone(zero);
}

void fed_t::setInit()
{
    if (body->size == 1 && dbm_is_init(body->head->zone.getRaws(), body->dim)) {
        return;
    }
    zone_t init(body->dim);
    init.setInit();
    setNonEmptyZone(init);
}

void fed_t::intern()
{
    // Interning changes blocks, not sets: a shared body is interned for all its handles.
    for (fed_node_t* node = body->head; node != nullptr; node = node->next) {
        node->zone.intern();
    }
}

}  // namespace dbm
