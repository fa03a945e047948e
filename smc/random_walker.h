// RandomWalker: the engine of randomized exploration, which searches for one concrete
// trace answering an A[] or E<> query by random walks over concrete states. So far the
// walker's system, its clock rates and the enumeration of what can fire at a step: every
// transition (a lone edge, a binary synchronisation with each enabled partner, a broadcast
// with the receivers enabled in each stretch of its window) with the delays that enable it.
//
// The candidate list, the edge buffer its lists point into and the sweep's scratch vectors
// are kept from step to step, so that a step allocates nothing once they have grown.
#pragma once

#include "smc/candidate_transition.h"

#include <cstdint>
#include <memory>
#include <vector>

class ConcreteState;
class DelayEvalContext;
class Edge;
class Process;
class System;

class RandomWalker
{
public:
    // Every clock at rate 1.
    explicit RandomWalker(std::shared_ptr<System> system);

    const System& system() const { return *system_; }
    // The rate of every clock, indexed by clock number.
    std::vector<double>& clockRates() { return rates_; }

    // Every transition that can fire from state after a delay of at most bound: per process
    // slot, per outgoing edge of its location that does not only receive and whose guard
    // can hold, that edge's candidates. With committed, only candidates with an edge leaving
    // a committed location remain (in their order). The list lives until the next call;
    // an evaluation error leaves it empty and propagates.
    std::vector<CandidateTransition>& enumerateCandidates(ConcreteState& state, double bound, bool committed);

    // Appends the candidates of initiating edge e on a binary channel: one per enabled
    // receiving edge of another process, over the intersection of the two windows. ctx
    // holds e's window.
    void syncCandidates(Edge& e, DelayEvalContext& ctx, double bound);
    // Appends the candidates of e on a broadcast channel (or without synchronisation): one
    // per stretch of e's window with a constant set of enabled receivers.
    void broadcastCandidates(Edge& e, DelayEvalContext& ctx, double bound);
    // Appends the candidates of one broadcast from its events sorted by time, openings
    // before closings, the initiator's first. A candidate holds at most one edge of each
    // process: a stretch in which a process has several enabled receiving edges gives one
    // candidate per choice among them.
    void sweepEvents(const std::vector<EnablingEvent>& events);

private:
    // Calls qualified(f, lower, upper) for every receiving edge f of a process other than
    // e's on partner value w whose window meets [lo, hi]; reuses ctx.
    template <typename F>
    void forEachPartner(const Edge& e, int32_t w, DelayEvalContext& ctx, double lo, double hi, F&& qualified);
    const Process& processOfSlot(size_t slot) const;
    // Appends the candidates of the current stretch of a broadcast over [lower, upper]:
    // the active edges, or one candidate per choice when a slot has several of them.
    void emit(double lower, double upper);
    void emitChoices(double lower, double upper);
    // Appends one candidate: every active edge, or (allActive false) the lone edges and the
    // chosen edge of every shared slot.
    void addCandidate(double lower, double upper, bool allActive);

    std::shared_ptr<System> system_;
    std::vector<double> rates_;

    std::vector<CandidateTransition> candidates_;
    // The candidates' null-terminated edge lists, one after the other; a candidate's list
    // starts at its entry of starts_ until the enumeration ends.
    std::vector<Edge*> edgeBuffer_;
    std::vector<size_t> starts_;

    // Sweep scratch: the events of one broadcast, the edges enabled in the current
    // stretch, and per process slot the number of its edges among them.
    std::vector<EnablingEvent> events_;
    std::vector<Edge*> active_;
    std::vector<uint32_t> slotEdges_;
    // Slots with more than one active edge.
    uint32_t sharedSlots_ = 0;
    // For a stretch with shared slots: per slot the chosen edge (an index among its active
    // edges) and the running count while a candidate is assembled; the shared slots in
    // the order their first edge became active.
    std::vector<uint32_t> slotChoice_;
    std::vector<uint32_t> slotSeen_;
    std::vector<uint32_t> choiceSlots_;
};
