// Process: one instance of a template in the compiled system: its locations (owned by
// the system's LocationTable), its edges (shared), per-location outgoing and incoming
// edges, its own variables and clocks, its declared channel sets, and its slot number in
// every state.
#pragma once

#include "model/expression_analyser.h"
#include "model/visitors.h"

#include <climits>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class Edge;
class Expression;
class ExtrapolationInfo;
class ReadWriteVisitor;
class Location;
class System;

// One template parameter of a process as the protocol describes it: its name, the text of
// its value, and whether it is a reference or a constant.
struct ProcessParameter
{
    std::string name;
    std::string value;
    bool isReference = false;
    bool isConstant = false;
};

class Process : public ModelElement, public std::enable_shared_from_this<Process>
{
public:
    Location* initialLocation = nullptr;
    // Entry k is the location whose number is k.
    std::vector<Location*> locations;
    std::vector<std::vector<std::shared_ptr<Edge>>> outgoing;
    std::vector<std::vector<std::shared_ptr<Edge>>> incoming;
    // Handed over by the compiler, not yet analysed.
    std::vector<std::shared_ptr<Edge>> pendingEdges;
    // The analysed edges: the process's edge list.
    std::vector<std::shared_ptr<Edge>> edges;
    // Variable indices of the process's own integer, boolean and constant variables,
    // doubles and clocks.
    ExpressionAnalyser::indexrange_t localVariables;
    ExpressionAnalyser::indexrange_t localDoubles;
    ExpressionAnalyser::indexrange_t localClocks;
    // Bit sets of channel ids (bit c % 32 of word c / 32) from the IO declaration.
    std::vector<uint32_t> inputChannels;
    std::vector<uint32_t> outputChannels;
    std::vector<uint32_t> cspChannels;
    // Slot number in every DiscreteState; set by System::addProcess.
    int32_t number = INT_MAX;
    std::string name;
    std::string templateName;
    // For a dynamic process: key of its dynamic template.
    int32_t templateKey = 0;
    // Evaluates to the number of the process's current location.
    std::shared_ptr<Expression> locationExpression;
    // For a dynamic process: its own compiled copies of its template's member expressions;
    // the DynamicEval instruction evaluates entry k for expression number k.
    std::vector<std::shared_ptr<Expression>> templateExpressions;
    // The declared priority level; -1 for a spawned instance.
    int32_t priority = 0;
    // The template's parameters in declaration order.
    std::vector<ProcessParameter> parameters;
    // Variable indices of the cells of the parameters.
    ExpressionAnalyser::indexrange_t parameterIndices;
    // The model compiler's scope of the process, kept so that a dynamic instance can compile
    // its template's expressions later; opaque here.
    std::shared_ptr<void> scope;

    // locationCount null locations with empty edge lists.
    Process(std::string name, std::string templateName, size_t locationCount);

    // Every location, then every edge, then visitProcess.
    void accept(ModelVisitor& visitor) override;

    void setLocation(int32_t number, Location* location) { locations[static_cast<size_t>(number)] = location; }
    // Replaces the pending edges.
    void setEdges(std::vector<std::shared_ptr<Edge>> pending) { pendingEdges = std::move(pending); }
    void addOutgoing(int32_t location, std::shared_ptr<Edge> edge);
    void addIncoming(int32_t location, std::shared_ptr<Edge> edge);
    // Set the bit of channel id c in a declared set, sizing it for the system's channels
    // first when it is still empty.
    void addInputChannel(const System& system, int32_t c);
    void addOutputChannel(const System& system, int32_t c);
    void addCspChannel(const System& system, int32_t c);

    // Wires the pending edges into the edge lists and the per-location urgent channel sets
    // and edge lists, computes what locations and edges read and write (process-local
    // locations, non-local updates, clock-dependent rates, invariant and guard clocks),
    // then, unless skipLoopEntries, marks the loop entries reachable from the initial
    // location. Expects at least one location.
    void analyseReadWrite(const System& system, bool skipLoopEntries);
    // Depth-first walk from start over the outgoing edges: marks every location that
    // closes a cycle of the walk as a loop entry. marks holds one entry per location number
    // (0 unvisited, 1 on the walk's path, 2 done).
    void markLoopEntries(Location* start, std::vector<int32_t>& marks);
    // The location-dependent extrapolation bounds: each location starts from the global
    // record, its invariant and its outgoing edges; then bounds flow backwards along the
    // edges until nothing changes. A clock copied into another on an edge takes the bounds
    // the target needs of the copy and, when copied is given, those in copied too: what the
    // locations of any process need of it (another process may read the copy later).
    void computeLocationBounds(const System& system, const ExtrapolationInfo& global,
                               const ExtrapolationInfo* copied = nullptr);

    // The compile dump's text: name, locations (loop entries between "+"), edges.
    std::ostream& print(std::ostream& os) const;

private:
    // A location's process-local flag, clock-dependent rates and invariant clocks.
    void analyseLocation(const System& system, Location& location, ReadWriteVisitor& visitor,
                         const ExpressionAnalyser::indexrange_t& ownVariables);
};
