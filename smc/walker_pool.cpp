// The tokenized heuristic's pool: stored states and their novelty, measured as the number
// of differing components (locations, ordinary clocks, variables).
#include "smc/random_walker.h"

#include "model/system.h"

#include <algorithm>

// Grows the pool of stored states. maybeStore rations additions by capacity, period and novelty;
// isNovel compares a state with both pool_ and retired_ through stateDistance. storeState appends
// unconditionally, at depth 0, and leaves stepsSinceStore_ alone.
void RandomWalker::storeState(const ConcreteState& state)
{
    pool_.push_back(StoredState{state, 0, 0});
}

int32_t RandomWalker::stateDistance(const ConcreteState& stored, const ConcreteState& state) const
{
    int32_t distance = 0;
    const auto countDiffering = [&distance](const auto& mine, const auto& theirs) {
        for (size_t k = 0; k < mine.size(); ++k) {
            // A NaN differs from everything, itself included.
            if (k >= theirs.size() || !(mine[k] == theirs[k])) {
                ++distance;
            }
        }
    };
    countDiffering(stored.locations, state.locations);
    countDiffering(stored.intValues, state.intValues);
    countDiffering(stored.doubleValues, state.doubleValues);
    countDiffering(stored.metaValues, state.metaValues);
    const auto [mine, mineCount] = stored.getClockValuesConst();
    const auto [theirs, theirCount] = state.getClockValuesConst();
    // Clock values past the layout's own clocks do not count towards the distance.
    const size_t clocks = std::min(mineCount, system_->layout().clocks.size());
    for (size_t k = 0; k < clocks; ++k) {
        if (k >= theirCount || !(mine[k] == theirs[k])) {
            ++distance;
        }
    }
    return distance;
}

bool RandomWalker::isNovel(const ConcreteState& state) const
{
    // The comparison is strict: with a threshold of 3, distance 2 is near and 3 is novel. With
    // nothing stored or retired, every state is novel.
    const auto near = [&](const StoredState& s) { return stateDistance(s.state, state) < distanceThreshold_; };
    return std::none_of(pool_.begin(), pool_.end(), near) && std::none_of(retired_.begin(), retired_.end(), near);
}

void RandomWalker::maybeStore(const ConcreteState& state, const std::vector<CandidateTransition>& candidates,
                              uint32_t depth)
{
    // With a period of 5, five calls after a store only count; the sixth may store.
    if (pool_.size() >= poolCapacity || stepsSinceStore_ < static_cast<uint32_t>(storePeriod_)) {
        ++stepsSinceStore_;
    } else if (candidates.size() == 1 && candidates.front().lower == candidates.front().upper) {
        // One candidate with a single possible delay leaves no choice to explore from here.
        ++stepsSinceStore_;
    } else if (isNovel(state)) {
        pool_.push_back(StoredState{state, static_cast<int32_t>(depth), 0});
        // A state that is not novel leaves the counter unchanged, so the next call may test again
        // immediately.
        stepsSinceStore_ = 0;
    }
}
