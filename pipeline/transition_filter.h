// TransitionFilter: turns one symbolic state into the list of its enabled discrete
// transitions (internal edges, hand-shakes, broadcasts), each sent as a Successor that
// carries the state itself, then an end marker (the state with the empty transition).
// Only the discrete part decides; the state is never changed or copied here: the copy
// filter downstream gives each successor its own state.
//
// The edge lists live in one pool sized by init from the edges' synchronisation ranges, so
// put allocates nothing. A successor's transition points into the filter's scratch buffer
// and is valid only during the put that carries it; a stage that keeps it interns it.
// CSPTransitionFilter synchronises every process that has a CSP channel in its set.
#pragma once

#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "vm/comparisons.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DiscreteState;
class Edge;
class EvaluationContext;
class Expression;
class Location;
class SymbolicEvalContext;
class System;

namespace vm {
class DiscreteFormula;
}

namespace pipeline {

class FilterConfiguration;

class TransitionFilter : public AbstractFilter<SymbolicState, Successor>
{
public:
    static constexpr const char* overflowMessage = "$Combinatorial_explosion_caused_overflow";

    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // "verifier:SYSTEM" sets the system (not owned); other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // Builds the tables for the system; may run again, rebuilding them.
    void init() override;
    // Sends the successors of state, then the end marker; answers the next sink's answer to
    // the end marker. SuccessorException when a broadcast has more receiver combinations
    // than 32 bits count (the end marker is then not sent).
    bool put(SymbolicState* state) override;

    // Called for every enabled edge with its synchronisation value; false drops the edge.
    virtual bool acceptsSync(int32_t sync)
    {
        (void)sync;
        return true;
    }

protected:
    System* system = nullptr;
    uint64_t processCount = 0;
    uint32_t channelCount = 0;
    // Most receiving edges on one channel leaving one location of one process.
    uint64_t maxReceiversPerLocation = 0;
    // Per channel, the senders' slice, then per channel the receivers' slice.
    std::vector<Edge*> edgePool;
    std::vector<Edge**> senderBegin;
    std::vector<Edge**> senderEnd;
    std::vector<Edge**> receiverBegin;
    std::vector<Edge**> receiverEnd;
    // Bit c of word c / 64: channel c has some edge in its slices (touched) or some sender
    // (sending) in the current put. A put visits these channels only, and the next scan
    // resets the cursors of the touched ones alone.
    std::vector<uint64_t> touchedChannels;
    std::vector<uint64_t> sendingChannels;
    // Bit c: channel c's receiver slice holds deferred receivers.
    std::vector<uint64_t> deferringChannels;
    // Null-terminated; every transition sent points here.
    std::vector<Edge*> transitionBuffer;
    // The groups of one combination, per participating process in process order: its first
    // edge in a channel's list and its edge count.
    std::vector<Edge**> groupBegin;
    std::vector<uint32_t> groupCount;

    // An outgoing edge as the scan reads it: how its guard is asked (an edge whose guard is
    // the constant false is left out, one whose guard is the constant true has none) and
    // how its synchronisation is (a constant `code`, as on most edges of a model, costs no
    // call). A guard that is a conjunction of clock constraints and comparisons of plain
    // integers (x <= 10, len == 0) is asked from its comparisons, without a virtual call; a
    // guard or synchronisation that is a block with a formula is asked through the formula,
    // with no call of the interpreter's entry. An edge with the guard of the edge
    // before it in its location's list (the instances of a select share a guard that does
    // not read the select value) takes that one's answer. A receiving edge on a constant
    // channel whose guard is a formula that never fails is deferred: its guard is asked only
    // once the channel has a sender (a gate's guarded receivers, one per select value, mostly
    // have none), which no answer and no fault can tell from asking it in the scan.
    enum GuardKind : uint8_t {
        noGuard,
        askedGuard,     // Edge::evaluateGuard
        formulaGuard,   // its comparisons, or guardFormula, then Edge::evaluateGuard where it fails
        deferredGuard,  // as formulaGuard
        guardKinds = 3,
        sameGuard = 4,  // with a kind other than deferredGuard: the answer of the edge before
    };
    enum SyncKind : uint8_t { constantSync, askedSync, formulaSync };
    struct ScanEdge
    {
        Edge* edge;
        const vm::DiscreteFormula* guardFormula;
        const vm::DiscreteFormula* syncFormula;
        int32_t code;
        uint8_t guard;  // GuardKind
        SyncKind sync;
        // The guard's comparisons, guardComparisons[first, first + count); none when the
        // guard is asked otherwise. Narrow, so that an entry takes 40 bytes with the channel.
        uint8_t comparisonCount;
        uint16_t comparisonFirst;
        // The channel table position of a constant non-zero code (one that names no channel
        // is asked as askedSync, which fails where it is used).
        uint32_t channel;
    };
    std::vector<ScanEdge> scanEdges;
    std::vector<vm::Comparison> guardComparisons;
    // The edges leaving location l of static slot p are scanEdges[r[b + l], r[b + l + 1])
    // with r = scanRanges and b = scanBase[p].
    std::vector<uint32_t> scanRanges;
    std::vector<uint32_t> scanBase;
    // The scan's view of the same: the edges leaving location l of static slot p are
    // [s[l], s[l + 1]) with s = slotBounds[p], two loads per slot and no arithmetic.
    std::vector<const ScanEdge*> scanBounds;
    std::vector<const ScanEdge* const*> slotBounds;
    // Receivers gathered rather than scanned. A channel whose receiving edges all have a
    // constant code and a guard that canWait, in at most maxReceiverSites (slot, location)
    // places, and that at most maxSenderSites places may send on, is left out of the scan's
    // tables: once the channel has a sender, its receivers are gathered from those places, in
    // process order, their guards asked then (a gate's select receivers, one per train, and
    // a train's receivers of the gate's stop and go cost nothing on the states where nobody
    // sends). Each place's edges are gatheredEdges[first, last); the places of channel c are
    // receiverSites[siteRanges[c], siteRanges[c + 1]), none for a channel that is scanned.
    // The CSP filter gathers nothing.
    struct ReceiverSite
    {
        const Location* location;
        uint32_t slot;
        uint32_t first;
        uint32_t last;
    };
    static constexpr size_t maxReceiverSites = 4;
    uint32_t maxSenderSites = 2;
    bool gathering = true;
    std::vector<ReceiverSite> receiverSites;
    std::vector<uint32_t> siteRanges;
    std::vector<ScanEdge> gatheredEdges;
    // Parallel to edgePool: the scanned edge of a deferred receiver where one was kept,
    // in this put or an earlier one (it names the edge it is for, so a receiver kept at that
    // place since is told from it).
    std::vector<const ScanEdge*> deferredGuards;

