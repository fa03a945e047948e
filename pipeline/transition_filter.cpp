// The transition filters: enabled edge combinations of a symbolic state.
//
// A put scans the current locations' outgoing edges once: internal edges are sent at
// once, synchronising ones are appended to their channel's sender or receiver slice of
// the edge pool (the scan runs in process order, so each slice is grouped by process);
// then the channels are combined in id order.
#include "pipeline/transition_filter.h"

#include "base/exceptions.h"
#include "model/basic_expressions.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/program_expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/committed_state.h"
#include "pipeline/keys.h"
#include "vm/discrete_formula.h"
#include "zones/bound.h"
#include "zones/fed.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <sstream>
#include <string>

namespace pipeline {

namespace {

// Out of line, so that the per-edge code around the checks stays small enough to inline.
[[noreturn, gnu::cold, gnu::noinline]] void failBug(const char* message)
{
    throw Bug(message);
}

// The channel table position of a non-zero synchronisation value; Bug for a value that
// names no channel (the tables have no slice for it).
inline uint32_t channelPosition(int32_t sync, uint32_t channelCount)
{
    const uint64_t position = ChannelLibrary::positionOfCode(sync);
    if (position >= channelCount) [[unlikely]] {
        failBug("Synchronisation on an unknown channel");
    }
    return static_cast<uint32_t>(position);
}

// Bit value of a set of 32-bit words; false beyond its end.
bool hasBit(const std::vector<uint32_t>& set, uint32_t value)
{
    const size_t word = value / 32;
    return word < set.size() && ((set[word] >> (value % 32)) & 1U) != 0;
}

bool inCommitted(const Edge* edge)
{
    return edge->source->committed();
}

// The value of e when it is a constant, which evaluates to it on every context.
bool constantValue(const Expression* e, int32_t& value)
{
    const Constant* constant = exact_cast<Constant>(e);
    if (constant == nullptr) {
        return false;
    }
    value = constant->value;
    return true;
}

// Clock constraint i - j <~ c on the state's zone, as SymbolicState::satisfies answers it: a
// zone of one DBM (every state a search expands) is read in place, without the three calls
// to the federation's loop.
inline bool zoneSatisfies(SymbolicState& state, uint32_t i, uint32_t j, dbm::raw_bound_t c)
{
    const dbm::fed_t& zone = state.zone;
    const uint32_t n = zone.getDimension();
    if (zone.size() != 1 || i >= n || j >= n) [[unlikely]] {
        return state.satisfies(i, j, c);
    }
    return dbm::meets((*zone.begin()).getRaws(), n, i, j, c);
}

// The formula a block answers with on a search's state, or null. Only a plain block: the
// cheaper kinds of expression made from blocks (comparisons evaluated directly) keep their
// own evaluation.
const vm::DiscreteFormula* directFormulaOf(Expression* e)
{
    ProgramExpression* block = exact_cast<ProgramExpression>(e);
    return block != nullptr ? block->directFormula() : nullptr;
}

}  // namespace

std::unique_ptr<Connectable> TransitionFilter::create(FilterConfiguration*)
{
    return std::make_unique<TransitionFilter>();
}

void TransitionFilter::setProperty(const char* k, const void* value)
{
    if (auto* given = received(key::SYSTEM, k, value)) system = given;
}

void TransitionFilter::init()
{
    assert(system != nullptr && "verifier:SYSTEM comes before init");
    processCount = system->layout().processes.size();
    channelCount = static_cast<uint32_t>(system->channels.size());
    maxReceiversPerLocation = 0;

    // Index c counts value c (sending) or -c (receiving); index 0 is unused.
    const size_t width = size_t{channelCount} + 1;
    std::vector<uint64_t> sendTotal(width, 0);
    std::vector<uint64_t> receiveTotal(width, 0);
    std::vector<uint64_t> sendMax(width);
    std::vector<uint64_t> receiveMax(width);
    std::vector<uint64_t> sendCount(width);
    std::vector<uint64_t> receiveCount(width);
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        std::fill(sendMax.begin(), sendMax.end(), 0);
        std::fill(receiveMax.begin(), receiveMax.end(), 0);
        for (const auto& edges : process->outgoing) {
            std::fill(sendCount.begin(), sendCount.end(), 0);
            std::fill(receiveCount.begin(), receiveCount.end(), 0);
            for (const std::shared_ptr<Edge>& edge : edges) {
                edge->syncCodes.forEach([&](int32_t value) {
                    const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
                    if (value == 0 || magnitude > channelCount) {
                        return;
                    }
                    ++(value > 0 ? sendCount : receiveCount)[static_cast<size_t>(magnitude)];
                });
            }
            for (size_t c = 1; c < width; ++c) {
                sendMax[c] = std::max(sendMax[c], sendCount[c]);
                receiveMax[c] = std::max(receiveMax[c], receiveCount[c]);
                maxReceiversPerLocation = std::max(maxReceiversPerLocation, receiveMax[c]);
            }
        }
        for (size_t c = 1; c < width; ++c) {
            sendTotal[c] += sendMax[c];
            receiveTotal[c] += receiveMax[c];
        }
    }

