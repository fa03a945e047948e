// zarn::POOpenCovers: observation sets that another set, not yet decided, stands for.
//
// What a controller wins does not shrink as it knows more: from a set of fewer states it can
// play the moves it plays from a set of more (each set those moves lead to holds fewer states
// too), so a set inside a won set is won, and a set that holds a lost set is lost. The solver
// decides sets only from those facts, so a set need not be explored while an undecided set
// stands for it, one whose verdict would settle it:
// - avoiding (safety and weak until, where only a lost initial set decides the game): a set
//   that holds every valuation of it and is not lost. Once that set is lost, the covered set
//   is explored after all; once it is won, so is the covered set. A game whose list runs dry
//   leaves every set not lost safe, so a cover still open is safe, and with it the set it
//   stands for.
// - reaching (reachability and until, where only a won initial set decides the game): a set
//   whose valuations all lie in it and that is not won. Once that set is won, the covered set
//   is explored; once it is lost, so is the covered set. A set whose cover is still open when
//   the list runs dry is not won, as its cover is not.
// In both the edges into a covered set stay, so its predecessors are decided by its verdict
// like by any other's.
//
// A cover is sought when the set's forward key is taken, among every set made by then but
// the set itself (larger sets made after it count) and never for the initial set. A set
// released because its cover was decided against it is explored, never covered again: the
// next cover would be as likely to go the same way, and lost games explored more sets when
// they went round such chains.
//
// Sets are compared as the set builder compares them, by the valuations of each discrete part
// (zones/fed.h's exact inclusion), so a cover cut into other zones is found all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "games/objective.h"

namespace zarn {

class POZarnSetGraph;
class POZarnStateStorage;
struct POObservationSet;

class POOpenCovers
{
public:
    explicit POOpenCovers(Objective objective) : objective(objective) {}

    // The graph and the storage its sets hold states of, and the system's clock count.
    void attach(std::shared_ptr<POZarnSetGraph> graph, std::shared_ptr<POZarnStateStorage> storage, uint32_t dimension);

    // Covers the set (not the initial one, not released) by an undecided set that stands for
    // it, if there is one; true when it did: the set is then not to be explored.
    bool cover(POObservationSet* set);

    // After `decided` got a verdict: the sets it stands for and the verdict does not settle
    // are released into `explore` (SET_RELEASED); the others get the verdict, and in turn the
    // sets they stand for. Every set decided here is appended to `settled` (its undecided
    // predecessors need a backward step).
    void release(POObservationSet* decided, std::vector<POObservationSet*>& explore,
                 std::vector<POObservationSet*>& settled);

private:
    // An undecided set, other than `set`, that stands for it; null when there is none.
    POObservationSet* find(const POObservationSet* set) const;
    // Every valuation of inner lies in outer, discrete part by discrete part.
    bool within(const POObservationSet* inner, const POObservationSet* outer) const;

    const Objective objective;
    std::shared_ptr<POZarnSetGraph> graph;
    std::shared_ptr<POZarnStateStorage> storage;
    uint32_t dimension = 1;
};

}  // namespace zarn
