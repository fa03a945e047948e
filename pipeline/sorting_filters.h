// The sorting stages: they change the order in which the successors of one expanded state
// reach the rest of the search. Each buffers what it receives while the reachability root
// expands a state (it observes the root's observable stage) and passes everything on, in its
// order, when the expansion is over. CostSortingFilter passes the successors by descending
// cost, ties broken by a random number; RandomSortingFilter shuffles them. Each draws from
// a generator of its own, which the model checker seeds from the session's seed option, so
// a search is reproduced by its seed. The buffered states travel on with their successors;
// these stages never release one.
#pragma once

#include "base/random_generator.h"
#include "pipeline/cost.h"
#include "pipeline/observable_filter.h"
#include "pipeline/successor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pipeline {

class FilterConfiguration;

class SortingFilter : public AbstractFilter<Successor, Successor>, public ObservableFilter<SymbolicState>::Observer
{
public:
    // Restarts the random numbers from seed.
    void seed(uint32_t value) { random.reseed(value); }

protected:
    base::RandomGenerator random;
};

class CostSortingFilter : public SortingFilter
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // "verifier:PRUNING" (the function pointer itself) sets the cost function.
    void setProperty(const char* key, const void* value) override;
    // Buffers the successor with its cost and a random number; nothing goes on yet.
    bool put(Successor* successor) override;
    // Passes the buffered successors by descending (cost, random number); answers result.
    bool afterPut(bool result) override;

private:
    struct Record
    {
        int32_t cost;
        uint32_t random;
        Successor successor;
    };

    std::vector<Record> buffer;  // reused from expansion to expansion
    CostFunction costFunction = nullptr;
};

class RandomSortingFilter : public SortingFilter
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    bool put(Successor* successor) override;
    // Passes the buffered successors in a random order; answers true.
    bool afterPut(bool result) override;

private:
    std::vector<Successor> buffer;
};

}  // namespace pipeline