    uint64_t size = 0;
    for (size_t c = 1; c < width; ++c) {
        size += sendTotal[c];
    }
    for (size_t c = 1; c < width; ++c) {
        size += receiveTotal[c];
    }
    edgePool.assign(size, nullptr);
    senderBegin.assign(channelCount, nullptr);
    receiverBegin.assign(channelCount, nullptr);
    Edge** cursor = edgePool.data();
    for (size_t c = 1; c < width; ++c) {
        senderBegin[c - 1] = cursor;
        cursor += sendTotal[c];
    }
    for (size_t c = 1; c < width; ++c) {
        receiverBegin[c - 1] = cursor;
        cursor += receiveTotal[c];
    }
    senderEnd = senderBegin;
    receiverEnd = receiverBegin;
    touchedChannels.assign(size_t{channelCount} / 64 + 1, 0);
    sendingChannels.assign(size_t{channelCount} / 64 + 1, 0);
    deferringChannels.assign(size_t{channelCount} / 64 + 1, 0);
    deferredGuards.assign(size, nullptr);
    transitionBuffer.assign(std::max<uint64_t>(processCount + 1, 3), nullptr);
    groupBegin.assign(processCount, nullptr);
    groupCount.assign(processCount, 0);

    scanEdges.clear();
    scanRanges.clear();
    scanBase.clear();
    guardComparisons.clear();
    std::vector<vm::Comparison> comparisons;
    // Made once, at the first receiver it may defer: it walks every integer of the state.
    std::optional<vm::DiscreteFormula::SlotRanges> ranges;
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        scanBase.push_back(static_cast<uint32_t>(scanRanges.size()));
        for (const auto& edges : process->outgoing) {
            scanRanges.push_back(static_cast<uint32_t>(scanEdges.size()));
            for (const std::shared_ptr<Edge>& edge : edges) {
                ScanEdge entry{edge.get(), nullptr, nullptr, 0, noGuard, constantSync, 0, 0, 0};
                int32_t guardValue = 0;
                if (constantValue(edge->guard.get(), guardValue)) {
                    if (guardValue == 0) {
                        continue;
                    }
                } else if (edge->guard != nullptr && vm::directComparisons(*edge->guard, comparisons) &&
                           !comparisons.empty() && comparisons.size() <= UINT8_MAX &&
                           guardComparisons.size() <= UINT16_MAX) {
                    entry.guard = formulaGuard;
                    entry.comparisonFirst = static_cast<uint16_t>(guardComparisons.size());
                    entry.comparisonCount = static_cast<uint8_t>(comparisons.size());
                    guardComparisons.insert(guardComparisons.end(), comparisons.begin(), comparisons.end());
                } else {
                    entry.guardFormula = directFormulaOf(edge->guard.get());
                    entry.guard = entry.guardFormula != nullptr ? formulaGuard : askedGuard;
                }
                if (!constantValue(edge->sync.get(), entry.code)) {
                    entry.syncFormula = directFormulaOf(edge->sync.get());
                    entry.sync = entry.syncFormula != nullptr ? formulaSync : askedSync;
                } else if (entry.code != 0) {
                    const uint64_t position = ChannelLibrary::positionOfCode(entry.code);
                    entry.channel = static_cast<uint32_t>(position);
                    if (position >= channelCount) {
                        entry.sync = askedSync;
                    }
                }
                // Comparisons are asked in the scan, cheaper than keeping the edge aside; a
                // gathered receiver asks them when gathered.
                if (entry.guard == formulaGuard && entry.comparisonCount == 0 && entry.sync == constantSync &&
                    entry.code < 0) {
                    if (!ranges) {
                        ranges = vm::DiscreteFormula::integerRanges(*system);
                    }
                    if (entry.guardFormula->neverFails(*ranges)) {
                        entry.guard = deferredGuard;
                    }
                }
                const ScanEdge* previous =
                    scanEdges.size() > scanRanges.back() ? &scanEdges.back() : nullptr;  // in this location
                if (previous != nullptr && entry.guard != noGuard && entry.guard != deferredGuard &&
                    (previous->guard & guardKinds) != deferredGuard && previous->edge->guard == edge->guard) {
                    entry.guard |= sameGuard;
                }
                scanEdges.push_back(entry);
            }
        }
    }
    scanRanges.push_back(static_cast<uint32_t>(scanEdges.size()));
    placeReceivers();

    scanBounds.clear();
    for (const uint32_t at : scanRanges) {
        scanBounds.push_back(scanEdges.data() + at);
    }
    slotBounds.clear();
    for (const uint32_t base : scanBase) {
        slotBounds.push_back(scanBounds.data() + base);
    }
}

