// Exact subtraction of zones and federations from federations, and the difference of two
// zones as a federation.
//
// A member that meets the subtracted zone is split along the zone's minimal constraint graph
// (fed_t::subtractFromNode); the pieces and the result so far are reduced against each other
// so that no member included in another survives, and joined by walking the shorter list.
#include "zones/dbm.h"
#include "zones/fed.h"

namespace dbm {

void fed_data_t::subtractZone(const zone_t& z)
{
    const uint32_t n = dim;
    if (n <= 1) {
        fed_t::freeNodes(head);
        head = nullptr;
        size = 0;
        return;
    }
    const raw_bound_t* c = z.getRaws();
    size_t graphCount = 0;
    const uint32_t* graph = z.getData()->minimalGraph(graphCount);

    fed_data_t result{0, nullptr, 0, n};
    fed_node_t* node = head;
    head = nullptr;
    size = 0;
    while (node != nullptr) {
        fed_node_t* following = node->next;
        if (!dbm_have_intersection(node->zone.getRaws(), c, n)) {
            node->next = result.head;
            result.head = node;
            ++result.size;
        } else {
            fed_node_t* pieceList = nullptr;
            const uint64_t count = fed_t::subtractFromNode(node, c, n, graph, graphCount, pieceList);
            fed_data_t pieces{count, pieceList, 0, n};
            result.reduceAgainst(pieces);
            result.joinShorterFirst(pieces);
        }
        node = following;
    }
    size = result.size;
    head = result.head;
}

void fed_t::subtractZone(const zone_t& z)
{
    if (body->size == 0 || z.isEmpty()) {
        return;
    }
    if (body->dim <= 1) {
        setEmpty();
        return;
    }
    // Our own reference: z may be held by a member that the subtraction consumes.
    const zone_t subtracted = z;
    makeUnique()->subtractZone(subtracted);
}

void fed_t::subtractFed(const fed_t& other)
{
    if (body == other.body) {
        setEmpty();
        return;
    }
    if (other.body->size == 1) {
        subtractZone(other.body->head->zone);
        return;
    }
    if (body->size == 0 || other.body->size == 0) {
        return;
    }
    fed_data_t* data = makeUnique();
    for (const fed_node_t* g = other.body->head; g != nullptr && data->size != 0; g = g->next) {
        data->subtractZone(g->zone);
    }
}

fed_t fed_t::fromDifference(const zone_t& z, const zone_t& b)
{
    const uint32_t n = z.getDimension();
    // Z minus the empty set is Z in every dimension, including the one without clocks.
    if (z.isEmpty()) {
        return fed_t(n);
    }
    if (b.isEmpty()) {
        return fed_t::fromZone(z);
    }
    if (n < 2 || z.sameAs(b)) {
        return fed_t(n);
    }
    if (!dbm_have_intersection(z.getRaws(), b.getRaws(), n)) {
        return fed_t::fromZone(z);
    }
    size_t graphCount = 0;
    const uint32_t* graph = b.getData()->minimalGraph(graphCount);
    fed_node_t* node = allocNode(nullptr);
    node->zone = z;
    fed_node_t* pieces = nullptr;
    const uint64_t count = subtractFromNode(node, b.getRaws(), n, graph, graphCount, pieces);
    return adopt(fed_data_t::create(n, count, pieces));
}

}  // namespace dbm
