// Processes: construction, the compiler's setters, the model walk, the wiring of the
// compiler's edges into edge lists and per-location urgency summaries, the loop entries,
// and the compile dump's text.
#include "model/process.h"

#include "model/basic_expressions.h"
#include "model/edge.h"
#include "model/extrapolation_info.h"
#include "model/location.h"
#include "model/read_write_visitor.h"
#include "model/system.h"
#include "model/variable.h"

#include <algorithm>
#include <cassert>
#include <ostream>

Process::Process(std::string name, std::string templateName, size_t locationCount)
    : locations(locationCount, nullptr),
      outgoing(locationCount),
      incoming(locationCount),
      name(std::move(name)),
      templateName(std::move(templateName))
{
}

void Process::accept(ModelVisitor& visitor)
{
    for (Location* location : locations) {
        location->accept(visitor);
    }
    for (const std::shared_ptr<Edge>& edge : edges) {
        edge->accept(visitor);
    }
    visitor.visitProcess(*this);
}

void Process::addOutgoing(int32_t location, std::shared_ptr<Edge> edge)
{
    outgoing[static_cast<size_t>(location)].push_back(std::move(edge));
}

void Process::addIncoming(int32_t location, std::shared_ptr<Edge> edge)
{
    incoming[static_cast<size_t>(location)].push_back(std::move(edge));
}

namespace {

void addChannelBit(std::vector<uint32_t>& set, const System& system, int32_t c)
{
    if (set.empty()) {
        set.assign((system.size() + 32) / 32, 0u);
    }
    set[static_cast<uint32_t>(c) / 32] |= 1u << (static_cast<uint32_t>(c) % 32);
}

struct UrgentKinds
{
    bool urgent = false;
    bool broadcast = false;
};

// Sets the bits of the urgent binary channels the edge may use in the channel sets of
// source, its source location, and tells whether any of its channels is urgent, any
// broadcast.
UrgentKinds addUrgentChannelBits(const System& system, const Edge& edge, Location& source)
{
    UrgentKinds kinds;
    edge.syncCodes.forEach([&](int32_t k) {
        if (k == 0) {
            return;  // no channel
        }
        const ChannelLibrary::Channel& channel = system.channelOfCode(k);
        const auto position = static_cast<int32_t>(ChannelLibrary::positionOfCode(k));
        if (channel.urgent && !channel.broadcast) {
            if (k < 0) {
                source.addUrgentReceive(position);
            } else {
                source.addUrgentSend(position);
            }
        }
        kinds.urgent = kinds.urgent || channel.urgent;
        kinds.broadcast = kinds.broadcast || channel.broadcast;
    });
    return kinds;
}

}  // namespace

void Process::addInputChannel(const System& system, int32_t c)
{
    addChannelBit(inputChannels, system, c);
}

void Process::addOutputChannel(const System& system, int32_t c)
{
    addChannelBit(outputChannels, system, c);
}

void Process::addCspChannel(const System& system, int32_t c)
{
    addChannelBit(cspChannels, system, c);
}

namespace {

// Whether what the visitor saw read lies within the given variables and clocks.
bool readsOnly(const ReadWriteVisitor& visitor, const ExpressionAnalyser::indexrange_t& variables,
               const ExpressionAnalyser::indexrange_t& clocks)
{
    return rangesWithin(visitor.variablesRead, variables) && rangesWithin(visitor.clocksRead, clocks);
}

}  // namespace

void Process::analyseLocation(const System& system, Location& location, ReadWriteVisitor& visitor,
                              const ExpressionAnalyser::indexrange_t& ownVariables)
{
    // Rates make the time a location may stay depend on more than the process's own data.
    if (!location.rates.empty()) {
        location.processLocal = false;
    }
    visitor.clear();
    for (const std::shared_ptr<Expression>& e : {location.exponentialRate, location.costRate, location.invariant()}) {
        if (e) {
            e->accept(visitor);
        }
    }
    if (!readsOnly(visitor, ownVariables, localClocks)) {
        location.processLocal = false;
    }

    ExpressionAnalyser::indexrange_t dependentRates;
    for (const Location::Rate& rate : location.rates) {
        const auto* clock = dynamic_cast<const Constant*>(rate.clock.get());
        if (clock != nullptr && !visitor.collectClocks(*rate.rate).empty()) {
            const int32_t index = system.getClock(static_cast<uint64_t>(clock->value))->index;
            uniteRanges(dependentRates, ExpressionAnalyser::indexrange_t{{index, index}});
        }
    }
    if (!dependentRates.empty()) {
        location.clockDependentRates = std::move(dependentRates);
    }
    if (location.invariant()) {
        if (ExpressionAnalyser::indexrange_t clocks = visitor.collectClocks(*location.invariant()); !clocks.empty()) {
            location.invariantClocks = std::move(clocks);
        }
    }
}

