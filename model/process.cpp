// Processes: construction, the compiler's setters and the model walk.
#include "model/process.h"

#include "model/edge.h"
#include "model/location.h"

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