void TransitionFilter::placeReceivers()
{
    receiverSites.clear();
    gatheredEdges.clear();
    siteRanges.assign(size_t{channelCount} + 1, 0);
    if (!gathering) {
        return;
    }
    // The receiving channel of an edge with a constant code, where it names one.
    const auto constantReceiver = [this](const ScanEdge& scanned, uint32_t& c) {
        if (scanned.sync != constantSync || scanned.code >= 0) {
            return false;
        }
        const uint64_t position = ChannelLibrary::positionOfCode(scanned.code);
        c = static_cast<uint32_t>(position);
        return position < channelCount;
    };
    std::vector<uint8_t> gathered(channelCount, 1);
    std::vector<uint32_t> places(channelCount, 0);
    std::vector<size_t> lastPlace(channelCount, SIZE_MAX);
    // Per channel, the places that may send on it.
    std::vector<uint32_t> senderPlaces(channelCount, 0);
    std::vector<size_t> lastSenderPlace(channelCount, SIZE_MAX);
    for (size_t at = 0; at + 1 < scanRanges.size(); ++at) {
        for (uint32_t i = scanRanges[at]; i < scanRanges[at + 1]; ++i) {
            const ScanEdge& scanned = scanEdges[i];
            uint32_t c = 0;
            if (constantReceiver(scanned, c)) {
                if (!canWait(scanned)) {
                    gathered[c] = 0;
                }
                if (lastPlace[c] != at) {
                    lastPlace[c] = at;
                    ++places[c];
                }
                continue;
            }
            // The channels a code may name, a computed one any of its range.
            const auto named = [&](int64_t low, int64_t high) {
                for (int64_t code = std::max<int64_t>(low, -int64_t{channelCount});
                     code <= std::min<int64_t>(high, channelCount); ++code) {
                    if (code < 0) {
                        gathered[static_cast<size_t>(-code - 1)] = 0;
                    } else if (code > 0 && lastSenderPlace[static_cast<size_t>(code - 1)] != at) {
                        lastSenderPlace[static_cast<size_t>(code - 1)] = at;
                        ++senderPlaces[static_cast<size_t>(code - 1)];
                    }
                }
            };
            if (scanned.sync == constantSync) {
                named(scanned.code, scanned.code);
            } else {
                for (const IndexRange& range : scanned.edge->syncCodes) {
                    named(range.low, range.high);
                }
            }
        }
    }
    // Gathering costs a little more per sending channel than the scan spends on a receiver:
    // it pays where the senders are few and the receivers wait in many states (the gate's
    // stop and go for one train each, its appr and leave for all of them).
    for (uint32_t c = 0; c < channelCount; ++c) {
        if (places[c] > maxReceiverSites || senderPlaces[c] > maxSenderSites) {
            gathered[c] = 0;
        }
    }

    // The gathered edges leave the scan's tables, in (channel, slot, location, edge) order.
    struct Moved
    {
        uint32_t channel;
        uint32_t slot;
        const Location* location;
        ScanEdge edge;
    };
    std::vector<Moved> moved;
    std::vector<ScanEdge> kept;
    std::vector<uint32_t> ranges;
    for (size_t p = 0; p < scanBase.size(); ++p) {
        const size_t end = p + 1 < scanBase.size() ? scanBase[p + 1] : scanRanges.size() - 1;
        for (size_t at = scanBase[p]; at < end; ++at) {
            ranges.push_back(static_cast<uint32_t>(kept.size()));
            bool movedBefore = false;
            for (uint32_t i = scanRanges[at]; i < scanRanges[at + 1]; ++i) {
                uint32_t c = 0;
                if (constantReceiver(scanEdges[i], c) && gathered[c] != 0) {
                    const Location* location = system->layout().processes[p]->locations[at - scanBase[p]];
                    moved.push_back({c, static_cast<uint32_t>(p), location, scanEdges[i]});
                    movedBefore = true;
                    continue;
                }
                kept.push_back(scanEdges[i]);
                if (movedBefore) {
                    // The guard it shared is no longer asked in the scan.
                    kept.back().guard &= static_cast<uint8_t>(~sameGuard);
                }
                movedBefore = false;
            }
        }
    }
    ranges.push_back(static_cast<uint32_t>(kept.size()));
    scanEdges = std::move(kept);
    scanRanges = std::move(ranges);
    std::stable_sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) { return a.channel < b.channel; });
    size_t m = 0;
    for (uint32_t c = 0; c < channelCount; ++c) {
        siteRanges[c] = static_cast<uint32_t>(receiverSites.size());
        for (; m < moved.size() && moved[m].channel == c; ++m) {
            if (receiverSites.empty() || siteRanges[c] == receiverSites.size() ||
                receiverSites.back().slot != moved[m].slot || receiverSites.back().location != moved[m].location) {
                const auto first = static_cast<uint32_t>(gatheredEdges.size());
                receiverSites.push_back({moved[m].location, moved[m].slot, first, first});
            }
            gatheredEdges.push_back(moved[m].edge);
            ++receiverSites.back().last;
        }
    }
    siteRanges[channelCount] = static_cast<uint32_t>(receiverSites.size());
}