    // What the scan does with an enabled edge: nothing, nothing more (the classifier kept
    // it in a slice), mark a synchronisation as pending (likewise kept), send it alone.
    enum class Scanned { ignored, kept, pending, internal };
    // Resets the cursors and scans the enabled edges of the current locations of the context's state in slot
    // order; classify (scanned edge, synchronisation value) says what becomes of each.
    // Internal edges are sent at once under the committed rule. True when some edge was
    // pending. With defer, a deferred edge is classified with its guard not yet asked.
    template <typename Classify>
    bool scan(SymbolicEvalContext& context, bool committed, bool defer, Classify classify);
    // The guard (not null) and the synchronisation of an edge on the scanned state.
    bool guardHolds(const ScanEdge& scanned, SymbolicEvalContext& context, const DiscreteState& state) const;
    static int32_t syncValue(const ScanEdge& scanned, EvaluationContext& context, const DiscreteState& state);
    // Appends edge to channel c's sender or receiver slice.
    void keepSender(uint32_t c, Edge* edge)
    {
        *senderEnd[c]++ = edge;
        touchedChannels[c / 64] |= uint64_t{1} << (c % 64);
        sendingChannels[c / 64] |= uint64_t{1} << (c % 64);
    }
    void keepReceiver(uint32_t c, Edge* edge)
    {
        *receiverEnd[c]++ = edge;
        touchedChannels[c / 64] |= uint64_t{1} << (c % 64);
    }
    // Appends a deferred receiver, its guard to be asked by resolveReceivers.
    void keepDeferredReceiver(uint32_t c, const ScanEdge& scanned)
    {
        deferredGuards[static_cast<size_t>(receiverEnd[c] - edgePool.data())] = &scanned;
        *receiverEnd[c]++ = scanned.edge;
        touchedChannels[c / 64] |= uint64_t{1} << (c % 64);
        deferringChannels[c / 64] |= uint64_t{1} << (c % 64);
    }
    // Asks the guards of channel c's deferred receivers and leaves out those that do not
    // hold, keeping the others' order.
    void resolveReceivers(uint32_t c, SymbolicEvalContext& context);
    // A receiving edge whose guard can be asked later, on the same state, with the same
    // answer and no fault: none, one that never fails, or comparisons.
    static bool canWait(const ScanEdge& scanned)
    {
        const auto kind = static_cast<uint8_t>(scanned.guard & guardKinds);
        return kind == noGuard || kind == deferredGuard || (kind == formulaGuard && scanned.comparisonCount != 0);
    }
    // Fills channel c's receiver slice from its sites, leaving out the edges whose
    // synchronisation is refused or whose guard does not hold.
    void gatherReceivers(uint32_t c, SymbolicEvalContext& context);
    // Which channels are gathered, from the scanned edges of every location (ranges as
    // scanRanges); moves their receivers out of scanEdges into the sites.
    void placeReceivers();
    // Sends the transition in transitionBuffer with the state; the answer is the next sink's.
    bool send(SymbolicState* state);
    // Sends the end marker.
    bool sendEnd(SymbolicState* state);
    // Splits the edges [begin, end) (grouped by process, process order) into groupBegin and
    // groupCount, leaving out the process skip (-1 for none); the number of groups.
    uint32_t groupByProcess(Edge** begin, Edge** end, int32_t skip);
    // Sends every combination of one edge per group, after the fixed first entries of
    // transitionBuffer (first of them), the lowest group varying fastest. channel names the
    // channel in the overflow failure.
    void sendCombinations(SymbolicState* state, uint32_t first, uint32_t groups, uint32_t channel);
};

class CSPTransitionFilter : public TransitionFilter
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    void init() override;
    bool put(SymbolicState* state) override;

private:
    // Bit s set when at least two static processes have synchronisation value s in their
    // CSP channel sets.
    std::vector<uint32_t> sharedChannels;
};

}  // namespace pipeline
