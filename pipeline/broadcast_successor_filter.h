// SuccessorFilterBroadcast: the successor filter for models whose broadcast receivers have
// clock guards. Every receiver with an enabled edge must join a broadcast, and where its clock
// guard holds depends on the valuation: the transition filter offers one transition per choice
// of receiving edges, looking at the discrete part only. This filter collects those
// transitions of one source state as groups of pieces: each piece is a part of the zone with
// exactly the receivers that join there, and the condition (negated guards) of the receivers
// it leaves out. At the end of the batch (a null item or the end marker) the pieces that
// another combination of the same sender rules out are cut away, and every piece left
// becomes a successor through the plain successor steps (targets, updates, store flag).
//
// Other successors (no broadcast, or a broadcast without receivers) are handled at once as
// by SuccessorFilter.
#pragma once

#include "pipeline/successor_filter.h"
#include "zones/fed.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class Edge;
class Expression;

namespace pipeline {

// One piece of a broadcast: the zone part where its edges (sender first) are exactly the
// ones taken.
class BroadcastHelper : public std::enable_shared_from_this<BroadcastHelper>
{
public:
    // Room for capacity entries, the terminator included.
    explicit BroadcastHelper(uint64_t capacity);

    dbm::fed_t zone{1};
    // Null-terminated.
    std::unique_ptr<Edge*[]> edges;
    uint64_t edgeCount = 0;
    // The negated guards of the receivers left out, joined by conjunction; empty for none.
    std::shared_ptr<Expression> condition;

    void append(Edge* edge);
    // A new piece with the same edges and condition and an empty zone.
    std::shared_ptr<BroadcastHelper> copy(uint64_t capacity) const;
};

class SuccessorFilterBroadcast : public SuccessorFilter
{
public:
    using Group = std::deque<std::shared_ptr<BroadcastHelper>>;

    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // Releases the states of groups not flushed (left by an evaluation fault).
    ~SuccessorFilterBroadcast() override;

    // "verifier:SYSTEM" sizes the pieces' edge arrays (static processes + 1); every key also
    // goes to SuccessorFilter::setProperty.
    void setProperty(const char* key, const void* value) override;
    // A broadcast with receivers is grouped and answers true; a failed sender guard or
    // condition releases the state and answers false. A null item or the end marker
    // flushes: every piece left is applied; the answer is false and nothing is passed on.
    bool put(Successor* x) override;

    // Read by tests: the groups collected since the last flush.
    const std::vector<Group>& getGroups() const { return groups; }

private:
    std::vector<Group> groups;
    // The state each group came from, owned until the flush (null once handed on).
    std::vector<SymbolicState*> groupStates;
    // Each group's synchronisation value (the sender's channel code).
    std::vector<int32_t> groupChannels;
    // Each group's transition, interned: the receivers its own pieces already negate.
    std::vector<Transition> groupTransitions;
    // The receiver edges whose negated guards one piece gained in the flush (scratch).
    std::vector<const Edge*> negated;
    uint64_t transitionCapacity = 0;

    // Splits the zone of x's state into the group's pieces.
    Group split(Successor* x);
    bool flush();
    // Cuts from q what other groups of the same sender rule out, and adds to q's condition the
    // negated guards of the receivers cut away (a receiver with several edges on the channel
    // stays out only where none of them is enabled); false when nothing is left or when
    // another group has the same piece over a larger zone.
    bool keepsPiece(size_t group, BroadcastHelper& q);
    // The committed rule for each piece: where a committed receiver's clock guard fails it
    // stays behind, and a piece that moves no committed process is no move at all. The cut
    // of the other pieces is done before: such a piece still shows where its receivers join.
    static void dropUncommitted(Group& group);
    // Releases the states still held (a group without pieces keeps its state until here)
    // and empties the group lists.
    void releaseGroups();
};

}  // namespace pipeline