[[gnu::always_inline]] inline bool TransitionFilter::guardHolds(const ScanEdge& scanned, SymbolicEvalContext& context,
                                                                const DiscreteState& state) const
{
    if (scanned.comparisonCount != 0) {
        // vm::allHoldOn, with the clocks read in place.
        const vm::Comparison* first = guardComparisons.data() + scanned.comparisonFirst;
        try {
            for (const vm::Comparison* k = first; k != first + scanned.comparisonCount; ++k) {
                const bool holds =
                    k->kind == vm::Comparison::CLOCK
                        ? zoneSatisfies(*context.state, static_cast<uint32_t>(k->a), static_cast<uint32_t>(k->b), k->c)
                        : k->compare(context.SymbolicEvalContext::getInt(static_cast<uint32_t>(k->c)));
                if (!holds) {
                    return false;
                }
            }
        } catch (const SymbolicEvaluationError&) {
            // A clock the zone leaves out, refused without a position: the guard's own
            // evaluation, which asks nothing else first, places the refusal in the model.
            return scanned.edge->evaluateGuard(context);
        }
        return true;
    }
    int32_t value;
    if (scanned.guardFormula != nullptr && scanned.guardFormula->tryValue(state, value)) {
        return value != 0;
    }
    return scanned.edge->evaluateGuard(context);
}

inline int32_t TransitionFilter::syncValue(const ScanEdge& scanned, EvaluationContext& context,
                                           const DiscreteState& state)
{
    if (scanned.sync == constantSync) {
        return scanned.code;
    }
    int32_t value;
    if (scanned.syncFormula != nullptr && scanned.syncFormula->tryValue(state, value)) {
        return value;
    }
    return scanned.edge->sync->evaluate(context);
}

