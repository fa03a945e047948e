// DBM blocks: fresh blocks from the pool and the cached minimal constraint graph.
#include "zones/zone_data.h"

#include "zones/mingraph.h"

dbm::zone_data_t* dbm::zone_data_t::make(uint32_t n)
{
    zone_data_t* block = dbm_block_alloc(n);
    block->info = n;
    block->refCount = 1;
    block->graphCount = -1;
    return block;
}

const uint32_t* dbm::zone_data_t::minimalGraph(size_t& count)
{
    uint32_t* graph = graphBits();
    if (graphCount < 0) {
        graphCount = static_cast<int64_t>(dbm_minimal_graph(bounds(), dimension(), graph));
    }
    count = static_cast<size_t>(graphCount);
    return graph;
}
