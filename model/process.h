// Process: one instance of a template in the compiled system: its locations (owned by
// the system's LocationTable), its edges (shared), per-location outgoing and incoming
// edges, its own variables and clocks, its declared channel sets, and its slot number in
// every state.
#pragma once

#include "model/expression_analyser.h"
#include "model/visitors.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Edge;
class Expression;
class Location;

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

    // locationCount null locations with empty edge lists.
    Process(std::string name, std::string templateName, size_t locationCount);

    // Every location, then every edge, then visitProcess.
    void accept(ModelVisitor& visitor) override;

    void setLocation(int32_t number, Location* location) { locations[static_cast<size_t>(number)] = location; }
    // Replaces the pending edges.
    void setEdges(std::vector<std::shared_ptr<Edge>> pending) { pendingEdges = std::move(pending); }
    void addOutgoing(int32_t location, std::shared_ptr<Edge> edge);
    void addIncoming(int32_t location, std::shared_ptr<Edge> edge);
};