bool TransitionFilter::send(SymbolicState* state)
{
    Successor successor;
    successor.state = state;
    successor.transition = Transition(transitionBuffer.data());
    return next->put(&successor);
}

bool TransitionFilter::sendEnd(SymbolicState* state)
{
    Successor end;
    end.state = state;
    return next->put(&end);
}

uint32_t TransitionFilter::groupByProcess(Edge** begin, Edge** end, int32_t skip)
{
    uint32_t groups = 0;
    int32_t current = -1;
    for (Edge** edge = begin; edge != end; ++edge) {
        const int32_t process = (*edge)->process->number;
        if (process == skip) {
            continue;
        }
        if (process != current) {
            current = process;
            groupBegin[groups] = edge;
            groupCount[groups] = 0;
            ++groups;
        }
        ++groupCount[groups - 1];
    }
    return groups;
}

void TransitionFilter::sendCombinations(SymbolicState* state, uint32_t first, uint32_t groups, uint32_t channel)
{
    uint32_t combinations = 1;
    for (uint32_t g = 0; g < groups; ++g) {
        if (__builtin_mul_overflow(combinations, groupCount[g], &combinations)) {
            std::ostringstream text;
            state->print(text);
            throw SuccessorException(text.str().c_str(), system->channels[channel].name.c_str(), overflowMessage);
        }
    }
    transitionBuffer[first + groups] = nullptr;
    for (uint32_t k = 0; k < combinations; ++k) {
        uint32_t rest = k;
        for (uint32_t g = 0; g < groups; ++g) {
            transitionBuffer[first + g] = groupBegin[g][rest % groupCount[g]];
            rest /= groupCount[g];
        }
        send(state);
    }
}

void TransitionFilter::resolveReceivers(uint32_t c, SymbolicEvalContext& context)
{
    const SymbolicState* const state = context.state;
    deferringChannels[c / 64] &= ~(uint64_t{1} << (c % 64));
    const Expression* lastGuard = nullptr;
    bool lastHolds = false;
    Edge** kept = receiverBegin[c];
    for (Edge** receiver = receiverBegin[c]; receiver != receiverEnd[c]; ++receiver) {
        const ScanEdge* deferred = deferredGuards[static_cast<size_t>(receiver - edgePool.data())];
        if (deferred != nullptr && deferred->edge == *receiver) {
            if (deferred->edge->guard.get() != lastGuard) {
                lastGuard = deferred->edge->guard.get();
                lastHolds = guardHolds(*deferred, context, *state);
            }
            if (!lastHolds) {
                continue;
            }
        }
        *kept++ = *receiver;
    }
    receiverEnd[c] = kept;
}

// Inlined into put, its one caller: most calls gather one site or none, and the call cost as
// much as the gathering.
[[gnu::always_inline]] inline void TransitionFilter::gatherReceivers(uint32_t c, SymbolicEvalContext& context)
{
    // The channel is touched already: it has a sender.
    const SymbolicState* const state = context.state;
    const Expression* lastGuard = nullptr;
    bool lastHolds = false;
    Edge** kept = receiverBegin[c];
    // The guards' calls would otherwise have the location vector loaded again per site.
    Location* const* const locations = state->locations.data();
    const size_t slots = state->locations.size();
    for (uint32_t s = siteRanges[c]; s < siteRanges[c + 1]; ++s) {
        const ReceiverSite& site = receiverSites[s];
        if (site.slot >= slots || locations[site.slot] != site.location) {
            continue;
        }
        for (uint32_t i = site.first; i < site.last; ++i) {
            const ScanEdge& scanned = gatheredEdges[i];
            if (!acceptsSync(scanned.code)) {
                continue;
            }
            if (scanned.guard != noGuard) {
                // As resolveReceivers: a guard shared with the receiver before is asked once.
                if (scanned.edge->guard.get() != lastGuard) {
                    lastGuard = scanned.edge->guard.get();
                    lastHolds = guardHolds(scanned, context, *state);
                }
                if (!lastHolds) {
                    continue;
                }
            }
            *kept++ = scanned.edge;
        }
    }
    receiverEnd[c] = kept;
}

