// The trainer base and the value arrays every trainer records.
#include "learning/trainer.h"

#include "learning/variable_value.h"
#include "model/edge.h"

#include <algorithm>

namespace learning {

StateKey Trainer::record(ValueArrays& arrays, const ExpressionList& expressions, const ConcreteState& s)
{
    const uint64_t n = expressions.size();
    if (n == 0) {
        return {};
    }
    // The buffer only grows, so lists of different lengths share it: after 5 expressions, a call
    // with 2 fills the first two cells and the key's length n leaves out the rest.
    if (scratchSize < n) {
        scratch = std::make_shared<double[]>(n);
        scratchSize = n;
    }
    for (uint64_t i = 0; i < n; ++i) {
        scratch[i] = concreteValue(*expressions[i], s);
    }
    const auto found = arrays.find(StateKey{scratch, n});
    if (found != arrays.end()) {
        return *found;
    }
    // The set gets its own copy, since the next call overwrites scratch and would change a stored
    // key under its hash.
    StateKey array{std::make_shared<double[]>(n), n};
    std::copy(scratch.get(), scratch.get() + n, array.values.get());
    return *arrays.insert(std::move(array)).first;
}

bool Trainer::takeDecision(Edge*& chosen)
{
    // Both are references into the strategy's own record, so clearing them below makes a second
    // call return false.
    CandidateMove& decision = *samplingStrategy->getLastChoice();
    bool& waited = *samplingStrategy->getWaited();
    // A null edge with waited set is still a decision; on false, chosen stays untouched.
    if (decision.edge == nullptr && !waited) {
        return false;
    }
    chosen = Edge::actionRepresentative(decision.edge);
    decision.edge = nullptr;
    waited = false;
    return true;
}

void Trainer::recordState(const ConcreteState&, const std::vector<double>*, double) {}

void Trainer::recordDelay(const ConcreteState&, uint64_t, double) {}

void Trainer::recordEnd(const ConcreteState&) {}

void Trainer::reset()
{
    // Needs a learned strategy to be set; the interned arrays belong to record's callers and are
    // not cleared here.
    learnedStrategy->forget();
}

}  // namespace learning