void Process::analyseReadWrite(const System& system, bool skipLoopEntries)
{
    for (Location* location : locations) {
        location->initChannelSets(system);
    }
    // A second run finds no pending edges: the channel sets just emptied are refilled from
    // the edges already analysed, which stay in the urgent edge lists.
    for (const std::shared_ptr<Edge>& edge : edges) {
        addUrgentChannelBits(system, *edge, *edge->source);
    }

    const ExpressionAnalyser::indexrange_t ownVariables = unitedRanges(localVariables, localDoubles);
    ReadWriteVisitor visitor(system);
    // Urgent and committed locations too: time does not pass there, but another process's
    // update can still break their invariants.
    for (Location* location : locations) {
        analyseLocation(system, *location, visitor, ownVariables);
    }

    edges.reserve(edges.size() + pendingEdges.size());
    for (std::shared_ptr<Edge>& edge : pendingEdges) {
        Location& source = *edge->source;
        edge->setProcess(this);
        addOutgoing(source.number, edge);
        addIncoming(edge->target->number, edge);

        const bool receives = !edge->syncCodes.empty() && edge->syncCodes.ranges.front().low < 0;
        if (source.processLocal && !receives) {
            visitor.collectEdge(*edge, false);
            if (!readsOnly(visitor, ownVariables, localClocks)) {
                source.processLocal = false;
            }
        }
        visitor.clear();
        edge->assign->accept(visitor);
        if (!rangesWithin(visitor.variablesWritten, ownVariables) ||
            !rangesWithin(visitor.clocksWritten, localClocks)) {
            edge->nonLocalUpdate = true;
        }

        uniteRanges(source.outgoingSyncCodes, edge->syncCodes);

        const UrgentKinds kinds = addUrgentChannelBits(system, *edge, source);
        if (kinds.broadcast) {
            if (kinds.urgent && edge->syncCodes.ranges.front().low > 0) {
                source.addUrgentBroadcastEdge(edge);
            }
        } else if (kinds.urgent) {
            source.addUrgentBinaryEdge(edge);
        }
        if (ExpressionAnalyser::indexrange_t clocks = visitor.collectClocks(*edge->constraintGuard); !clocks.empty()) {
            edge->guardClocks = std::move(clocks);
        }
        edges.push_back(std::move(edge));
    }
    pendingEdges.clear();

    if (!skipLoopEntries) {
        std::vector<int32_t> marks(locations.size(), 0);
        markLoopEntries(initialLocation, marks);
    }
}

void Process::markLoopEntries(Location* start, std::vector<int32_t>& marks)
{
    // The walk keeps its own stack: a long chain of locations would overflow the call stack.
    struct Frame
    {
        Location* location;
        size_t nextEdge;
    };
    assert(start != nullptr && "a process has an initial location");
    std::vector<Frame> stack;
    marks[static_cast<size_t>(start->number)] = 1;
    stack.push_back(Frame{start, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::vector<std::shared_ptr<Edge>>& out = outgoing[static_cast<size_t>(top.location->number)];
        if (top.nextEdge == out.size()) {
            marks[static_cast<size_t>(top.location->number)] = 2;
            stack.pop_back();
            continue;
        }
        Location* target = out[top.nextEdge++]->target;
        int32_t& mark = marks[static_cast<size_t>(target->number)];
        if (mark == 0) {
            mark = 1;
            stack.push_back(Frame{target, 0});  // may move top: not used below
        } else if (mark == 1) {
            target->setLoopEntry(true);
        }
    }
}

std::ostream& Process::print(std::ostream& os) const
{
    os << "Process: " << name << '\n';
    os << "  Process with " << locations.size() << " states.\n";
    os << "States:\n";
    for (const Location* location : locations) {
        if (location->loopEntry) {
            os << "  +" << location->name << "+ ";
        } else {
            os << "  " << location->name << " ";
        }
        location->print(os);
        os << std::endl;
    }
    os << "Edges: \n";
    for (const std::shared_ptr<Edge>& edge : edges) {
        os << "  ";
        edge->print(os, 0) << std::endl;
    }
    return os << std::endl;
}

void Process::computeLocationBounds(const System& system, const ExtrapolationInfo& global,
                                    const ExtrapolationInfo* copied)
{
    for (Location* location : locations) {
        ExtrapolationInfo info;
        info.merge(global);
        location->accept(info);
        for (const std::shared_ptr<Edge>& edge : outgoing[static_cast<size_t>(location->number)]) {
            edge->accept(info);
        }
        location->extrapolation = std::move(info);
    }

    std::vector<ExpressionAnalyser::indexrange_t> reads(edges.size());
    std::vector<ExpressionAnalyser::indexrange_t> writes(edges.size());
    std::vector<ExpressionAnalyser::indexrange_t> resets(edges.size());
    for (size_t j = 0; j < edges.size(); ++j) {
        ReadWriteVisitor visitor(system);
        visitor.collectEdge(*edges[j], true);
        reads[j] = system.getClocks(visitor.clocksRead);
        writes[j] = system.getClocks(visitor.clocksWritten);
        resets[j] = system.getClocks(visitor.clocksReset);
    }

    // Bounds needed in a target are needed in the source too, except for the clocks the
    // edge surely resets: a clock written through an index that may vary, or in a branch
    // that may not run, may keep its value. Clocks that may be copied on the edge pass
    // their bounds on to the clocks read.
    std::vector<bool> dirty(locations.size(), true);
    std::vector<bool> next(locations.size(), false);
    for (;;) {
        bool done = true;
        for (size_t j = 0; j < edges.size(); ++j) {
            Location& source = *edges[j]->source;
            const Location& target = *edges[j]->target;
            const auto t = static_cast<size_t>(target.number);
            if (!dirty[t] && !next[t]) {
                continue;
            }
            bool changed = source.extrapolation.merge(target.extrapolation, resets[j]);
            if (system.features().copiesClocks && !reads[j].empty()) {
                changed =
                    source.extrapolation.merge(ExtrapolationInfo(target.extrapolation, writes[j], reads[j])) || changed;
                if (copied != nullptr) {
                    changed = source.extrapolation.merge(ExtrapolationInfo(*copied, writes[j], reads[j])) || changed;
                }
            }
            if (changed) {
                done = false;
                next[static_cast<size_t>(source.number)] = true;
            }
        }
        if (done) {
            return;
        }
        dirty.swap(next);
        std::fill(next.begin(), next.end(), false);
    }
}