template <typename Classify>
bool TransitionFilter::scan(SymbolicEvalContext& context, bool committed, bool defer, Classify classify)
{
    SymbolicState* const state = context.state;
    for (size_t w = 0; w < touchedChannels.size(); ++w) {
        for (uint64_t bits = touchedChannels[w]; bits != 0; bits &= bits - 1) {
            const size_t c = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
            senderEnd[c] = senderBegin[c];
            receiverEnd[c] = receiverBegin[c];
        }
        touchedChannels[w] = 0;
        sendingChannels[w] = 0;
        deferringChannels[w] = 0;
    }
    transitionBuffer[1] = nullptr;
    transitionBuffer[2] = nullptr;
    bool pending = false;
    // The answer of the guard asked last, which an edge with sameGuard takes: the state does
    // not change during the scan.
    bool holds = true;
    // The tables are read through locals: the calls in the loop would have every member
    // loaded again for each slot, and most slots' locations have no scanned edge.
    const auto slots = static_cast<uint32_t>(state->locations.size());
    const auto staticSlots = static_cast<uint32_t>(std::min<uint64_t>(slots, processCount));
    Location* const* const locations = state->locations.data();
    const ScanEdge* const* const* const bounds = slotBounds.data();
    for (uint32_t slot = 0; slot < staticSlots; ++slot) {
        const Location* location = locations[slot];
        if (location == nullptr) {
            continue;
        }
        const ScanEdge* const* const range = bounds[slot] + location->number;
        assert(static_cast<size_t>(range - scanBounds.data()) + 1 < scanBounds.size() &&
               "a location of the slot's process");
        const ScanEdge* const last = range[1];
        for (const ScanEdge* scanned = range[0]; scanned != last; ++scanned) {
            Edge* const edge = scanned->edge;
            // The common kinds first, at the cost of one test each.
            const uint8_t kind = scanned->guard;
            bool deferring = false;
            if (kind == askedGuard) {
                holds = edge->evaluateGuard(context);
                if (!holds) {
                    continue;
                }
            } else if (kind != noGuard) {
                if (kind == deferredGuard && defer) {
                    deferring = true;
                } else {
                    if ((kind & sameGuard) == 0) {
                        holds = guardHolds(*scanned, context, *state);
                    }
                    if (!holds) {
                        continue;
                    }
                }
            }
            const int32_t sync = syncValue(*scanned, context, *state);
            switch (classify(*scanned, sync, deferring)) {
            case Scanned::ignored:
            case Scanned::kept: break;
            case Scanned::pending: pending = true; break;
            case Scanned::internal:
                if (!committed || location->committed()) {
                    transitionBuffer[0] = edge;
                    transitionBuffer[1] = nullptr;
                    send(state);
                }
                break;
            }
        }
    }
    for (uint32_t slot = staticSlots; slot < slots; ++slot) {
        if (locations[slot] != nullptr) [[unlikely]] {
            // Spawning is refused outside statistical checking, so no symbolic state has a
            // live dynamic slot; its edges have no room in the tables.
            failBug("Dynamic process in a symbolic state");
        }
    }
    return pending;
}

