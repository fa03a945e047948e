// Federation set operations: adding zones and federations with inclusion checks, moving the
// members of one federation into another, and intersecting every member with a DBM or zone.
#include <cassert>

#include "zones/dbm.h"
#include "zones/fed.h"

namespace dbm {

// --- adding with inclusion checks --------------------------------------------------------

bool fed_t::dropIncludedIn(const raw_bound_t* dbm, uint32_t n)
{
    fed_data_t* data = makeUnique();
    bool added = true;
    fed_node_t* prev = nullptr;
    fed_node_t* node = data->head;
    while (node != nullptr) {
        const relation_t r = dbm_relation(node->zone.getRaws(), dbm, n);
        // The bit test drops a member whose relation has the subset bit, alone or with others, so
        // a member equal to dbm gives way to it. Only a strict superset keeps dbm out.
        if ((r & relation_subset) != 0) {
            node = data->removeAfter(prev);
            continue;
        }
        // The walk goes on because members may include one another (moveAppend makes no such
        // test). Others inside dbm still go, which loses nothing, as this member covers dbm.
        if (r == relation_superset) {
            added = false;
        }
        prev = node;
        node = node->next;
    }
    return added;
}

void fed_t::addZone(const zone_t& z)
{
    if (isEmpty()) {
        setZone(z);
        return;
    }
    if (z.isEmpty()) {
        return;
    }
    // z may be a member that the drop releases.
    const zone_t held = z;
    if (dropIncludedIn(held.getRaws(), body->dim)) {
        // The drop made the body private and may have replaced it, so body is read afresh here.
        // The old head becomes the new node's successor.
        fed_node_t* node = allocNode(body->head);
        node->zone = held;
        body->head = node;
        ++body->size;
    }
}

void fed_t::addFed(const fed_t& other)
{
    // Past this test the bodies are distinct, so drops on this side cannot release the nodes of
    // other that the loop walks.
    if (body == other.body || other.isEmpty()) {
        return;
    }
    if (isEmpty()) {
        *this = other;
        return;
    }
    makeUnique();
    // Members added earlier take part in the tests for later ones.
    for (const fed_node_t* m = other.body->head; m != nullptr; m = m->next) {
        if (dropIncludedIn(m->zone.getRaws(), body->dim)) {
            fed_node_t* node = allocNode(body->head);
            node->zone = m->zone;
            body->head = node;
            ++body->size;
        }
    }
}

// --- moving unions -----------------------------------------------------------------------

void fed_data_t::reduceAgainst(fed_data_t& other)
{
    // prevA and prevB trail the cursors for removeAfter, with null standing for the head. Both
    // bodies must be private, as either list can lose nodes; members of the same list are not
    // compared.
    fed_node_t* prevA = nullptr;
    fed_node_t* a = head;
    while (a != nullptr) {
        bool removed = false;
        fed_node_t* prevB = nullptr;
        fed_node_t* b = other.head;
        while (b != nullptr) {
            const relation_t r = a->zone.relation(b->zone);
            if ((r & relation_subset) != 0) {
                // removeAfter hands back the successor, so prevA stays put and the removed flag
                // keeps the outer loop from stepping twice. Of an equal pair, the copy in other
                // survives.
                a = removeAfter(prevA);
                removed = true;
                break;
            }
            if (r == relation_superset) {
                b = other.removeAfter(prevB);
                continue;
            }
            prevB = b;
            b = b->next;
        }
        if (!removed) {
            prevA = a;
            a = a->next;
        }
    }
}

bool fed_t::prepareMoveFrom(fed_t& other)
{
    if (this == &other || other.isEmpty()) {
        return false;
    }
    // Both bodies must be private because the callers relink nodes between the lists. This also
    // separates two federations that shared one body.
    makeUnique();
    other.makeUnique();
    if (isEmpty()) {
        // An empty federation of another dimension (the default one) takes the members'.
        body->dim = other.body->dim;
    }
    return true;
}

void fed_t::moveUnion(fed_t& other)
{
    if (prepareMoveFrom(other)) {
        // Reducing first lets the join link the lists without tests. Inclusions already present
        // within one federation remain.
        body->reduceAgainst(*other.body);
        body->joinShorterFirst(*other.body);
    }
}

void fed_t::moveAppend(fed_t& other)
{
    if (prepareMoveFrom(other)) {
        body->joinShorterFirst(*other.body);
    }
}

void fed_t::moveAppendAfter(fed_t& other)
{
    if (prepareMoveFrom(other)) {
        body->appendAfter(*other.body);
    }
}

// --- intersections -----------------------------------------------------------------------

void fed_data_t::intersectRaw(const raw_bound_t* c, uint32_t n)
{
    bool holdsC = false;
    fed_node_t* prev = nullptr;
    fed_node_t* node = head;
    while (node != nullptr) {
        // True means the member is still to be replaced by c; otherwise it has been narrowed in
        // place and may now be empty.
        if (node->zone.tryIntersectRaw(c, n)) {
            // A shared block strictly including c: the intersection is c itself, kept once.
            if (holdsC) {
                node = removeAfter(prev);
                continue;
            }
            node->zone = zone_t(c, n);
            holdsC = true;
        }
        if (node->zone.isEmpty()) {
            node = removeAfter(prev);
            continue;
        }
        prev = node;
        node = node->next;
    }
}

void fed_data_t::intersectZone(const zone_t& z, uint32_t n)
{
    // Callers must deal with an empty z beforehand. z is read again for each member, so it has to
    // outlive the walk.
    assert(!z.isEmpty());
    bool holdsZ = false;
    fed_node_t* prev = nullptr;
    fed_node_t* node = head;
    while (node != nullptr) {
        if (node->zone.tryIntersectRaw(z.getRaws(), n)) {
            if (holdsZ) {
                node = removeAfter(prev);
                continue;
            }
            node->zone = z;
            holdsZ = true;
        }
        if (node->zone.isEmpty()) {
            node = removeAfter(prev);
            continue;
        }
        prev = node;
        node = node->next;
    }
}

// --- convex hull -------------------------------------------------------------------------

void fed_t::convexHull()
{
    if (body->size >= 2) {
        convexHullMany();
    }
}

void fed_t::convexHullMany()
{
    fed_data_t* data = makeUnique();
    fed_node_t* first = data->head;
    // The list must not be empty here, which convexHull's size test ensures. Each pass folds the
    // second member into the first: A, B, C becomes hull(A, B), C and then one zone.
    while (first->next != nullptr) {
        first->zone.convexUnion(first->next->zone);
        data->removeAfter(first);
    }
}

}  // namespace dbm
