// Processes: construction, the compiler's setters, the model walk, the wiring of the
// compiler's edges into edge lists and per-location urgency summaries, the loop entries,
// and the compile dump's text.
#include "model/process.h"

#include "model/edge.h"
#include "model/location.h"
#include "model/system.h"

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

struct UrgentKinds {
    bool urgent = false;
    bool broadcast = false;
};

// Sets the bits of the urgent binary channels the edge may use in its source's channel
// sets, and tells whether any of its channels is urgent, any broadcast.
UrgentKinds addUrgentChannelBits(const System& system, const Edge& edge)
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
                edge.source->urgentChannels.addReceive(position);
            } else {
                edge.source->urgentChannels.addSend(position);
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

void Process::analyseReadWrite(const System& system, bool skipLoopEntries)
{
    for (Location* location : locations) {
        location->initChannelSets(system);
    }
    // A second run finds no pending edges: the channel sets just emptied are refilled from
    // the edges already analysed, which stay in the urgent edge lists.
    for (const std::shared_ptr<Edge>& edge : edges) {
        addUrgentChannelBits(system, *edge);
    }

    edges.reserve(edges.size() + pendingEdges.size());
    for (std::shared_ptr<Edge>& edge : pendingEdges) {
        Location& source = *edge->source;
        edge->setProcess(this);
        addOutgoing(source.number, edge);
        addIncoming(edge->target->number, edge);
        uniteRanges(source.outgoingSyncCodes, edge->syncCodes);

        const UrgentKinds kinds = addUrgentChannelBits(system, *edge);
        if (kinds.broadcast) {
            if (kinds.urgent && edge->syncCodes.ranges.front().low > 0) {
                source.addUrgentBroadcastEdge(edge);
            }
        } else if (kinds.urgent) {
            source.addUrgentBinaryEdge(edge);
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
    struct Frame {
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
