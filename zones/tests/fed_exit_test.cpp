// Process exit with federations still alive: the pools' exit handlers must not free chunks
// that live federations use (a static object of another subsystem destroyed late may hold
// one), and the chunks must still be freed once the last element is given back. Under
// AddressSanitizer a use after free or a leak makes the child exit with a non-zero status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "zones/fed.h"
#include "zones/fed_pool.h"
#include "zones/tests/fed_grid_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// Federations that stay alive until after the zone library's exit handlers. The release is
// registered before any default-priority static initialiser runs, so it runs after the
// handlers that the zone library registers at static initialisation.
std::vector<fed_t>* lateFeds = nullptr;

void releaseLateFeds()
{
    if (lateFeds == nullptr) {
        return;
    }
    chunk_pool& bodies = dbm_fed_data_pool_get();
    chunk_pool& nodes = dbm_fed_node_pool_get();
    // Closed, but the chunks that the live federations use are still there. A failed check
    // ends the child with status 4 or 5.
    bool ok = bodies.isClosed() && nodes.isClosed() && dbm_pool_get().isClosed();
    ok = ok && bodies.chunkCount() > 0 && nodes.chunkCount() > 0;
    {
        std::vector<fed_t>& feds = *lateFeds;
        fed_t copy = feds[0];
        ok = ok && copy.constrain(1, 0, le(1));  // copy on write takes a body and nodes
        ok = ok && copy.size() == 2 && feds[0].size() == 2;
        fed_t made(3);
        made.setZero();
        made.addZone(zoneOf(3, {leq(1, 0, 5)}));
        ok = ok && made.size() == 1;
    }
    delete lateFeds;
    lateFeds = nullptr;
    if (!ok) {
        std::_Exit(4);
    }
    // The last element given back freed the chunks.
    if (bodies.chunkCount() != 0 || nodes.chunkCount() != 0 || bodies.freeList != nullptr ||
        nodes.freeList != nullptr) {
        std::_Exit(5);
    }
}

__attribute__((constructor(101))) void registerLateRelease()
{
    std::atexit(releaseLateFeds);
}

void exitWithLiveFederations()
{
    lateFeds = new std::vector<fed_t>;
    {
        fed_t a = fedOf(3, {{leq(1, 0, 4)}, {leq(2, 0, 7)}});
        a.intern();
        lateFeds->push_back(a);
        lateFeds->push_back(a);  // shared body
        lateFeds->push_back(fed_t(5));
        // Bodies and nodes waiting on the free lists.
        fed_t waiting = fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -3)}});
    }
    std::exit(0);
}

TEST(FedExitDeathTest, FederationsReleasedAfterExitHandlingAreSafe)
{
    EXPECT_EXIT(exitWithLiveFederations(), ::testing::ExitedWithCode(0), "");
}

TEST(FedExitDeathTest, ExitHandlersAreIdempotentAndFreeUnusedChunks)
{
    EXPECT_EXIT(
        {
            fed_t held = fedOf(2, {{leq(1, 0, 3)}});
            dbm_fed_data_pool_destroy();
            dbm_fed_node_pool_destroy();
            dbm_fed_data_pool_destroy();
            dbm_fed_node_pool_destroy();
            const bool kept = dbm_fed_node_pool_get().chunkCount() > 0;
            fed_t other = held;
            other.constrain(1, 0, le(1));
            held = fed_t(2);
            const bool ok = kept && other.size() == 1 && held.isEmpty();
            other = fed_t(2);
            // Only empty bodies remain: their pool still has chunks, the node pool none.
            const bool nodesFreed = dbm_fed_node_pool_get().chunkCount() == 0;
            std::exit(ok && nodesFreed ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