bool TransitionFilter::put(SymbolicState* state)
{
    assert(state != nullptr && "the transition filter expands a state");
    const bool committed = hasCommitted(*state);
    // One context for every guard asked on the state, in the scan and in the channels.
    SymbolicEvalContext context(state);
    const bool sending = scan(context, committed, true, [this](const ScanEdge& scanned, int32_t sync, bool deferring) {
        Edge* const edge = scanned.edge;
        if (!acceptsSync(sync)) {
            return Scanned::ignored;
        }
        if (sync == 0) {
            return Scanned::internal;
        }
        assert(edge->syncCodes.contains(sync) && "the synchronisation stays in its compiled range");
        const uint32_t c = scanned.sync == constantSync ? scanned.channel : channelPosition(sync, channelCount);
        if (sync < 0) {
            if (deferring) {
                keepDeferredReceiver(c, scanned);
            } else {
                keepReceiver(c, edge);
            }
            return Scanned::kept;
        }
        keepSender(c, edge);
        return Scanned::pending;
    });

    // In channel order: the words, then the bits of a word from the lowest.
    for (size_t w = 0; sending && w < sendingChannels.size(); ++w) {
        for (uint64_t bits = sendingChannels[w]; bits != 0; bits &= bits - 1) {
            const auto c = static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
            assert(senderBegin[c] != senderEnd[c] && "a sending channel has a sender");
            if (siteRanges[c] != siteRanges[c + 1]) {
                gatherReceivers(c, context);
            } else if (((deferringChannels[w] >> (c % 64)) & 1) != 0) {
                resolveReceivers(c, context);
            }
            if (!system->channels[c].broadcast) {
                for (Edge** sender = senderBegin[c]; sender != senderEnd[c]; ++sender) {
                    for (Edge** receiver = receiverBegin[c]; receiver != receiverEnd[c]; ++receiver) {
                        if ((*receiver)->process == (*sender)->process) {
                            continue;
                        }
                        if (committed && !inCommitted(*sender) && !inCommitted(*receiver)) {
                            continue;
                        }
                        transitionBuffer[0] = *sender;
                        transitionBuffer[1] = *receiver;
                        transitionBuffer[2] = nullptr;
                        send(state);
                    }
                }
                continue;
            }
            for (Edge** sender = senderBegin[c]; sender != senderEnd[c]; ++sender) {
                const uint32_t groups = groupByProcess(receiverBegin[c], receiverEnd[c], (*sender)->process->number);
                if (committed && !inCommitted(*sender) &&
                    std::none_of(groupBegin.begin(), groupBegin.begin() + groups,
                                 [](Edge** group) { return inCommitted(*group); })) {
                    continue;
                }
                transitionBuffer[0] = *sender;
                sendCombinations(state, 1, groups, c);
            }
            transitionBuffer[2] = nullptr;
        }
    }
    return sendEnd(state);
}

std::unique_ptr<Connectable> CSPTransitionFilter::create(FilterConfiguration*)
{
    return std::make_unique<CSPTransitionFilter>();
}

void CSPTransitionFilter::init()
{
    // Receivers take part as senders of their own here: every edge is scanned.
    gathering = false;
    TransitionFilter::init();
    const size_t words = channelCount / 32 + 1;
    sharedChannels.assign(words, 0);
    std::vector<uint32_t> seen(words, 0);
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        const size_t common = std::min(words, process->cspChannels.size());
        for (size_t w = 0; w < common; ++w) {
            sharedChannels[w] |= seen[w] & process->cspChannels[w];
            seen[w] |= process->cspChannels[w];
        }
    }
}

bool CSPTransitionFilter::put(SymbolicState* state)
{
    assert(state != nullptr && "the transition filter expands a state");
    const bool committed = hasCommitted(*state);
    SymbolicEvalContext context(state);
    const bool pending = scan(context, committed, false, [this](const ScanEdge& scanned, int32_t sync, bool) {
        Edge* const edge = scanned.edge;
        if (sync >= 1 && hasBit(sharedChannels, static_cast<uint32_t>(sync))) {
            keepSender(channelPosition(sync, channelCount), edge);
            return Scanned::pending;
        }
        return Scanned::internal;
    });

    if (pending) {
        for (uint32_t c = 0; c < channelCount; ++c) {
            if (senderBegin[c] == senderEnd[c]) {
                continue;
            }
            const uint32_t groups = groupByProcess(senderBegin[c], senderEnd[c], -1);
            // Every process with the channel in its set must take part.
            const uint32_t value = c + 1;
            uint32_t g = 0;
            bool complete = true;
            for (const std::shared_ptr<Process>& process : system->layout().processes) {
                if (g < groups && (*groupBegin[g])->process == process.get()) {
                    ++g;
                } else if (hasBit(process->cspChannels, value)) {
                    complete = false;
                    break;
                }
            }
            if (!complete) {
                continue;
            }
            if (committed && std::none_of(groupBegin.begin(), groupBegin.begin() + groups,
                                          [](Edge** group) { return inCommitted(*group); })) {
                continue;
            }
            sendCombinations(state, 0, groups, c);
        }
    }
    return sendEnd(state);
}

}  // namespace pipeline
